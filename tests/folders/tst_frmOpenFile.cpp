// The message manager window: its load (settings, toolbar style, Trash clean-up, saved place,
// password gate) and unload, the layout, the folder list of the activation, the folder switch
// with the listings of message folders and of the queue, and the seven-button toolbar in its
// three styles. Fixtures are hand-written files in a temporary program directory.
#include "app/ProgramAssembly.h"
#include "app/frmServer.h"
#include "common/managerFixture.h"
#include "common/promptAnswers.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "platform/dates.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/frmPassword.h"
#include "settings/yourData.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <optional>

using testSupport::PromptAnswers;
using testSupport::YourDataLines;

namespace
{

// A dates::Clock whose now() returns whatever the test put into at. passwordGate and trashCleanUp
// hand it to program().options().clock, so the Trash clean-up measures file ages from a fixed
// moment rather than from the machine's time.
class FixedClock : public dates::Clock
{
public:
    // A default QDateTime, which is invalid until a test assigns a moment.
    QDateTime at;
    QDateTime now() const override { return at; }
};

// A small Form titled "Other", used only to take activation away from the manager. Moving the
// activation back to the manager then goes from one program window to another, which is the case
// that makes the manager rebuild its lists.
class OtherWindow : public Form
{
public:
    OtherWindow() : Form(QStringLiteral("Other")) { resize(120, 80); }
};

// A stored message: names, addresses, date, time, flags, subject, caller fields, checks, text.
QByteArray stored(const QString &subject, const QStringList &text = {QStringLiteral("Hello")})
{
    QStringList lines{"Ann", "10.0.0.1", "9/4/2026", "10:30:15 AM", " 0 ", "0", subject};
    for (int i = 8; i <= 20; ++i)
        lines.append(i >= 14 ? QStringLiteral(" 0 ") : QString());
    return testSupport::crlfLines(lines + text);
}

QByteArray queueEntry(const QString &schedule, const QString &recipients, const QString &subject)
{
    QStringList l{"`~`NewMessageDate`~`", schedule, recipients, " 0 ", " 0 ", subject};
    for (int i = 7; i <= 19; ++i)
        l.append(i >= 13 ? QStringLiteral(" 0 ") : QString());
    l << "Text"
      << "`~`EndMessage`~`";
    return testSupport::crlfLines(l);
}

// The three toolbar families. toolbar() walks them to check that the pictures of the two families
// not in use stay hidden.
const ButtonFamily families[3] = {ButtonFamily::but, ButtonFamily::text, ButtonFamily::tp};

} // namespace

