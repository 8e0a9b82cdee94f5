// The message manager's file commands: Copy into, File into, Delete (in folders, in Trash and
// in the queue of messages to be sent later), Empty Trash Folder, the row selected after each,
// and the user's own folders. Fixtures are hand-written files in a temporary program directory.
#include "app/ProgramAssembly.h"
#include "app/frmServer.h"
#include "common/managerFixture.h"
#include "common/queueSamples.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "folders/frmOpenFile.h"
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/queueStore.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using testSupport::YourDataLines;

namespace
{

// Answers the input box with the queued texts ("<cancel>" cancels it); refuses other dialogs.
class InputAnswers : public DialogRunner
{
public:
    // Installs this runner in place of the program's current one for as long as the object lives.
    // The destructor puts the previous runner back, so a test's queued answers end with its scope.
    InputAnswers() : m_previous(program().setDialogs(this)) {}
    ~InputAnswers() override { program().setDialogs(m_previous); }
    QStringList answers;
    // Each entry is recorded before the answer is set, so the third part is the default text the
    // program offered.
    QStringList shown; // "title|prompt|default text" of each input box
    int run(QDialog *dialog, const QString &purpose) override
    {
        auto *box = qobject_cast<QInputDialog *>(dialog);
        // Any dialog other than an input box, or one not built as a QInputDialog, is refused as if
        // cancelled.
        if (purpose != QLatin1String("inputbox") || !box)
            return QDialog::Rejected;
        shown << box->windowTitle() + u'|' + box->labelText() + u'|' + box->textValue();
        // An empty queue counts as a cancel, so an input box the test did not expect is rejected
        // rather than answered.
        const QString answer = answers.isEmpty() ? QStringLiteral("<cancel>") : answers.takeFirst();
        if (answer == QLatin1String("<cancel>"))
            return QDialog::Rejected;
        // The answer is written into the box before accepting, so the caller reads it back from
        // the box as if typed.
        box->setTextValue(answer);
        return QDialog::Accepted;
    }

private:
    // The runner that was active at construction, restored by the destructor.
    DialogRunner *m_previous;
};

// A stored message whose subject tells it apart.
QByteArray stored(const QString &subject)
{
    // Every message shares these seven leading lines except the seventh, the subject, which is
    // what subjectsShown later reads back from the list.
    QStringList lines{"Ann", "10.0.0.1", "9/4/2026", "10:30:15 AM", " 0 ", "0", subject};
    for (int i = 8; i <= 20; ++i)
        lines.append(i >= 14 ? QStringLiteral(" 0 ") : QString());
    return testSupport::crlfLines(lines << QStringLiteral("Hello"));
}

// The name of message k: a minute later for each k, so by date (newest first) the highest k
// is listed first.
QString nameOf(int k)
{
    // k is padded to two digits, so nameOf(7) carries "10_07_00_AM". Names therefore sort by k in
    // name order for k below 100, which the name-sorted lists from filesIn rely on.
    return QStringLiteral("9_4_2026-10_%1_00_AM-10.0.0.5.mes").arg(k, 2, 10, QLatin1Char('0'));
}

// Everything under root except OldMessages/ and what lies in it: kind, size, time and bytes.
QMap<QString, QString> snapshotOutsideMessages(const QString &root)
{
    QMap<QString, QString> out;
    // Hidden and System entries are included, so dotfiles and links count too; the walk goes into
    // subdirectories.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        // The prefix test uses '/', which is what QDir::relativeFilePath returns on every
        // platform.
        if (relative == QLatin1String("OldMessages") || relative.startsWith(QLatin1String("OldMessages/")))
            continue;
        // A link is recorded by its target and not followed. A directory records only its kind and
        // time, because its contents appear as entries of their own.
        QString entry = info.isSymLink() ? QStringLiteral("link ") + info.symLinkTarget()
                        : info.isDir()   ? QStringLiteral("dir")
                                         : QStringLiteral("file %1").arg(info.size());
        // Millisecond times make a rewrite show up even when the bytes end up the same.
        entry += u' ' + info.lastModified().toString(Qt::ISODateWithMs);
        // Only regular files are hashed, so a link to a file is never read through.
        if (info.isFile() && !info.isSymLink())
            entry +=
                u' ' + QString::fromLatin1(QCryptographicHash::hash(testSupport::readAll(info.filePath()),
                                                                    QCryptographicHash::Sha256)
                                               .toHex());
        // Keyed by relative path, so comparing two snapshots also reports entries added or
        // removed.
        out.insert(relative, entry);
    }
    return out;
}

// Chooses what copy() installs: no sync hook, SlowSyncs, or FailingSyncs on data syncs.
enum class Disk { Healthy, Slow, Failing };

} // namespace