// Gets its temporary program directory, path(), dir, open(), program() and the set-up and
// tear-down steps from the privately inherited ManagerFixture. Each test starts from a directory
// made by init() and removed by cleanup().
class tst_frmOpenFile : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    FixedClock clock;

    // A failing QVERIFY here returns only from this helper. The test is marked failed, but the
    // calling test function goes on to its next line.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QVERIFY(testSupport::writeAll(path(relative), bytes));
    }
    // Writes the file and then sets its modification time, which is what the Trash clean-up judges
    // age by. The file is opened again because QFileDevice::setFileTime works only on an open
    // file.
    void writeWrittenAt(const QString &relative, const QByteArray &bytes, const QDateTime &written)
    {
        write(relative, bytes);
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    void writeSettings(const QString &style,
                       const QString &passwordCode = QStringLiteral("noPasswordForUser"),
                       const QString &trashDays = QStringLiteral("0"))
    {
        QVERIFY(YourDataLines().set(6, passwordCode).set(14, trashDays).set(15, style).writeTo(dir->path()));
    }
    // One string per list row. Its columns are separated by tabs: subject, name, address, then
    // date and time.
    static QStringList rowsShown(frmOpenFile *m)
    {
        QStringList out;
        for (int i = 0; i < m->lstMessages->count(); ++i)
            out.append(m->lstMessages->item(i)->text());
        return out;
    }
    // The text before the first tab of each row, which is the subject column.
    static QStringList subjectsShown(frmOpenFile *m)
    {
        QStringList out;
        for (const QString &line : rowsShown(m))
            out.append(line.section(u'\t', 0, 0));
        return out;
    }
    // Setting the index is followed by a direct call of the click handler, the step that actually
    // lists the chosen folder.
    static void showFolder(frmOpenFile *m, int index)
    {
        m->cboType->setCurrentIndex(index);
        m->cboType_Click();
    }
    // Buttons are numbered 1 to 7. A button counts as enabled only when its rest picture in the
    // family of the current style is shown and enabled, and no disabled picture is shown over it.
    static bool buttonEnabled(frmOpenFile *m, int k)
    {
        const ButtonFamily f = familyForStyle(m->toolbarStyle);
        return m->restPicture(f, k)->isVisible() && m->restPicture(f, k)->isEnabled() &&
               !m->disabledPicture(f, k)->isVisible();
    }
    // The disabled picture shown over a disabled rest picture (which a hover elsewhere may
    // show beneath it).
    static bool buttonDisabled(frmOpenFile *m, int k)
    {
        const ButtonFamily f = familyForStyle(m->toolbarStyle);
        return !m->restPicture(f, k)->isEnabled() && m->disabledPicture(f, k)->isVisible();
    }
    // The twelve commands of a list: open, reply, forward, file, copy, print, cut, copy,
    // paste, delete, select all, find.
    static QList<QAction *> listCommands(frmOpenFile *m)
    {
        // mnuSendDateTime is not in this list; the tests check it on its own.
        return {m->mnuOpenMessage,
                m->mnuReplyTo,
                m->mnuForwardTo,
                m->mnuFileMessage->menuAction(),
                m->mnuCopyMessage->menuAction(),
                m->mnuPrint,
                m->mnuCut,
                m->mnuCopy,
                m->mnuPaste,
                m->mnuDeleteMessage,
                m->mnuSelectAll,
                m->mnuFind};
    }
    // Moves the real cursor and handles the pending events, so that enter and hover handling has
    // run before the next check. Tests that wait for a hover still use QTRY.
    void pointerTo(QWidget *w, const QPoint &p)
    {
        QCursor::setPos(w->mapToGlobal(p));
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        // startupWindow is false, so the fixture's start-up window is left out. Every test starts
        // with the "pictures only" style unless it writes other settings.
        QVERIFY(setUpDirectory({.startupWindow = false}));
        writeSettings("pictures only");
    }
    void cleanup() { tearDownDirectory(); }

    // ---- Listing a folder ----

    void receivedListsReadMessagesOnly()
    {
        // Only the .mes file is listed; the .unr file in the same folder is not. The row's key is
        // the file name.
        const QString read = QStringLiteral("9_4_2026-10_30_15_AM-10.0.0.5.mes");
        write("OldMessages/" + read, stored("Lunch"));
        write("OldMessages/9_4_2026-10_31_00_AM-10.0.0.9.unr", stored("Unread"));
        frmOpenFile *m = open();
        QVERIFY(m->isVisible());
        // The title starts with the subject of the selected row, followed by the folder name.
        QCOMPARE(m->windowTitle(), "Lunch - Received - Messages - Dorvane(tm)");
        QCOMPARE(rowsShown(m), QStringList{"Lunch\tFront Desk\t10.0.0.5\t9/4/2026 10:30:15 AM"});
        QCOMPARE(m->lblTotalMessages->text(), "Total Messages: 1");
        QCOMPARE(m->lstMessages->currentRow(), 0);
        QVERIFY(m->lstMessages->item(0)->isSelected());
        QCOMPARE(m->listed().rows().size(), size_t(1));
        QCOMPARE(m->listed().rows()[0].key, read);
        // Buttons 2 to 7 are enabled because the list has a row. Button 1 is not checked here.
        for (int k = 2; k <= 7; ++k)
            QVERIFY2(buttonEnabled(m, k), qPrintable(QString::number(k)));
        for (QAction *a :
             {m->mnuReplyTo, m->mnuForwardTo, m->mnuFileMessage->menuAction(),
              m->mnuCopyMessage->menuAction(), m->mnuPrint, m->mnuDeleteMessage, m->mnuSelectAll, m->mnuFind})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        QVERIFY(!m->mnuSendDateTime->isEnabled());
        // The view begins with a newline and a tab, and "Lunch" is followed by a space.
        QVERIFY(m->txtMessage->toPlainText().startsWith("\n\tSubject: Lunch \n"));
    }

    void emptyList_data()
    {
        QTest::addColumn<QString>("folder");
        // "-" is a marker meaning that no fMessage.dat is written at all. An empty QByteArray
        // writes an empty file, so the last two rows test a missing queue and an empty one.
        QTest::addColumn<QByteArray>("queue"); // fMessage.dat; "-" for none
        QTest::newRow("Received empty") << "Received" << QByteArray("-");
        QTest::newRow("Trash empty") << "Trash" << QByteArray("-");
        QTest::newRow("user folder removed meanwhile") << "Gone" << QByteArray("-");
        QTest::newRow("no queue file") << "Unsent Messages" << QByteArray("-");
        QTest::newRow("empty queue file") << "Unsent Messages" << QByteArray();
    }
    void emptyList()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, queue);
        // Gone exists when the manager opens, so it is in the folder list; it is removed only
        // after the list is built. The row "user folder removed meanwhile" thus switches to a
        // folder whose directory no longer exists.
        QVERIFY(QDir(dir->path()).mkpath("OldMessages/Gone"));
        if (queue != "-")
            write("fMessage.dat", queue);
        // A list with rows first, so that the switch has something to turn off.
        write("OldMessages/Sent/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("Sent one"));
        frmOpenFile *m = open();
        // Index 1 is Sent in the built-in order Received, Sent, Unsent Messages, Trash. Its one
        // row enables the buttons and commands that the switch to an empty folder must then
        // disable.
        showFolder(m, 1);
        QCOMPARE(m->lstMessages->count(), 1);
        QVERIFY(QDir(path("OldMessages/Gone")).removeRecursively());
        const int index = m->cboType->findText(folder);
        QVERIFY(index >= 0);
        showFolder(m, index);
        QCOMPARE(m->windowTitle(), folder + " - Messages - Dorvane(tm)");
        QCOMPARE(m->lstMessages->count(), 0);
        QCOMPARE(m->lblTotalMessages->text(), "Total Messages: 0");
        for (int k = 2; k <= 7; ++k)
            QVERIFY2(buttonDisabled(m, k), qPrintable(QString::number(k)));
        // Button 1 (New Message) stays shown in every empty list.
        QVERIFY(m->restPicture(ButtonFamily::but, 1)->isVisible());
        for (QAction *a : listCommands(m))
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(!m->mnuSendDateTime->isEnabled());
        // Switching to the removed folder does not create its directory again.
        QVERIFY(!QFileInfo::exists(path("OldMessages/Gone")));
    }

    void sentCopyNamesTheKnownAddresses()
    {
        // The Sent file name holds three addresses separated by underscores. The row joins the
        // names it knows with ", " (two here) and lists all three addresses. The width of 1000
        // keeps the subject from being cut, as it is at 640 in subjectCutAndSortedOnTheCutText.
        write("OldMessages/Sent/9_4_2026-1_05_00_PM-10.0.0.5_10.0.0.8_10.0.0.9.mes", stored("Budget"));
        frmOpenFile *m = open();
        m->resize(1000, 500);
        showFolder(m, 1);
        QCOMPARE(m->windowTitle(), "Budget - Sent - Messages - Dorvane(tm)");
        QCOMPARE(rowsShown(m),
                 QStringList{"Budget\tFront Desk, Cid\t10.0.0.5, 10.0.0.8, 10.0.0.9\t9/4/2026 1:05:00 PM"});
    }

    void orders()
    {
        // By date, newest first, the four files run 9/5 8:00 AM (Alpha), 9/4 10:30:15 PM (ALPHA2),
        // 9/4 10:30:15 AM (beta), then 12/24/2025 (gamma).
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("beta"));
        write("OldMessages/9_5_2026-8_00_00_AM-10.0.0.5.mes", stored("Alpha"));
        write("OldMessages/12_24_2025-11_59_59_PM-10.0.0.5.mes", stored("gamma"));
        write("OldMessages/9_4_2026-10_30_15_PM-10.0.0.5.mes", stored("ALPHA2"));
        frmOpenFile *m = open();
        // By date, "Ascending": the newest first.
        QCOMPARE(subjectsShown(m), (QStringList{"Alpha", "ALPHA2", "beta", "gamma"}));
        // "Descending": the oldest first.
        m->mnuSortDescending->trigger();
        // A sort command takes effect on the next listing, so each trigger is followed by a new
        // listing of the folder.
        showFolder(m, 0);
        QCOMPARE(subjectsShown(m), (QStringList{"gamma", "beta", "ALPHA2", "Alpha"}));
        QCOMPARE(m->lstMessages->currentRow(), 0);
        // By subject without regard to letter case, then reversed.
        m->mnuSortSubject->trigger();
        showFolder(m, 0);
        // Without regard to case, alpha < alpha2 < beta < gamma. Descending, which was set earlier
        // and is still in force, therefore gives gamma, beta, ALPHA2, Alpha.
        QCOMPARE(subjectsShown(m), (QStringList{"gamma", "beta", "ALPHA2", "Alpha"}));
        m->mnuSortAscending->trigger();
        showFolder(m, 0);
        QCOMPARE(subjectsShown(m), (QStringList{"Alpha", "ALPHA2", "beta", "gamma"}));
        // The order lasts across folder switches.
        write("OldMessages/Sent/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("b"));
        write("OldMessages/Sent/9_4_2026-10_30_16_AM-10.0.0.5.mes", stored("A"));
        showFolder(m, 1);
        QCOMPARE(subjectsShown(m), (QStringList{"A", "b"}));
    }

    void subjectCutAndSortedOnTheCutText()
    {
        // The prefix is exactly what fits the column, so the long subject keeps the 22 characters
        // and gets "..." in place of the rest.
        const QString prefix = QStringLiteral("Quarterly figures for "); // 22 characters
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes",
              stored(prefix + "z and a long tail that is much wider than its column"));
        write("OldMessages/9_4_2026-10_30_16_AM-10.0.0.5.mes", stored(prefix + "a"));
        frmOpenFile *m = open();
        m->mnuSortSubject->trigger();
        // The header columns are a quarter of the inner width each (640 / 4 = 160), and the resize
        // lays the list out again with the cut subjects.
        m->resize(640, 480); // inner width 640: 22 characters and "..."
        QCOMPARE(m->ScaleWidth(), 640);
        QCOMPARE(m->cmdSubject->width(), 160);
        // The sort uses the cut text. "Quarterly figures for ..." comes before "Quarterly figures
        // for a" because '.' sorts before 'a'. Sorted on the full text, the "z..." subject would
        // have come second.
        QCOMPARE(subjectsShown(m), (QStringList{prefix + "...", prefix + "a"}));
        QCOMPARE(m->listed().rows()[0].subject, prefix + "...");
    }

    void unsentList()
    {
        const QByteArray queue = queueEntry("9/4/2026,9:05:00 AM", ",10.0.0.5,10.0.0.7", "Lunch") +
                                 queueEntry("12/31/2026,1:30:00 PM", ",10.0.0.9", "");
        write("fMessage.dat", queue);
        frmOpenFile *m = open();
        m->resize(1000, 500);
        showFolder(m, 2);
        QCOMPARE(m->windowTitle(), "Text - Unsent Messages - Messages - Dorvane(tm)");
        // "Ascending" by date: the one scheduled latest on top.
        QCOMPARE(rowsShown(m), (QStringList{"Text\tCid\t10.0.0.9\t12/31/2026 1:30:00 PM",
                                            "Lunch\tFront Desk\t10.0.0.5,10.0.0.7\t9/4/2026 9:05:00 AM"}));
        QCOMPARE(m->lblTotalMessages->text(), "Total Messages: 2");
        // The key is the entry's zero-based position in the file. The top row is the second entry,
        // so its key is "1". The first of entryLines is the recipients line, kept with its leading
        // comma.
        QCOMPARE(m->listed().rows()[0].key, "1");
        QCOMPARE(m->listed().rows()[1].entryLines.value(0), ",10.0.0.5,10.0.0.7");
        // By the tips checked in toolbar(), buttons 2, 3, 4 and 6 are Open, Reply, Forward and
        // Place in Folder, which stay off for queued entries. Buttons 5 (Print) and 7 (Delete)
        // stay on.
        for (int k : {2, 3, 4, 6})
            QVERIFY2(buttonDisabled(m, k), qPrintable(QString::number(k)));
        for (int k : {5, 7})
            QVERIFY2(buttonEnabled(m, k), qPrintable(QString::number(k)));
        for (QAction *a : {m->mnuFileMessage->menuAction(), m->mnuCopyMessage->menuAction(), m->mnuForwardTo,
                           m->mnuReplyTo})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        for (QAction *a : {m->mnuPrint, m->mnuDeleteMessage, m->mnuSelectAll, m->mnuFind})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        // Listing the queue changes nothing in it; back in a folder, the buttons return.
        QCOMPARE(testSupport::readAll(path("fMessage.dat")), queue);
        QVERIFY(!QFileInfo::exists(path("temp.dat")));
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("Lunch"));
        showFolder(m, 0);
        for (int k = 2; k <= 7; ++k)
            QVERIFY(buttonEnabled(m, k));
        QVERIFY(m->mnuReplyTo->isEnabled());
    }

    // A queue that cannot be read lists no rows, and the view says that the messages cannot be
    // listed and why; the file stays as it is, also when the window is laid out again.
    void unsentListThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("why");
        QTest::newRow("one byte too large") << "large"
                                            << "fMessage.dat is too large: it holds 4.00 MiB (4194305 "
                                               "bytes), and the messages waiting to be sent "
                                               "later may take at most 4 MiB (4194304 bytes).";
        QTest::newRow("a folder") << "folder"
                                  << "fMessage.dat cannot be read: it is no file";
    }
    void unsentListThatCannotBeRead()
    {
        QFETCH(QString, state);
        QFETCH(QString, why);
        QByteArray large = queueEntry("9/4/2026,9:05:00 AM", ",10.0.0.5", "Lunch");
        // Pads the entry with newlines up to 4 MiB plus one byte (4194305), just over the limit
        // named in the expected text.
        large.append(4 * 1024 * 1024 + 1 - large.size(), '\n');
        if (state == "large")
            write("fMessage.dat", large);
        else
            QVERIFY(QDir(dir->path()).mkdir("fMessage.dat"));
        frmOpenFile *m = open();
        ManagerFixture::showFolder(m, "Unsent Messages");
        // chopped(12) removes "fMessage.dat" (12 characters) from the native path. That leaves the
        // directory with its trailing separator, and the "why" text begins with the file name
        // again.
        const QString expected = "The messages waiting to be sent later cannot be listed: " +
                                 QDir::toNativeSeparators(path("fMessage.dat")).chopped(12) + why;
        QCOMPARE(m->txtMessage->toPlainText(), expected);
        QCOMPARE(m->lstMessages->count(), 0);
        QCOMPARE(m->lblTotalMessages->text(), "Total Messages: 0");
        // Laying the window out again does not replace the notice or read the file anew.
        m->resize(m->width() + 40, m->height() + 20);
        QCOMPARE(m->txtMessage->toPlainText(), expected);
        if (state == "large")
            QVERIFY(testSupport::readAll(path("fMessage.dat")) == large);
        else
            QVERIFY(QFileInfo(path("fMessage.dat")).isDir());
        QVERIFY(!QFileInfo::exists(path("temp.dat")));
        // Another folder shows its own view again.
        ManagerFixture::showFolder(m, "Received");
        // Switching to Received replaces the notice with that folder's own view.
        QVERIFY(!m->txtMessage->toPlainText().contains("cannot be listed"));
    }

    // ---- The folder list of the activation ----

    void userFolders_data()
    {
        QTest::addColumn<QStringList>("directories");
        QTest::addColumn<QStringList>("listed"); // after the four built-in entries
        // Sorted by name without regard to case. Only the exact names "Sent" and "Trash" are the
        // built-in folders, so "sent" and "TRASH" are user folders. ".hidden" is left out.
        QTest::newRow("by name; letter case tells Sent and Trash apart")
            << QStringList{"Projects", "clients", "sent", "TRASH", ".hidden", "Sent", "Trash"}
            << QStringList{"clients", "Projects", "sent", "TRASH"};
        QStringList seventeen;
        // Two-digit numbers, F01 to F17, make name order equal number order, so the first sixteen
        // are F01 to F16.
        for (int i = 1; i <= 17; ++i)
            seventeen.append(QStringLiteral("F%1").arg(i, 2, 10, QChar(u'0')));
        QTest::newRow("seventeen user folders list sixteen") << seventeen << seventeen.mid(0, 16);
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void userFolders()
    {
        QFETCH(QStringList, directories);
        QFETCH(QStringList, listed);
        for (const QString &d : directories)
            QVERIFY(QDir(path("OldMessages")).mkpath(d));
        // A file named like a folder and a link to Sent (next line) are both absent from every
        // expected list: only real directories become user folders.
        write("OldMessages/Projects.mes", stored("a file, not a folder"));
        QVERIFY(QFile::link(path("OldMessages/Sent"), path("OldMessages/Linked")));
        frmOpenFile *m = open();
        QStringList entries;
        for (int i = 0; i < m->cboType->count(); ++i)
            entries.append(m->cboType->itemText(i));
        QCOMPARE(entries, QStringList({"Received", "Sent", "Unsent Messages", "Trash"}) + listed);
        QCOMPARE(m->cboType->currentIndex(), 0);
        // Each of the two menus has 20 slots. Slots 0-2 are Received, Sent and Trash. Slot 3 is
        // hidden because the queue cannot take a message. Slots 4-19 hold up to sixteen user
        // folders, which is why a seventeenth is not listed. Unused slots stay hidden with their
        // index as text.
        for (int k = 0; k < 20; ++k) {
            for (const auto &menuSlots : {m->mnuFileMes, m->mnuCopyMes}) {
                QAction *slot = menuSlots[size_t(k)];
                if (k < 3) {
                    QVERIFY(slot->isVisible());
                    QCOMPARE(slot->text(), (QStringList{"Received", "Sent", "Trash"}[k]));
                } else if (k == 3) {
                    QVERIFY(!slot->isVisible());
                } else if (k - 4 < listed.size()) {
                    QVERIFY(slot->isVisible());
                    QCOMPARE(slot->text(), listed[k - 4]);
                } else {
                    QVERIFY(!slot->isVisible());
                    QCOMPARE(slot->text(), QString::number(k));
                }
            }
        }
        // A user folder named "sent" lists its own directory.
        if (listed.contains("sent")) {
            write("OldMessages/sent/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("lower-case sent"));
            showFolder(m, m->cboType->findText("sent"));
            QCOMPARE(subjectsShown(m), QStringList{"lower-case sent"});
        }
    }

    void activationRemembersTheFolderByPosition()
    {
        for (const char *d : {"A", "B", "C"})
            QVERIFY(QDir(path("OldMessages")).mkpath(d));
        frmOpenFile *m = open();
        // A, B and C follow the four built-in entries, so C is at index 6.
        showFolder(m, 6); // "C"
        QVERIFY(QDir(path("OldMessages/A")).removeRecursively());
        auto *other = new OtherWindow;
        other->show();
        QTRY_COMPARE(Form::activeForm(), other);
        m->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        // Position 6 is gone: "Received".
        QCOMPARE(m->cboType->count(), 6);
        QCOMPARE(m->cboType->currentText(), "Received");
        QCOMPARE(m->windowTitle(), "Received - Messages - Dorvane(tm)");
    }

    void activationOnlyBetweenProgramWindows()
    {
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("First"));
        write("employee.dat", QByteArray());
        frmOpenFile *m = open();
        QTRY_VERIFY(m->isActiveWindow());
        QCOMPARE(rowsShown(m).size(), 1);
        // Changes on disk meanwhile: a new message and a new address book entry.
        write("OldMessages/9_4_2026-10_30_16_AM-10.0.0.5.mes", stored("Second"));
        // employee.dat was empty when the manager opened; now it names 10.0.0.5. Together with the
        // second message, this is what a rebuild would show.
        write("employee.dat", testSupport::crlfLines({"Front Desk,10.0.0.5,X"}));

        // Another application, then a dialog: nothing is read again.
        auto *foreign = new QWidget;
        foreign->resize(100, 100);
        foreign->show();
        foreign->activateWindow();
        QTRY_VERIFY(foreign->isActiveWindow());
        m->activateWindow();
        QTRY_VERIFY(m->isActiveWindow());
        QDialog dialog(m);
        dialog.show();
        dialog.activateWindow();
        QTRY_VERIFY(dialog.isActiveWindow());
        dialog.hide();
        m->activateWindow();
        QTRY_VERIFY(m->isActiveWindow());
        // A plain QWidget and a QDialog are not Forms, so coming back from them neither lists the
        // new message nor reads the address book.
        QCOMPARE(subjectsShown(m), QStringList{"First"});
        delete foreign;

        // A search result stands: the next activation keeps it and only clears the flag.
        m->txtFind = QStringLiteral("find");
        auto *other = new OtherWindow;
        other->show();
        QTRY_COMPARE(Form::activeForm(), other);
        m->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        QCOMPARE(m->txtFind, QString());
        QCOMPARE(subjectsShown(m), QStringList{"First"});

        // Another window of the program: the list is built anew, with the new names.
        other->show();
        other->activateWindow();
        QTRY_COMPARE(Form::activeForm(), other);
        m->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        // Now that txtFind is empty, the activation from another Form rebuilds the list, with the
        // newer "Second" on top and the new address book names.
        QCOMPARE(subjectsShown(m), (QStringList{"Second", "First"}));
        QCOMPARE(m->employees.names, QStringList{"Front Desk"});
        QVERIFY(rowsShown(m)[0].contains("\tFront Desk\t"));
    }

    // ---- Load and unload ----

    void passwordGate_data()
    {
        // "ok:<text>" answers OK with that text, "cancel" presses Cancel and "frame" closes the
        // prompt by its frame.
        QTest::addColumn<QString>("answer"); // "ok:<text>", "cancel", "frame"
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("notice");
        // The password matches without regard to letter case: "sECRET" passes for "Secret". Typing
        // "cancel" refuses without a notice, as Cancel does.
        QTest::newRow("other letter case") << "ok:sECRET" << true << "";
        QTest::newRow("wrong") << "ok:Secrets" << false << "Incorrect Password!";
        QTest::newRow("Cancel") << "cancel" << false << "";
        QTest::newRow("cancel typed") << "ok:cancel" << false << "";
        QTest::newRow("closed by its frame") << "frame" << false << "";
    }
    void passwordGate()
    {
        QFETCH(QString, answer);
        QFETCH(bool, opens);
        QFETCH(QString, notice);
        clock.at = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
        program().options().clock = &clock;
        writeSettings("pictures only", makePasswordCode("Secret"), "3");
        // Written on 1 December; with 3 days from 13 December the limit is 10 December, so old.mes
        // is due for removal whether the gate passes or not.
        writeWrittenAt("OldMessages/Trash/old.mes", stored("old"),
                       QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        PromptAnswers answers;
        answers.answer(answer);
        frmOpenFile *m = open();
        // The prompt appears exactly once for each open.
        QCOMPARE(answers.shown, 1);
        QCOMPARE(m->isVisible(), opens);
        QCOMPARE(frmMessageBox::shownText(), notice);
        // The prompt stays loaded after a pass and goes after a refusal.
        QCOMPARE(Form::existingSingle<frmPassword>() != nullptr, opens);
        // Trash was cleaned and position.dat made, whatever the gate decided.
        QVERIFY(!QFileInfo::exists(path("OldMessages/Trash/old.mes")));
        QVERIFY(QFileInfo::exists(path("position.dat")));
        // Four built-in entries after a pass. After a refusal the folder list is never filled.
        QCOMPARE(m->cboType->count(), opens ? 4 : 0);
    }

    void trashCleanUp_data()
    {
        QTest::addColumn<QString>("trashDays");
        QTest::addColumn<QStringList>("kept");
        // The clean-up removes only .mes files written before the limit. old.unr and old.txt are
        // older still and are kept.
        const QStringList all{"after.mes", "limit.mes", "old.mes", "old.txt", "old.unr"};
        QTest::newRow("3 days") << "3" << QStringList{"after.mes", "limit.mes", "old.txt", "old.unr"};
        QTest::newRow("0 days") << "0" << all;
        // Both 0 days and a Trash-days setting that is not a number remove nothing.
        QTest::newRow("damaged number") << "x" << all;
    }
    void trashCleanUp()
    {
        QFETCH(QString, trashDays);
        QFETCH(QStringList, kept);
        // Today is 13 December: with 3 days the limit is 10 December 00:00.
        clock.at = QDateTime(QDate(2026, 12, 13), QTime(15, 30));
        program().options().clock = &clock;
        writeSettings("pictures only", "noPasswordForUser", trashDays);
        const struct {
            const char *name;
            QDateTime written;
        } files[] = {{"old.mes", QDateTime(QDate(2026, 12, 9), QTime(23, 59, 59))},
                     {"limit.mes", QDateTime(QDate(2026, 12, 10), QTime(0, 0))},
                     {"after.mes", QDateTime(QDate(2026, 12, 10), QTime(0, 0, 1))},
                     {"old.unr", QDateTime(QDate(2026, 11, 1), QTime(0, 0))},
                     {"old.txt", QDateTime(QDate(2026, 11, 1), QTime(0, 0))}};
        for (const auto &f : files)
            writeWrittenAt(QStringLiteral("OldMessages/Trash/") + f.name, stored(f.name), f.written);
        open();
        // Sorting by name makes the comparison independent of the order the directory returns.
        QCOMPARE(QDir(path("OldMessages/Trash")).entryList(QDir::Files, QDir::Name), kept);
    }

    void placeFromPositionFile()
    {
        // The screen in twips, the manager's default size and the centring values.
        const int sw = legacy::screenWidthTwips(), sh = legacy::screenHeightTwips();
        frmOpenFile *m = open();
        // The defaults, each padded with spaces: 700 and screen width minus 1500 (the counter
        // box), then height 6360 and width 8850, then top and left that centre the window, because
        // 3180 and 4425 are half of 6360 and 8850.
        const QByteArray defaults = testSupport::crlfLines(
            {" 700 ", QStringLiteral(" %1 ").arg(sw - 1500), " 6360 ", " 8850 ",
             QStringLiteral(" %1 ").arg(sh / 2.0 - 3180), QStringLiteral(" %1 ").arg(sw / 2.0 - 4425)});
        QCOMPARE(testSupport::readAll(path("position.dat")), defaults);
        QCOMPARE(m->outerWidth(), 8850.0);
        QCOMPARE(m->outerHeight(), 6360.0);
        // Twips are turned into pixels by dividing by 15 and rounding.
        QCOMPARE(m->pos(), QPoint(qRound((sw / 2.0 - 4425) / 15), qRound((sh / 2.0 - 3180) / 15)));

        // Moved and resized, then closed: lines 3-6 hold the new outer size and place, lines
        // 1 and 2 stay.
        m->move(30, 45);
        m->resize(700, 400);
        const QSize outer = m->frameGeometry().size() * 15;
        // The save runs off the windows' thread, so the file is awaited with QTRY. The new place
        // is 45 × 15 = 675 twips from the top and 30 × 15 = 450 from the left.
        m->unload(CloseReason::User);
        QTRY_COMPARE(testSupport::readAll(path("position.dat")),
                     testSupport::crlfLines({" 700 ", QStringLiteral(" %1 ").arg(sw - 1500),
                                             QStringLiteral(" %1 ").arg(outer.height()),
                                             QStringLiteral(" %1 ").arg(outer.width()), " 675 ", " 450 "}));
        // Runs the deferred deletes, so that the unloaded manager is gone before the next open()
        // makes a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A saved height below the minimum opens at the minimum; the place is taken as it is,
        // kept on the screen (ten pixels above its top come down).
        write("position.dat", testSupport::crlfLines({" 1 ", " 2 ", " 2000 ", " 9000 ", "-150 ", " 300 "}));
        m = open();
        QCOMPARE(m->pos(), QPoint(20, 0));
        QCOMPARE(m->frameGeometry().size(), QSize(600, 267));
        // A file that became unreadable meanwhile is written whole: the counter box's
        // defaults and the manager's place (where it stands on the screen).
        write("position.dat", "damaged\r\n");
        const QSize outerNow = m->frameGeometry().size() * 15;
        m->unload(CloseReason::User);
        QTRY_COMPARE(testSupport::readAll(path("position.dat")),
                     testSupport::crlfLines({" 700 ", QStringLiteral(" %1 ").arg(sw - 1500),
                                             QStringLiteral(" %1 ").arg(outerNow.height()),
                                             QStringLiteral(" %1 ").arg(outerNow.width()), " 0 ", " 300 "}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Closing a minimised window leaves the file as it is.
        m = open();
        const QByteArray before = testSupport::readAll(path("position.dat"));
        // The resize of a minimised window is not saved, and the file stays byte for byte the
        // same.
        m->showMinimized();
        m->resize(650, 300);
        m->unload(CloseReason::User);
        QCOMPARE(testSupport::readAll(path("position.dat")), before);
    }

    // The place is saved on a thread of its own: a close does not wait for a slow disk, a manager
    // opened again at once takes the place just saved, and a save that fails is told.
    void placeSavedWhileTheWindowsGoOn_data()
    {
        QTest::addColumn<int>("syncMs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("healthy disk") << 0 << false;
        QTest::newRow("slow disk") << 1500 << false;
        QTest::newRow("failing disk") << 0 << true;
    }
    void placeSavedWhileTheWindowsGoOn()
    {
        QFETCH(int, syncMs);
        QFETCH(bool, fails);
        frmOpenFile *m = open();
        const QByteArray before = testSupport::readAll(path("position.dat"));
        m->move(30, 45);
        m->resize(700, 400);
        const QSize outer = m->frameGeometry().size();
        // The slow and failing sync hooks are made only for the rows that need them and live until
        // the function returns, so they also cover the open() that follows the close.
        std::optional<testSupport::SlowSyncs> slow;
        if (syncMs)
            slow.emplace(syncMs); // the place's sync: 1.5 s on the windows' thread
        std::optional<testSupport::FailingSyncs> failing;
        if (fails)
            failing.emplace(legacy::SyncKind::Data);
        QElapsedTimer closing;
        closing.start();
        m->unload(CloseReason::User);
        // With a 1500 ms sync in place, a close that waited for the disk would take well over 700
        // ms.
        QVERIFY2(closing.elapsed() < 700,
                 qPrintable(QStringLiteral("the close took %1 ms").arg(closing.elapsed())));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        m = open();
        if (fails) {
            QTRY_VERIFY(frmMessageBox::shownText().contains("position.dat"));
            QCOMPARE(testSupport::readAll(path("position.dat")), before);
            // After a failed save, the reopened manager does not take the place that was never
            // written.
            QVERIFY(m->pos() != QPoint(30, 45));
        } else {
            QCOMPARE(m->pos(), QPoint(30, 45));
            QCOMPARE(m->frameGeometry().size(), outer);
            QCOMPARE(frmMessageBox::shownText(), QString());
        }
    }

    void minimumSize_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QSize>("minimum");
        // The test screen is wider than 9900 twips.
        QTest::newRow("pictures only") << "pictures only" << QSize(535, 267);
        // "Text Only" with capitals is not a known style and is taken as pictures only: the style
        // names are matched with their letter case.
        QTest::newRow("unknown style: pictures only") << "Text Only" << QSize(535, 267);
        QTest::newRow("text only") << "text only" << QSize(660, 312);
        QTest::newRow("pictures and text") << "pictures and text" << QSize(660, 312);
    }
    void minimumSize()
    {
        QFETCH(QString, style);
        QFETCH(QSize, minimum);
        QVERIFY(legacy::screenWidthTwips() > 9900);
        writeSettings(style);
        frmOpenFile *m = open();
        // The minimum counts with the window system's frame.
        const QSize frame = m->frameGeometry().size() - m->size();
        m->resize(100, 100);
        QCOMPARE(m->frameGeometry().size(), minimum);
        QVERIFY(m->lblTotalMessages->isVisible());
        // A size equal to the minimum stays.
        m->resize(minimum - frame);
        QCOMPARE(m->frameGeometry().size(), minimum);
        // In twips the minima are 535 × 15 = 8025 for pictures only and 660 × 15 = 9900 for the
        // two text styles.
        QVERIFY(m->outerWidth() >= (style == "text only" || style == "pictures and text" ? 9900 : 8025));
    }

    void layout()
    {
        for (int i = 0; i < 5; ++i)
            write(QStringLiteral("OldMessages/9_4_2026-10_30_1%1_AM-10.0.0.5.mes").arg(i), stored("m"));
        frmOpenFile *m = open();
        const int menu = m->menuBar->height();
        m->resize(600, 400 + menu);
        QCOMPARE(m->ScaleWidth(), 600);
        QCOMPARE(m->ScaleHeight(), 400);
        const QList<QPushButton *> headers{m->cmdSubject, m->cmdSenderName, m->cmdSenderAddress,
                                           m->cmdDateTime};
        // The four headers split the 600-pixel width into quarters of 150, each 17 high at y 28.
        for (int k = 0; k < 4; ++k)
            QCOMPARE(headers[k]->geometry(), QRect(150 * k, 28, 150, 17));
        QCOMPARE(m->tabStops, (std::array<int, 3>{100, 200, 300}));
        // The view wraps 25 pixels short of the 600-pixel inner width.
        QCOMPARE(m->txtMessage->lineWrapColumnOrWidth(), 575);
        QCOMPARE(m->brannockLogo->x(), 567);
        QCOMPARE(m->brannockLogoBig->x(), 558);
        QCOMPARE(m->toolBar->width(), 600);
        QCOMPARE(m->toolLine[0]->width(), 600);
        // The list is at most 0.65 of the height; the bar 1 below it, the view to the bottom.
        m->lstMessages->resize(600, 300);
        m->resize(600, 401 + menu);
        QCOMPARE(m->lstMessages->geometry(), QRect(0, 44, 600, 260));
        QCOMPARE(m->dragBar->geometry(), QRect(0, 305, 600, 12));
        QCOMPARE(m->txtMessage->geometry(), QRect(0, 317, 600, 84));
        // Growing again keeps the list's height; the view takes the rest.
        m->resize(600, 600 + menu);
        QCOMPARE(m->lstMessages->height(), 260);
        // 600 - 317 = 283.
        QCOMPARE(m->txtMessage->geometry(), QRect(0, 317, 600, 283));
        // Five rows selected: after the rebuild only the focus row is.
        m->lstMessages->selectAll();
        // Makes row 2 the focus row without changing the selection. The resize rebuilds the list,
        // which keeps only the focus row selected.
        m->lstMessages->setCurrentRow(2, QItemSelectionModel::Current);
        m->resize(620, 600 + menu);
        QCOMPARE(m->lstMessages->count(), 5);
        QCOMPARE(m->lstMessages->selectedItems().size(), 1);
        QVERIFY(m->lstMessages->item(2)->isSelected());
        // The total ends right of the folder selector: 150 twips left of its right edge.
        QCOMPARE(m->lblTotalMessages->x(), qRound(((250 + 137) * m->outerWidth() / 620 - 150) / 15));
    }

    // ---- Toolbar ----

    void toolbar_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("family");
        QTest::newRow("pictures only") << "pictures only" << int(ButtonFamily::but);
        QTest::newRow("text only") << "text only" << int(ButtonFamily::text);
        QTest::newRow("pictures and text") << "pictures and text" << int(ButtonFamily::tp);
    }
    void toolbar()
    {
        QFETCH(QString, style);
        QFETCH(int, family);
        writeSettings(style);
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("One"));
        frmOpenFile *m = open();
        const ButtonFamily f = ButtonFamily(family);
        // Sizes of the rest pictures: 27×21 for pictures only, 46×21 for text, 46×32 for both.
        // Buttons start at x 11 and step 34 for pictures only; in the other families they start at
        // 3 and step 53.
        const QSize rest = f == ButtonFamily::but    ? QSize(27, 21)
                           : f == ButtonFamily::text ? QSize(46, 21)
                                                     : QSize(46, 32);
        const int step = f == ButtonFamily::but ? 34 : 53, first = f == ButtonFamily::but ? 11 : 3;
        const QStringList butTips{"New Message",   "Open Message",    "Reply To Message", "Forward Message",
                                  "Print Message", "Place in Folder", "Delete Message"};
        const QStringList wordTips{"New Message",     "Open Message",  "Reply to Message",
                                   "Forward Message", "Print Message", "File Message Into",
                                   "Delete Message"};
        for (int i = 1; i <= 7; ++i) {
            const QRect restPlace(first + step * (i - 1), 3, rest.width(), rest.height());
            // The hover picture is the rest rectangle grown by 1 at the left and top and by 3 at
            // the right and bottom. For button 1 of pictures only that is 31×25 at (10, 2).
            const QRect overPlace = restPlace.adjusted(-1, -1, 3, 3);
            QCOMPARE(m->restPicture(f, i)->geometry(), restPlace);
            QCOMPARE(m->hoverPicture(f, i)->geometry(), overPlace);
            QVERIFY(m->restPicture(f, i)->isVisible());
            QVERIFY(!m->hoverPicture(f, i)->isVisible());
            // Only the hover picture carries the tip. Of the disabled pictures, which buttons 2-7
            // have and button 1 lacks, only those of pictures only carry one.
            QVERIFY(m->restPicture(f, i)->toolTip().isEmpty());
            QCOMPARE(m->hoverPicture(f, i)->toolTip(), (f == ButtonFamily::but ? butTips : wordTips)[i - 1]);
            if (i >= 2) {
                QCOMPARE(m->disabledPicture(f, i)->geometry(), overPlace);
                QCOMPARE(m->disabledPicture(f, i)->toolTip(),
                         f == ButtonFamily::but ? butTips[i - 1] : QString());
            }
            for (ButtonFamily g : families)
                if (g != f)
                    QVERIFY(!m->restPicture(g, i)->isVisible());
        }
        // At rest the toolbar's timer is stopped, and its polled family is the one the style
        // chose.
        QVERIFY(!m->imageToolbar->timer->isActive());
        QCOMPARE(m->imageToolbar->polledFamily(), f);
        // The window around the pictures.
        QCOMPARE(m->cboType->x(), f == ButtonFamily::but ? 250 : 373);
        QCOMPARE(m->brannockLogo->isVisible(), f != ButtonFamily::tp);
        QCOMPARE(m->brannockLogoBig->isVisible(), f == ButtonFamily::tp);
        // Pictures and text are 11 pixels taller, which moves everything below the toolbar down by
        // 11.
        const int shift = f == ButtonFamily::tp ? 11 : 0;
        QCOMPARE(m->toolBar->height(), 25 + shift);
        QCOMPARE(m->toolLine[0]->y(), 27 + shift);
        QCOMPARE(m->cmdSubject->y(), 28 + shift);
        QCOMPARE(m->lstMessages->y(), 44 + shift);
        QCOMPARE(m->dragBar->y(), 114 + shift);

        // A look as the user sees it.
        m->resize(f == ButtonFamily::but ? 600 : 700, 330);
        const QImage shot = m->grab().toImage();
        const QString name = "manager-" + QString(style).replace(' ', '-') + ".png";
        // The picture is kept in the build directory for a person to look at. The pixel at button
        // 1's top-left corner is (192, 192, 192).
        QVERIFY(shot.save(QDir(QStringLiteral(DORVANE_BUILD_DIR)).filePath(name)));
        QCOMPARE(shot.pixelColor(m->restPicture(f, 1)->geometry().topLeft() + m->client->pos()),
                 QColor(192, 192, 192));

        // A release puts button 7 back at its rest place, whichever button was released.
        m->restPicture(f, 7)->move(400, 3);
        // The pointer starts away from the toolbar, so reaching button 3 is a fresh hover.
        pointerTo(m->client, QPoint(5, 200));
        const QPoint three = m->restPicture(f, 3)->geometry().center();
        pointerTo(m->client, three);
        QTRY_VERIFY(m->hoverPicture(f, 3)->isVisible());
        QTest::mousePress(m->windowHandle(), Qt::LeftButton, {}, m->client->mapTo(m, three));
        QVERIFY(m->restPicture(f, 3)->framed());
        QTest::mouseRelease(m->windowHandle(), Qt::LeftButton, {}, m->client->mapTo(m, three));
        // Button 7's rest x: 11 + 34 × 6 = 215 for pictures only, and 3 + 53 × 6 = 321 for the
        // other families.
        QCOMPARE(m->restPicture(f, 7)->x(), f == ButtonFamily::but ? 215 : 321);
        QVERIFY(!m->restPicture(f, 3)->framed());

        // In an empty folder buttons 2-7 are disabled and take no hover or press.
        pointerTo(m->client, QPoint(5, 200));
        QTRY_VERIFY(!m->hoverPicture(f, 3)->isVisible());
        // Index 3 is Trash, which is empty here, so buttons 2-7 become disabled.
        showFolder(m, 3);
        for (int k = 2; k <= 7; ++k) {
            QVERIFY(buttonDisabled(m, k));
            const QPoint at = m->disabledPicture(f, k)->geometry().center();
            pointerTo(m->client, at);
            QTest::mousePress(m->windowHandle(), Qt::LeftButton, {}, m->client->mapTo(m, at));
            QTest::mouseRelease(m->windowHandle(), Qt::LeftButton, {}, m->client->mapTo(m, at));
            QVERIFY(!m->hoverPicture(f, k)->isVisible());
            // hoverFlags is indexed by button number.
            QVERIFY(!m->imageToolbar->hoverFlags[size_t(k)]);
            QVERIFY(!m->restPicture(f, k)->framed());
            QVERIFY(buttonDisabled(m, k));
        }
        // Button 1 still hovers.
        pointerTo(m->client, QPoint(5, 200));
        pointerTo(m->client, m->restPicture(f, 1)->geometry().center());
        QTRY_VERIFY(m->hoverPicture(f, 1)->isVisible());
    }

    // ---- Every "View Old Messages..." opens the manager anew ----

    void reopenedByTheNewMessageWindow()
    {
        QPointer<frmOpenFile> first = open();
        first->move(40, 50);
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("Arrived meanwhile"));
        // The new message window's command unloads the open manager and opens a fresh one. The
        // deferred deletes then destroy the old one, which the QPointer shows by becoming null.
        frmNewMessage::instance()->mnuOpenMessage_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        frmOpenFile *second = Form::existingSingle<frmOpenFile>();
        QVERIFY(second && second->isVisible());
        // The fresh manager takes the place saved by the old one's unload, and it lists the
        // message written after the old one opened.
        QCOMPARE(second->pos(), QPoint(40, 50));
        QCOMPARE(subjectsShown(second), QStringList{"Arrived meanwhile"});
    }
};

// QTEST_MAIN makes a full widget application, which these windows need.
QTEST_MAIN(tst_frmOpenFile)
#include "tst_frmOpenFile.moc"