// Each test slot runs in a fresh program directory made by init and torn down by cleanup. Helpers
// take paths relative to that directory through path().
class tst_frmOpenFileFiling : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    void write(const QString &relative, const QByteArray &bytes)
    {
        // A failed write is recorded as a test failure.
        QVERIFY(testSupport::writeAll(path(relative), bytes));
    }
    void writeSettings(const QString &deleteMode)
    {
        // The user name "Me" reappears as the first line of a queued message's Trash copy in
        // deleteTheOnlyQueuedMessage.
        QVERIFY(YourDataLines()
                    .set(1, "Me")
                    .set(6, "noPasswordForUser")
                    .set(11, deleteMode)
                    .writeTo(dir->path()));
    }
    // Messages 0..count-1 in the folder (relative to the program directory), subjects "M<k>".
    void writeMessages(const QString &folder, int count)
    {
        // Written oldest first, but the manager lists newest first, so message count-1 ends up on
        // row 0.
        for (int k = 0; k < count; ++k)
            write(folder + u'/' + nameOf(k), stored(QStringLiteral("M%1").arg(k)));
    }
    QStringList filesIn(const QString &relative) const
    {
        // Lists files only (directories are left out, hidden files are not), sorted by name;
        // expected lists in the tests are written in that order.
        return QDir(path(relative)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static QStringList subjectsShown(frmOpenFile *m)
    {
        QStringList out;
        // A row's text starts with the subject, followed by a tab.
        for (int i = 0; i < m->lstMessages->count(); ++i)
            out.append(m->lstMessages->item(i)->text().section(u'\t', 0, 0));
        return out;
    }
    static QList<int> selectedRows(frmOpenFile *m)
    {
        QList<int> out;
        for (int i = 0; i < m->lstMessages->count(); ++i)
            if (m->lstMessages->item(i)->isSelected())
                out.append(i);
        return out;
    }
    // Selects the rows with the focus on row focus (selected or not).
    static void selectRows(frmOpenFile *m, const QList<int> &rows, int focus)
    {
        // Clears the old selection first, so any selection the manager made while loading does not
        // linger.
        m->lstMessages->clearSelection();
        // NoUpdate moves the focus without selecting. This is how the cases with the focus on an
        // unselected row are built.
        m->lstMessages->setCurrentRow(focus, QItemSelectionModel::NoUpdate);
        for (int r : rows)
            m->lstMessages->item(r)->setSelected(true);
    }
    // Two queued messages (due at 1:00 and 2:00 AM, listed latest first) in fMessage.dat, the
    // manager showing the Unsent list; each entry's bytes in *entries.
    frmOpenFile *twoQueued(const QString &firstSubject, const QString &secondSubject, QByteArrayList *entries)
    {
        *entries = {testSupport::crlfLines(
                        testSupport::queueEntryLines("9/4/2026,1:00:00 AM", ",10.0.0.5", firstSubject)),
                    testSupport::crlfLines(
                        testSupport::queueEntryLines("9/4/2026,2:00:00 AM", ",10.0.0.5", secondSubject))};
        // The entries are stored in file order, but the 2:00 entry is listed first.
        write("fMessage.dat", entries->join());
        frmOpenFile *m = open();
        showFolder(m, "Unsent Messages");
        return m;
    }
    // Slots 0 to 3 are skipped; user folders start at slot 4, as firstFolderTakesSlotFour shows.
    // Returns null when no visible slot carries the name, which removeFolder uses to assert that a
    // folder has no slot.
    static QAction *slotOf(const std::array<QAction *, 20> &menu, const QString &folder)
    {
        for (size_t k = 4; k < 20; ++k)
            if (menu[k]->isVisible() && menu[k]->text() == folder)
                return menu[k];
        return nullptr;
    }

private slots:
    void init()
    {
        // Runs before every test slot, so no test sees another's files.
        QVERIFY(setUpDirectory({.addressBook = false, .startupWindow = false}));
        // KillMessage is the default, so a delete erases unless a test writes TrashFolder.
        writeSettings("KillMessage");
    }
    void cleanup() { tearDownDirectory(); }

    // ---- The row selected after a command ----

    void returnRow_data()
    {
        QTest::addColumn<QString>("command"); // "delete", or "file" into Sent
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QStringList>("left");
        // -2 in the rows below means nothing happened: the selection and the shown text stay as
        // they were.
        QTest::addColumn<int>("selectedAfter"); // -1: none
        // Six messages listed newest first: M5 M4 M3 M2 M1 M0.
        QTest::newRow("middle row") << "delete" << QList<int>{2} << 2
                                    << QStringList{"M5", "M4", "M2", "M1", "M0"} << 2;
        // Deleting the last row leaves the focus past the end, so the new last row, 4, is
        // selected.
        QTest::newRow("last row") << "delete" << QList<int>{5} << 5
                                  << QStringList{"M5", "M4", "M3", "M2", "M1"} << 4;
        // Filing rows 3 to 5 (M2, M1, M0) with the focus at the bottom leaves nothing below the
        // block, so row 2 (M3), the row above it, is selected.
        QTest::newRow("block dragged down, filed")
            << "file" << QList<int>{3, 4, 5} << 5 << QStringList{"M5", "M4", "M3"} << 2;
        // With the focus at the bottom of a block that has rows after it, the first row after the
        // block (M1) is selected; it is now row 1.
        QTest::newRow("block dragged down")
            << "delete" << QList<int>{1, 2, 3} << 3 << QStringList{"M5", "M1", "M0"} << 1;
        // The same block with the focus on its top row selects the row above the block instead:
        // row 0 (M5).
        QTest::newRow("block dragged up: first row")
            << "delete" << QList<int>{1, 2, 3} << 1 << QStringList{"M5", "M1", "M0"} << 0;
        // The focus on unselected row 0 makes the command do nothing at all, even though rows 2
        // and 3 are selected.
        QTest::newRow("focus on unselected row 0: nothing")
            << "delete" << QList<int>{2, 3} << 0 << QStringList{"M5", "M4", "M3", "M2", "M1", "M0"} << -2;
        // Only M4 goes. The focus row index 3 is kept, and it now shows M2.
        QTest::newRow("focus on an unselected row")
            << "delete" << QList<int>{1} << 3 << QStringList{"M5", "M3", "M2", "M1", "M0"} << 3;
        // Deleting every row leaves an empty list with no selection.
        QTest::newRow("every row") << "delete" << QList<int>{0, 1, 2, 3, 4, 5} << 5 << QStringList{} << -1;
    }
    void returnRow()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, selected);
        QFETCH(int, focus);
        QFETCH(QStringList, left);
        QFETCH(int, selectedAfter);
        writeMessages("OldMessages", 6);
        frmOpenFile *m = open();
        QCOMPARE(subjectsShown(m), (QStringList{"M5", "M4", "M3", "M2", "M1", "M0"}));
        selectRows(m, selected, focus);
        // Marks the view, so the checks below can tell whether the command cleared or replaced the
        // shown message.
        m->txtMessage->setPlainText("shown");
        // Delete goes through the menu action; "file" triggers slot 1 of the File menu, the Sent
        // folder according to the data column.
        if (command == "delete")
            m->mnuDeleteMessage->trigger();
        else
            m->mnuFileMes[1]->trigger();
        QCOMPARE(subjectsShown(m), left);
        // The number of files left in the folder matches the listed rows, so each removed row's
        // file really left.
        QCOMPARE(filesIn("OldMessages").size(), left.size());
        if (selectedAfter == -2) { // untouched, the view too
            QCOMPARE(selectedRows(m), selected);
            QCOMPARE(m->txtMessage->toPlainText(), "shown");
            return;
        }
        if (selectedAfter >= 0) {
            QCOMPARE(selectedRows(m), QList<int>{selectedAfter});
            QCOMPARE(m->lstMessages->currentRow(), selectedAfter);
        } else {
            QCOMPARE(m->lstMessages->count(), 0);
            QCOMPARE(m->txtMessage->toPlainText(), QString());
            // With no row left, the title drops the subject part it has when a message is shown
            // (compare the title checked in removeFolder).
            QCOMPARE(m->windowTitle(), "Received - Messages - Dorvane(tm)");
        }
        // None of these commands raises a notice.
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    // ---- Delete in a folder ----

    void deleteModes_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("deleteMode");
        QTest::addColumn<bool>("sameNameInTrash");
        QTest::addColumn<QByteArray>("trashAfter"); // the Trash file of that name; "-" for none
        // The moved file keeps its bytes, so the Trash copy must equal the message as written.
        QTest::newRow("TrashFolder moves to Trash") << "Received"
                                                    << "TrashFolder" << false << stored("M0");
        QTest::newRow("TrashFolder from a user folder") << "Clients"
                                                        << "TrashFolder" << false << stored("M0");
        QTest::newRow("KillMessage erases") << "Received"
                                            << "KillMessage" << false << QByteArray("-");
        // An empty delete mode erases like KillMessage, and it is also reported when the manager
        // loads.
        QTest::newRow("any other word erases") << "Sent"
                                               << "" << false << QByteArray("-");
        // Deleting inside Trash always erases, whatever the mode.
        QTest::newRow("inside Trash: erased") << "Trash"
                                              << "TrashFolder" << false << QByteArray("-");
        // When Trash already holds a file of that name, the folder's file is still erased, and
        // Trash keeps its own older file untouched.
        QTest::newRow("same name in Trash: erased, Trash file kept")
            << "Received"
            << "TrashFolder" << true << stored("older");
    }
    void deleteModes()
    {
        QFETCH(QString, folder);
        QFETCH(QString, deleteMode);
        QFETCH(bool, sameNameInTrash);
        QFETCH(QByteArray, trashAfter);
        writeSettings(deleteMode);
        // Received is OldMessages itself; every other folder is a subdirectory of it.
        const QString relative =
            folder == "Received" ? QStringLiteral("OldMessages") : QStringLiteral("OldMessages/") + folder;
        writeMessages(relative, 2);
        // Backdated by three days, so a kept modification time can be told apart from the moment
        // of the move.
        const QDateTime written = QDateTime::currentDateTime().addDays(-3);
        {
            // setFileTime needs an open file; the inner scope closes it before the manager reads
            // the folder.
            QFile f(path(relative + u'/' + nameOf(0)));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
        }
        if (sameNameInTrash)
            write("OldMessages/Trash/" + nameOf(0), stored("older"));
        frmOpenFile *m = open();
        // A delete mode that is none of the two words is named as damage when the manager loads.
        if (deleteMode != "TrashFolder" && deleteMode != "KillMessage") {
            QVERIFY(frmMessageBox::shownText().contains("yourdata.dat"));
            // The final check expects no notice, so the load-time damage notice is dismissed
            // before the delete.
            Form::existingSingle<frmMessageBox>()->cmdOk_Click();
        }
        showFolder(m, folder);
        QCOMPARE(subjectsShown(m), (QStringList{"M1", "M0"}));
        // Row 1 is M0, the older message, so nameOf(0) is the file that moves or goes.
        selectRows(m, {1}, 1);
        m->mnuDeleteMessage_Click();
        QCOMPARE(subjectsShown(m), QStringList{"M1"});
        QCOMPARE(filesIn(relative), QStringList{nameOf(1)});
        const QStringList trash = filesIn("OldMessages/Trash");
        if (trashAfter == "-") {
            // Trash holds a file afterwards only when the folder shown is Trash itself: relative
            // then points at Trash, and M1 is still there.
            QCOMPARE(trash, folder == "Trash" ? QStringList{nameOf(1)} : QStringList{});
        } else {
            QCOMPARE(trash, QStringList{nameOf(0)});
            QCOMPARE(testSupport::readAll(path("OldMessages/Trash/" + nameOf(0))), trashAfter);
            // A moved message keeps its time: the Trash clean-up counts its age from it.
            if (!sameNameInTrash)
                QCOMPARE(QFileInfo(path("OldMessages/Trash/" + nameOf(0))).lastModified(), written);
        }
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    void deleteFailureReportedOnceAndGoesOn()
    {
        writeSettings("TrashFolder");
        writeMessages("OldMessages", 3);
        frmOpenFile *m = open();
        // Two of three messages go before the command runs; Trash stays as it was.
        QVERIFY(QFile::remove(path("OldMessages/" + nameOf(2))));
        QVERIFY(QFile::remove(path("OldMessages/" + nameOf(1))));
        // All three rows are selected; only row 2 (M0) still has a file.
        selectRows(m, {0, 1, 2}, 2);
        m->mnuDeleteMessage_Click();
        // The failures do not stop the rest: the one message that exists still reaches Trash.
        QCOMPARE(filesIn("OldMessages/Trash"), QStringList{nameOf(0)});
        // A single notice names the first failure, and the second failure only adds the "(and 1
        // more)" count.
        QVERIFY(frmMessageBox::shownText().startsWith("Messages could not be deleted: "));
        QVERIFY(frmMessageBox::shownText().endsWith("(and 1 more)"));
        // Failed rows leave the list as well.
        QCOMPARE(m->lstMessages->count(), 0);
    }

    // ---- File and Copy ----

    // Filing stops at a message whose name the target folder holds already: it and the selected
    // messages after it stay, and one notice names them and says why.
    void fileStopsAtASameNamedFile_data()
    {
        QTest::addColumn<int>("count"); // messages M0..M<count-1>, all selected, newest (highest) first
        QTest::addColumn<int>("taken"); // the message whose name Sent holds already
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("notice");
        // The base sentence for the middle case, when the message refused is M1.
        const QString taken1 = "The message \"M1\" was not filed into \"Sent\": a file of the same name (" +
                               nameOf(1) + ") already exists in that folder.";
        // Three messages: M2 is filed, M1 is refused, and M0 follows it, so the notice gets a
        // second sentence naming one message.
        QTest::newRow("in the middle")
            << 3 << 1 << QStringList{"M1", "M0"}
            << taken1 + " The message selected after it was not filed either: \"M0\".";
        // Two messages: M1 is filed, and M0, the last one, is refused with nothing after it, so
        // the notice has a single sentence.
        QTest::newRow("the last one")
            << 2 << 0 << QStringList{"M0"}
            << "The message \"M0\" was not filed into \"Sent\": a file of the same name (" + nameOf(0) +
                   ") already exists in that folder.";
        // Eight messages with M7 refused, which is the first one listed: the notice names five of
        // the seven after it and counts the other 2.
        QTest::newRow("the first of eight")
            << 8 << 7 << QStringList{"M7", "M6", "M5", "M4", "M3", "M2", "M1", "M0"}
            << "The message \"M7\" was not filed into \"Sent\": a file of the same name (" + nameOf(7) +
                   ") already exists in that folder. The 7 messages selected after it were not filed either: "
                   "\"M6\", \"M5\", \"M4\", \"M3\", \"M2\" and 2 more.";
    }
    void fileStopsAtASameNamedFile()
    {
        QFETCH(int, count);
        QFETCH(int, taken);
        QFETCH(QStringList, left);
        QFETCH(QString, notice);
        writeMessages("OldMessages", count);
        // Sent already holds a file under the refused message's name, with a subject of its own,
        // so overwriting would show.
        write("OldMessages/Sent/" + nameOf(taken), stored("already filed"));
        frmOpenFile *m = open();
        QList<int> all;
        for (int r = 0; r < count; ++r)
            all.append(r);
        // Every row is selected, with the focus on the last row.
        selectRows(m, all, count - 1);
        m->mnuFileMes_Click(1);
        // Those above it filed; it and those after it where they were; the older file kept.
        QCOMPARE(subjectsShown(m), left);
        // The older file in Sent is not overwritten.
        QCOMPARE(testSupport::readAll(path("OldMessages/Sent/" + nameOf(taken))), stored("already filed"));
        // Messages with a higher k are listed above the refused one and were filed with their own
        // bytes.
        for (int k = taken + 1; k < count; ++k)
            QCOMPARE(testSupport::readAll(path("OldMessages/Sent/" + nameOf(k))),
                     stored(QStringLiteral("M%1").arg(k)));
        // With 3 messages and the refusal at 1: nameOf(1), the older file, plus nameOf(2), filed,
        // gives 3 - 1 = 2.
        QCOMPARE(filesIn("OldMessages/Sent").size(), count - taken);
        QCOMPARE(filesIn("OldMessages").size(), left.size());
        // The selection ends on row 0, the refused message, which now heads the list.
        QCOMPARE(selectedRows(m), QList<int>{0});
        QCOMPARE(frmMessageBox::shownText(), notice);
    }

    // Copying two messages into a folder that holds an older copy of one of them: the copies
    // (each synced) are made on another thread while the manager takes no input; the windows go
    // on at their pace when the disk is slow, and a failing disk leaves the folder as it was and
    // says so once.
    void copy_data()
    {
        QTest::addColumn<Disk>("disk");
        QTest::newRow("healthy") << Disk::Healthy;
        QTest::newRow("slow") << Disk::Slow;
        QTest::newRow("failing") << Disk::Failing;
    }
    void copy()
    {
        QFETCH(Disk, disk);
        writeMessages("OldMessages", 2);
        // Made before the manager opens, so Clients is listed as a user folder with a Copy slot.
        QVERIFY(QDir(dir->path()).mkdir("OldMessages/Clients"));
        // Unlike File, Copy replaces this older copy in the healthy and slow cases, as the checks
        // below show.
        write("OldMessages/Clients/" + nameOf(1), stored("older copy"));
        frmOpenFile *m = open();
        QAction *clients = slotOf(m->mnuCopyMes, "Clients");
        QVERIFY(clients);
        // Both messages are selected, and row 0 (M1) is the one whose copy already exists in
        // Clients.
        selectRows(m, {0, 1}, 1);
        std::optional<testSupport::SlowSyncs> slow;
        std::optional<testSupport::FailingSyncs> failing;
        if (disk == Disk::Slow)
            slow.emplace(800); // two syncs: 1.6 s when the windows' thread made them
        else if (disk == Disk::Failing)
            failing.emplace(legacy::SyncKind::Data);
        // The ticker starts before the trigger, so it measures every gap in the event loop while
        // the copy runs.
        const testSupport::Ticker ticker;
        clients->trigger();
        // The manager takes no input while the copy runs on the other thread; waitForAnswer then
        // waits for it to finish.
        QVERIFY(!m->isEnabled());
        QVERIFY(testSupport::waitForAnswer(m));
        if (slow) {
            qInfo("syncs %d, the windows' longest wait %lld ms", slow->begun(), ticker.longestGap());
            // One sync for each copied message.
            QCOMPARE(slow->begun(), 2);
            // One second lies below the 1.6 s that two back-to-back syncs of 0.8 s would hold the
            // windows' thread.
            QVERIFY2(ticker.longestGap() < 1000,
                     qPrintable(QStringLiteral("the windows waited %1 ms").arg(ticker.longestGap())));
        }
        if (disk == Disk::Failing) {
            // A failing disk leaves Clients exactly as it was, older copy included. The notice
            // names the file of row 0 and counts the second failure.
            QCOMPARE(filesIn("OldMessages/Clients"), QStringList{nameOf(1)});
            QCOMPARE(testSupport::readAll(path("OldMessages/Clients/" + nameOf(1))), stored("older copy"));
            QCOMPARE(frmMessageBox::shownText(),
                     "Messages could not be copied: " +
                         QDir::toNativeSeparators(path("OldMessages/Clients/" + nameOf(1))) +
                         " cannot be written: Input/output error (and 1 more)");
        } else {
            QCOMPARE(filesIn("OldMessages/Clients"), (QStringList{nameOf(0), nameOf(1)}));
            for (int k : {0, 1})
                QCOMPARE(testSupport::readAll(path("OldMessages/Clients/" + nameOf(k))),
                         stored(QStringLiteral("M%1").arg(k)));
            QCOMPARE(frmMessageBox::shownText(), QString());
        }
        // Copying never touches the originals in Received, whether the disk is healthy, slow or
        // failing.
        for (int k : {0, 1})
            QCOMPARE(testSupport::readAll(path("OldMessages/" + nameOf(k))),
                     stored(QStringLiteral("M%1").arg(k)));
        QCOMPARE(subjectsShown(m), (QStringList{"M1", "M0"}));
        // Whatever the outcome, the selection ends on row 0 alone.
        QCOMPARE(selectedRows(m), QList<int>{0});
    }

    void intoTheCurrentFolderChangesNothing_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("file") << true;
    }
    void intoTheCurrentFolderChangesNothing()
    {
        QFETCH(bool, move);
        writeMessages("OldMessages/Sent", 3);
        frmOpenFile *m = open();
        // Slot 1 of both menus is Sent, the folder shown here.
        showFolder(m, "Sent");
        const QStringList before = filesIn("OldMessages/Sent");
        selectRows(m, {1, 2}, 2);
        (move ? m->mnuFileMes : m->mnuCopyMes)[1]->trigger();
        QCOMPARE(filesIn("OldMessages/Sent"), before);
        // Nothing leaks into Received either.
        QCOMPARE(filesIn("OldMessages"), QStringList{});
        QCOMPARE(subjectsShown(m), (QStringList{"M2", "M1", "M0"}));
        // Although no file changed, the selection is reduced to row 1 alone.
        QCOMPARE(selectedRows(m), QList<int>{1});
    }

    // ---- Empty Trash ----

    void emptyTrashKeepsOtherFilesAndRefillsTheFolderShown()
    {
        writeMessages("OldMessages", 3);
        writeMessages("OldMessages/Trash", 2);
        // Files that are not .mes messages, and a directory with a .mes name, must all survive
        // Emptying Trash.
        write("OldMessages/Trash/notes.txt", "keep");
        write("OldMessages/Trash/" + nameOf(5).replace(".mes", ".unr"), "keep too");
        QVERIFY(QDir(dir->path()).mkpath("OldMessages/Trash/sub.mes"));
        frmOpenFile *m = open();
        selectRows(m, {1}, 1);
        // Written after the manager listed Received, so only a fresh listing can show it.
        write("OldMessages/" + nameOf(7), stored("arrived meanwhile"));
        // Emptying Trash lists the shown folder, Received, again.
        m->mnuEmptyTrashFolder->trigger();
        // Only regular .mes files are erased from Trash.
        QCOMPARE(filesIn("OldMessages/Trash"), (QStringList{nameOf(5).replace(".mes", ".unr"), "notes.txt"}));
        QVERIFY(QFileInfo(path("OldMessages/Trash/sub.mes")).isDir());
        QCOMPARE(subjectsShown(m), (QStringList{"arrived meanwhile", "M2", "M1", "M0"}));
        // The row index is kept rather than the message: row 1 now shows M2, because the new
        // message heads the list.
        QCOMPARE(selectedRows(m), QList<int>{1});
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    // ---- Queued messages ----

    void deleteTheOnlyQueuedMessage()
    {
        writeSettings("KillMessage"); // the queue's Trash copy is kept whatever the mode
        // An entry with two recipients and two body lines.
        const QStringList entry = testSupport::queueEntryLines("9/4/1998,9:05:00 AM", ",10.0.0.5,10.0.0.9",
                                                               "Later", {"one", "two"});
        write("fMessage.dat", testSupport::crlfLines(entry));
        frmOpenFile *m = open();
        showFolder(m, "Unsent Messages");
        QCOMPARE(m->lstMessages->count(), 1);
        m->mnuDeleteMessage->trigger();
        // A queued delete answers asynchronously, so the test waits before looking at the files.
        QVERIFY(testSupport::waitForAnswer(m));
        QVERIFY(QFileInfo(path("fMessage.dat")).isFile());
        // The queue file stays as an empty file; it is not removed.
        QCOMPARE(QFileInfo(path("fMessage.dat")).size(), 0);
        // No temp.dat is left behind.
        QVERIFY(!QFileInfo::exists(path("temp.dat")));
        QCOMPARE(m->lstMessages->count(), 0);
        // An empty list gives a title without a subject.
        QCOMPARE(m->windowTitle(), "Unsent Messages - Messages - Dorvane(tm)");
        // The Trash name comes from the entry's date, time and recipients: slashes, colons and
        // blanks become underscores, the leading comma is dropped, and the comma between
        // recipients becomes an underscore.
        const QString name = "9_4_1998-9_05_00_AM-10.0.0.5_10.0.0.9.mes";
        QCOMPARE(filesIn("OldMessages/Trash"), QStringList{name});
        // The Trash copy starts with the user name from settings, then the recipients without
        // their leading comma, the date and the time.
        QStringList expected{"Me", "10.0.0.5,10.0.0.9", "9/4/1998", "9:05:00 AM"};
        // The sixteen entry lines from index 3 are carried over unchanged, followed by the body
        // lines.
        expected << entry.mid(3, 16) << "one"
                 << "two";
        QCOMPARE(testSupport::readAll(path("OldMessages/Trash/" + name)), testSupport::crlfLines(expected));
        // Read in Trash with the queue's flags.
        showFolder(m, "Trash");
        QCOMPARE(subjectsShown(m), QStringList{"Later"});
    }

    void deleteTwoOfFiveQueuedMessages()
    {
        // Scheduled later in file order, so the list (latest first) shows them reversed.
        QList<QByteArray> entries;
        // Entry k is due at hour k+1.
        for (int k = 0; k < 5; ++k)
            entries << testSupport::crlfLines(
                testSupport::queueEntryLines(QStringLiteral("9/4/2026,%1:00:00 AM").arg(k + 1), ",10.0.0.5",
                                             QStringLiteral("Q%1").arg(k)));
        write("fMessage.dat", entries.join());
        frmOpenFile *m = open();
        showFolder(m, "Unsent Messages");
        QCOMPARE(subjectsShown(m), (QStringList{"Q4", "Q3", "Q2", "Q1", "Q0"}));
        // Rows 1 and 3 show Q3 and Q1.
        selectRows(m, {1, 3}, 3); // entries 3 and 1
        m->mnuDeleteMessage_Click();
        QVERIFY(testSupport::waitForAnswer(m));
        // The remaining entries keep their file order and their exact bytes.
        QCOMPARE(testSupport::readAll(path("fMessage.dat")), entries[0] + entries[2] + entries[4]);
        // The copies are named after the due times of entries 1 and 3: hours 2 and 4.
        QCOMPARE(filesIn("OldMessages/Trash"),
                 (QStringList{"9_4_2026-2_00_00_AM-10.0.0.5.mes", "9_4_2026-4_00_00_AM-10.0.0.5.mes"}));
        QCOMPARE(subjectsShown(m), (QStringList{"Q4", "Q2", "Q0"}));
        // The focus was on row 3 (Q1), so the row after it, Q0, is selected; Q0 is now row 2.
        QCOMPARE(selectedRows(m), QList<int>{2});
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    // Several queued messages deleted at once: the queue is rewritten once, each selected row's
    // own entry goes (an equal entry too, its Trash copy named a second later), the rows and the
    // selection afterwards are those of any Delete, and a failure keeps every one queued.
    void deleteSeveralQueuedMessages_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("meanwhile"); // "", "sent" (entry 4 taken out) or "no Trash"
        QTest::addColumn<QList<int>>("kept");   // the entries left in fMessage.dat
        QTest::addColumn<QStringList>("trash");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("selectedAfter");
        // Listed newest first: Q4, Q2, Same, Same, Q0 (entries 4, 2, 1 and 3, 0; the two Same
        // entries are equal). Trash lists its files by name.
        const QString same0 = "9_4_2026-2_00_00_AM-10.0.0.5.mes", same1 = "9_4_2026-2_00_01_AM-10.0.0.5.mes";
        const QString q4 = "9_4_2026-5_00_00_AM-10.0.0.5.mes", q0 = "9_4_2026-1_00_00_AM-10.0.0.5.mes";
        // Rows 0, 2 and 3 are Q4 and both Same entries; entries 0 and 2 (Q0, Q2) stay. The focus
        // was on row 3, so Q0, the row after the block, is selected; it is now row 1.
        QTest::newRow("equal entries and another")
            << QList<int>{0, 2, 3} << 3 << "" << QList<int>{0, 2} << QStringList{same0, same1, q4}
            << QStringList{"Q2", "Q0"} << 1;
        // Deleting every row empties the queue and puts five copies in Trash, listed by name.
        QTest::newRow("every row") << QList<int>{0, 1, 2, 3, 4} << 4 << "" << QList<int>{}
                                   << QStringList{q0, same0, same1, "9_4_2026-3_00_00_AM-10.0.0.5.mes", q4}
                                   << QStringList{} << -1;
        // Q4 left the file before the delete, so it gets no Trash copy. Q2 and Q0 go, and entries
        // 1 and 3, the Same pair, stay.
        QTest::newRow("one sent meanwhile")
            << QList<int>{0, 1, 4} << 0 << "sent" << QList<int>{1, 3}
            << QStringList{q0, "9_4_2026-3_00_00_AM-10.0.0.5.mes"} << QStringList{"Same", "Same"} << 0;
        // No Trash can be written, so nothing is deleted and every row stays listed.
        QTest::newRow("Trash cannot be written")
            << QList<int>{1, 2} << 2 << "no Trash" << QList<int>{0, 1, 2, 3, 4} << QStringList{}
            << QStringList{"Q4", "Q2", "Same", "Same", "Q0"} << 1;
    }
    void deleteSeveralQueuedMessages()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, focus);
        QFETCH(QString, meanwhile);
        QFETCH(QList<int>, kept);
        QFETCH(QStringList, trash);
        QFETCH(QStringList, left);
        QFETCH(int, selectedAfter);
        // Entries 1 and 3 share a due time and get the subject "Same", so their bytes are
        // identical.
        const QStringList times{"1", "2", "3", "2", "5"};
        QList<QByteArray> entries;
        for (int k = 0; k < 5; ++k)
            entries << testSupport::crlfLines(testSupport::queueEntryLines(
                QStringLiteral("9/4/2026,%1:00:00 AM").arg(times[k]), ",10.0.0.5",
                times[k] == "2" ? QStringLiteral("Same") : QStringLiteral("Q%1").arg(k)));
        write("fMessage.dat", entries.join());
        frmOpenFile *m = open();
        showFolder(m, "Unsent Messages");
        QCOMPARE(subjectsShown(m), (QStringList{"Q4", "Q2", "Same", "Same", "Q0"}));
        // Counts the queue store's change signals: one rewrite when anything goes, none when the
        // command fails.
        QSignalSpy rewritten(&programState().sendQueue.store(), &QueueStore::changed);
        if (meanwhile == "sent")
            write("fMessage.dat", entries.mid(0, 4).join());
        if (meanwhile == "no Trash")
            QVERIFY(QDir(path("OldMessages/Trash")).removeRecursively());
        selectRows(m, selected, focus);
        m->mnuDeleteMessage->trigger();
        QVERIFY(testSupport::waitForAnswer(m));

        QByteArray queue;
        for (int k : kept)
            queue += entries[k];
        QCOMPARE(testSupport::readAll(path("fMessage.dat")), queue);
        QVERIFY(!QFileInfo::exists(path("temp.dat")));
        QCOMPARE(filesIn("OldMessages/Trash"), trash);
        // An empty expected Trash list marks the failing case.
        QCOMPARE(rewritten.size(), trash.isEmpty() ? 0 : 1);
        QCOMPARE(subjectsShown(m), left);
        QCOMPARE(selectedRows(m), selectedAfter < 0 ? QList<int>{} : QList<int>{selectedAfter});
        if (selectedAfter >= 0)
            QCOMPARE(m->lstMessages->currentRow(), selectedAfter);
        if (meanwhile == "no Trash") {
            QVERIFY(frmMessageBox::shownText().startsWith("Messages could not be deleted: "));
            // The whole batch fails together, so the notice carries no count of further failures.
            QVERIFY(!frmMessageBox::shownText().contains("more)"));
        } else {
            QCOMPARE(frmMessageBox::shownText(), QString());
        }
    }

    void deleteAQueuedMessageSentMeanwhile()
    {
        QByteArrayList entries;
        // "Sent" is due at 1:00 and listed second; "Stays" is due at 2:00 and listed first.
        frmOpenFile *m = twoQueued("Sent", "Stays", &entries);
        const QByteArray second = entries[1];
        QCOMPARE(subjectsShown(m), (QStringList{"Stays", "Sent"}));
        // The scheduled sender takes the first entry out between events.
        write("fMessage.dat", second);
        selectRows(m, {1}, 1);
        // Row 1 is the entry that is already gone.
        m->mnuDeleteMessage_Click();
        QVERIFY(testSupport::waitForAnswer(m));
        QCOMPARE(testSupport::readAll(path("fMessage.dat")), second);
        // An entry no longer queued gets no Trash copy, and no notice is raised.
        QCOMPARE(filesIn("OldMessages/Trash"), QStringList{});
        QVERIFY(!QFileInfo::exists(path("temp.dat")));
        QCOMPARE(subjectsShown(m), QStringList{"Stays"});
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    void queuedMessageStaysWhenTrashCannotBeWritten()
    {
        const QByteArray queue =
            testSupport::crlfLines(testSupport::queueEntryLines("9/4/2026,1:00:00 AM", ",10.0.0.5", "Keep"));
        write("fMessage.dat", queue);
        frmOpenFile *m = open();
        showFolder(m, "Unsent Messages");
        // Trash is removed after opening, so the Trash copy fails at delete time.
        QVERIFY(QDir(path("OldMessages/Trash")).removeRecursively());
        m->mnuDeleteMessage_Click();
        QVERIFY(testSupport::waitForAnswer(m));
        // When the Trash copy fails, the queue keeps its exact bytes.
        QCOMPARE(testSupport::readAll(path("fMessage.dat")), queue);
        QVERIFY(!QFileInfo::exists(path("temp.dat")));
        QVERIFY(frmMessageBox::shownText().startsWith("Messages could not be deleted: "));
        QCOMPARE(subjectsShown(m), QStringList{"Keep"});
    }

    // On a disk whose syncs are slow, deleting queued messages waits for the disk, the windows
    // do not: their event loop goes on at its pace while the manager takes no input, and the
    // answer makes the list again as before, whatever was listed and shown meanwhile (an emptied
    // list shows no message).
    void deleteQueuedMessagesOnASlowDisk_data()
    {
        QTest::addColumn<QList<int>>("selected"); // listed latest first: Stays, Goes
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("trash");
        const QString goes = "9_4_2026-1_00_00_AM-10.0.0.5.mes", stays = "9_4_2026-2_00_00_AM-10.0.0.5.mes";
        QTest::newRow("one of two") << QList<int>{1} << QStringList{"Stays"} << QStringList{goes};
        QTest::newRow("both") << QList<int>{0, 1} << QStringList() << QStringList{goes, stays};
    }
    void deleteQueuedMessagesOnASlowDisk()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, left);
        QFETCH(QStringList, trash);
        QByteArrayList entries;
        frmOpenFile *m = twoQueued("Goes", "Stays", &entries);
        // The focus is on row 1 (Goes) in both cases.
        selectRows(m, selected, 1);
        // Every sync takes 0.8 s: the queue's rewrite (two syncs) and the Trash copy made on the
        // windows' thread would hold it up longer than 1.6 s.
        const testSupport::SlowSyncs slow(800);
        const testSupport::Ticker ticker;
        m->mnuDeleteMessage_Click();
        // The manager is disabled from the trigger until the answer arrives.
        QVERIFY(!m->isEnabled());
        // An activation meanwhile lists the folder again, the entries still queued, and shows one.
        showFolder(m, "Unsent Messages");
        // That listing shows a message.
        QVERIFY(!m->txtMessage->toPlainText().isEmpty());
        QVERIFY(testSupport::waitForAnswer(m));
        const qint64 longestGap = ticker.longestGap();
        qInfo("syncs %d, the windows' longest wait %lld ms", slow.begun(), longestGap);
        // At least the queue's two syncs ran; the count is printed if fewer did.
        QVERIFY2(slow.begun() >= 2, qPrintable(QString::number(slow.begun())));
        QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("the windows waited %1 ms").arg(longestGap)));
        // With both entries deleted the file is empty; with one deleted only the Stays entry
        // remains.
        QCOMPARE(testSupport::readAll(path("fMessage.dat")), left.isEmpty() ? QByteArray() : entries[1]);
        QCOMPARE(filesIn("OldMessages/Trash"), trash);
        QCOMPARE(subjectsShown(m), left);
        // The answer lists the folder again, and Stays is shown only if it is still listed; an
        // emptied list shows nothing.
        QCOMPARE(m->txtMessage->toPlainText().contains("Stays"), !left.isEmpty());
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    // ---- User folders ----

    void newFolder_data()
    {
        QTest::addColumn<QString>("answer");
        // "-" means no notice is shown and no folder is made: a cancel or an empty answer.
        QTest::addColumn<QString>("notice"); // "" when the folder is made
        QTest::newRow("Clients") << "Clients"
                                 << "";
        // Leading blanks are part of the folder's name.
        QTest::newRow("leading blanks kept") << "  My Files"
                                             << "";
        QTest::newRow("a dot inside") << "v1.2 notes"
                                      << "";
        QTest::newRow("blanks only")
            << "   "
            << "\"   \" cannot be the name of a folder: it holds nothing but blanks.";
        QTest::newRow("one blank") << " "
                                   << "\" \" cannot be the name of a folder: it holds nothing but blanks.";
        // A trailing blank is refused even when the name holds other characters.
        QTest::newRow("a blank at the end")
            << " My Files "
            << "\" My Files \" cannot be the name of a folder: a folder name cannot end in a blank or a dot.";
        QTest::newRow("a dot at the end")
            << "Notes."
            << "\"Notes.\" cannot be the name of a folder: a folder name cannot end in a blank or a dot.";
        QTest::newRow("dots only")
            << "..."
            << "\"...\" cannot be the name of a folder: a folder name cannot end in a blank or a dot.";
        QTest::newRow("cancelled") << "<cancel>"
                                   << "-";
        QTest::newRow("nothing typed") << ""
                                       << "-";
        // Path parts, separators of either kind, and control characters are refused with the short
        // notice.
        QTest::newRow("..") << ".."
                            << "\"..\" cannot be the name of a folder.";
        QTest::newRow(".") << "."
                           << "\".\" cannot be the name of a folder.";
        QTest::newRow("../x") << "../x"
                              << "\"../x\" cannot be the name of a folder.";
        QTest::newRow("a/b") << "a/b"
                             << "\"a/b\" cannot be the name of a folder.";
        QTest::newRow("backslash") << "a\\b"
                                   << "\"a\\b\" cannot be the name of a folder.";
        QTest::newRow("control character") << "a\tb"
                                           << "\"a\tb\" cannot be the name of a folder.";
        // Built-in names are matched regardless of case, and the notice gives the folder's own
        // spelling.
        QTest::newRow("Sent") << "Sent"
                              << "The folder \"Sent\" exists already.";
        QTest::newRow("trash") << "trash"
                               << "The folder \"Trash\" exists already.";
        QTest::newRow("RECEIVED") << "RECEIVED"
                                  << "The folder \"Received\" exists already.";
        QTest::newRow("unsent messages") << "unsent messages"
                                         << "The folder \"Unsent Messages\" exists already.";
        QTest::newRow("an existing folder") << "Old"
                                            << "The folder \"Old\" exists already.";
        // A file of that name inside OldMessages blocks the name too.
        QTest::newRow("an existing file") << "notes"
                                          << "The folder \"notes\" exists already.";
    }
    void newFolder()
    {
        QFETCH(QString, answer);
        QFETCH(QString, notice);
        writeMessages("OldMessages", 2);
        // Old makes the fifth entry of the folder list.
        QVERIFY(QDir(dir->path()).mkpath("OldMessages/Old"));
        write("OldMessages/notes", "a file");
        // A file outside OldMessages, so the snapshot can catch writes anywhere else.
        write("x", "outside");
        const QStringList entriesBefore =
            QDir(path("OldMessages")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // The answers are installed before open, so they cover every input box the manager raises.
        InputAnswers answers;
        answers.answers << answer;
        frmOpenFile *m = open(); // (the window's load writes position.dat)
        // The snapshot is taken after open, so the position.dat write is part of the baseline.
        const auto outside = snapshotOutsideMessages(dir->path());
        QCOMPARE(m->cboType->count(), 5); // the four built-in folders and Old
        selectRows(m, {1}, 1);
        m->mnuNewFolder->trigger();
        // Exactly one input box is shown, with an empty default text.
        QCOMPARE(answers.shown, QStringList{"New Folder|Folder Name|"});
        QCOMPARE(snapshotOutsideMessages(dir->path()), outside);
        // The current list stays as it was.
        QCOMPARE(m->cboType->currentIndex(), 0);
        QCOMPARE(subjectsShown(m), (QStringList{"M1", "M0"}));
        QCOMPARE(selectedRows(m), QList<int>{1});
        const QStringList entriesAfter =
            QDir(path("OldMessages")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Refused or cancelled: the folder list and the menus stay as they were, and slot 5 stays
        // hidden.
        if (!notice.isEmpty()) {
            QCOMPARE(frmMessageBox::shownText(), notice == "-" ? QString() : notice);
            QCOMPARE(entriesAfter, entriesBefore);
            QCOMPARE(m->cboType->count(), 5);
            QVERIFY(!m->mnuFileMes[5]->isVisible() && !m->mnuCopyMes[5]->isVisible());
            return;
        }
        QCOMPARE(frmMessageBox::shownText(), QString());
        // The folder is made under the exact answer, leading blanks included.
        QVERIFY(QFileInfo(path("OldMessages/" + answer)).isDir());
        QCOMPARE(entriesAfter.size(), entriesBefore.size() + 1);
        // The new folder follows Old in the list and takes slot 5 in both menus.
        QCOMPARE(m->cboType->itemText(5), answer);
        for (QAction *a : {m->mnuFileMes[5], m->mnuCopyMes[5]}) {
            QVERIFY(a->isVisible());
            QCOMPARE(a->text(), answer);
        }
        QVERIFY(!m->mnuFileMes[6]->isVisible());
        // At once a target: filed into it.
        m->mnuFileMes[5]->trigger();
        QCOMPARE(filesIn("OldMessages/" + answer), QStringList{nameOf(0)});
    }

    void firstFolderTakesSlotFour()
    {
        InputAnswers answers;
        answers.answers << "Clients";
        frmOpenFile *m = open();
        // With no user folder yet, the first one goes to list index 4 and slot 4.
        m->mnuNewFolder_Click();
        QCOMPARE(m->cboType->itemText(4), "Clients");
        QCOMPARE(m->mnuFileMes[4]->text(), "Clients");
        QCOMPARE(m->mnuCopyMes[4]->text(), "Clients");
        QVERIFY(m->mnuFileMes[4]->isVisible() && m->mnuCopyMes[4]->isVisible());
        QVERIFY(QFileInfo(path("OldMessages/Clients")).isDir());
    }

    void seventeenthFolderRefused()
    {
        // Sixteen user folders plus the four built-in ones make the twenty the list shows.
        for (int k = 0; k < 16; ++k)
            QVERIFY(
                QDir(dir->path()).mkpath(QStringLiteral("OldMessages/F%1").arg(k, 2, 10, QLatin1Char('0'))));
        InputAnswers answers;
        answers.answers << "Extra";
        frmOpenFile *m = open();
        QCOMPARE(m->cboType->count(), 20);
        m->mnuNewFolder_Click();
        // The input box is still shown once; the limit is reported only after the answer.
        QCOMPARE(answers.shown.size(), 1);
        QCOMPARE(frmMessageBox::shownText(), "You cannot have more than 20 folders!");
        QVERIFY(!QFileInfo::exists(path("OldMessages/Extra")));
        QCOMPARE(m->cboType->count(), 20);
    }

    void removeFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("gone");
        QTest::newRow("with messages and other files") << "Clients"
                                                       << "" << true;
        QTest::newRow("empty") << "Empty"
                               << "" << true;
        // Regular files are erased but links are kept, so the folder is not empty and stays.
        QTest::newRow("holding a link to a file outside")
            << "Linked"
            << "The folder \"Linked\" cannot be removed: Directory not empty" << false;
        // A subfolder also keeps the folder from being removed.
        QTest::newRow("holding a folder")
            << "Nested"
            << "The folder \"Nested\" cannot be removed: Directory not empty" << false;
        // A folder that vanished meanwhile is reported, and it counts as gone.
        QTest::newRow("gone meanwhile") << "Vanished"
                                        << "The folder \"Vanished\" no longer exists." << true;
        QTest::newRow("Sent") << "Sent"
                              << "You cannot remove this folder!" << false;
        QTest::newRow("Received") << "Received"
                                  << "You cannot remove this folder!" << false;
    }
    void removeFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, notice);
        QFETCH(bool, gone);
        writeMessages("OldMessages", 1);
        writeMessages("OldMessages/Sent", 1);
        writeMessages("OldMessages/Clients", 3);
        write("OldMessages/Clients/notes.txt", "note");
        // A hidden file does not keep Clients from being removed.
        write("OldMessages/Clients/.hidden", "hidden");
        QVERIFY(QDir(dir->path()).mkpath("OldMessages/Empty"));
        write("keep/outside.mes", stored("outside"));
        writeMessages("OldMessages/Linked", 1);
        // Links to a file and to a directory outside, whose targets must survive the removal.
        QVERIFY(QFile::link(path("keep/outside.mes"), path("OldMessages/Linked/link.mes")));
        QVERIFY(QFile::link(path("keep"), path("OldMessages/Linked/keepLink")));
        // Nested holds a message of its own and a subfolder with another.
        writeMessages("OldMessages/Nested/inner", 1);
        writeMessages("OldMessages/Nested", 1);
        writeMessages("OldMessages/Vanished", 1);
        frmOpenFile *m = open();
        // Taken after open, so any load-time write is part of the baseline.
        const auto outside = snapshotOutsideMessages(dir->path());
        showFolder(m, folder);
        if (folder == "Vanished") // removed while the manager shows it
            QVERIFY(QDir(path("OldMessages/Vanished")).removeRecursively());
        m->mnuRemoveFolder->trigger();
        QCOMPARE(frmMessageBox::shownText(), notice);
        QCOMPARE(snapshotOutsideMessages(dir->path()), outside);
        QCOMPARE(testSupport::readAll(path("keep/outside.mes")), stored("outside"));
        // The Received folder is OldMessages itself.
        QCOMPARE(QFileInfo::exists(path(folder == "Received" ? "OldMessages" : "OldMessages/" + folder)),
                 !gone);
        // Nothing goes to Trash; the other folders keep their messages.
        QCOMPARE(filesIn("OldMessages/Trash"), QStringList{});
        // Received keeps its message, and so does Sent below.
        QCOMPARE(filesIn("OldMessages"), QStringList{nameOf(0)});
        QCOMPARE(filesIn("OldMessages/Sent"), QStringList{nameOf(0)});
        if (folder == "Linked") // only regular files are erased
            QCOMPARE(QDir(path("OldMessages/Linked"))
                         .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                     (QStringList{"keepLink", "link.mes"}));
        if (folder == "Nested")
            QCOMPARE(filesIn("OldMessages/Nested/inner"), QStringList{nameOf(0)});
        // Received shown with its first message, the folders listed again.
        QCOMPARE(m->cboType->currentIndex(), 0);
        QCOMPARE(m->windowTitle(), "M0 - Received - Messages - Dorvane(tm)");
        QCOMPARE(subjectsShown(m), QStringList{"M0"});
        QCOMPARE(m->cboType->findText(folder) >= 0, !gone);
        // Only user folders, at list index above 3, have menu slots.
        QCOMPARE(slotOf(m->mnuFileMes, folder) != nullptr, !gone && m->cboType->findText(folder) > 3);
        QCOMPARE(slotOf(m->mnuCopyMes, folder) != nullptr, !gone && m->cboType->findText(folder) > 3);
    }

    void removedSlotIsTakenAgain()
    {
        for (const char *name : {"A", "B", "C"})
            QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("OldMessages/") + QLatin1String(name)));
        InputAnswers answers;
        answers.answers << "D";
        frmOpenFile *m = open();
        // A is at slot 4; removing it moves B and C down to slots 4 and 5.
        showFolder(m, "A");
        m->mnuRemoveFolder_Click();
        QCOMPARE(m->mnuFileMes[4]->text(), "B");
        QCOMPARE(m->mnuFileMes[5]->text(), "C");
        QVERIFY(!m->mnuFileMes[6]->isVisible());
        // D takes the next free slot, 6, in both menus.
        m->mnuNewFolder_Click();
        QCOMPARE(m->mnuFileMes[6]->text(), "D");
        QCOMPARE(m->mnuCopyMes[6]->text(), "D");
    }
};

// Builds the application object and runs every private slot in order; each _data slot supplies
// rows for the slot of the same name.
QTEST_MAIN(tst_frmOpenFileFiling)
#include "tst_frmOpenFileFiling.moc"
