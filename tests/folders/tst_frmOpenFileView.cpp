// The message manager's view and what follows the selection: the caption, the commands that
// need one message, the view of stored and queued messages (found again by their lines), the
// Message menu on a right click, opening a stored message, the splitter, the read-only view,
// the Sort menu and headers, Select All, Help, the logo, and the hand-offs Forward, Reply, New
// Message, About and Close. Fixtures are hand-written files in a temporary program directory.
#include "common/managerFixture.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "compose/frmReply.h"
#include "compose/frmSendTime.h"
#include "folders/frmOpenFile.h"
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "platform/legacyText.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"
#include "store/ProgramState.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

using testSupport::YourDataLines;

namespace
{

// A stored message: lines 1 to 20 as given after the defaults, then the text.
QByteArray stored(const QString &subject, const QStringList &text = {"Hello"},
                  const QStringList &flags = QStringList(7, "0"), const QString &names = "Ann",
                  const QString &addresses = "10.0.0.1")
{
    QStringList lines{names,  addresses, "9/4/2026", "10:30:15 AM", " 0 ", "0",       subject,
                      "Carl", "Acme",    "A-17",     "555-1212",    "42",  "555-9999"};
    return testSupport::crlfLines(lines + flags + text);
}

// Each entry is 21 lines: the start marker, schedule, recipients, two padded zeros, the subject,
// thirteen filler lines, the text and the end marker.
QStringList queueEntryLines(const QString &schedule, const QString &recipients, const QString &subject,
                            const QString &text = "Text")
{
    QStringList l{"`~`NewMessageDate`~`", schedule, recipients, " 0 ", " 0 ", subject};
    for (int i = 7; i <= 19; ++i)
        l.append(i >= 13 ? QStringLiteral(" 0 ") : QString());
    l << text << "`~`EndMessage`~`";
    return l;
}

// Three queued messages "First", "Second" and "Third", scheduled in that order (the list,
// newest first, shows them the other way round).
const QList<QStringList> &threeEntries()
{
    // The entries are built once on the first call; callers hold references into this list, so it
    // must outlive every test.
    static const QList<QStringList> entries{queueEntryLines("9/4/2026,9:05:00 AM", ",10.0.0.5", "First"),
                                            queueEntryLines("9/6/2026,9:05:00 AM", ",10.0.0.7", "Second"),
                                            queueEntryLines("9/8/2026,9:05:00 AM", ",10.0.0.9", "Third")};
    // Index 0 is "First" and index 2 is "Third". The list shows them newest first, so row r holds
    // entry 2 - r while all three are queued.
    return entries;
}

// The queue file holding the given ones of the three entries, in file order.
QByteArray queueOf(const QList<int> &which)
{
    // The entries are joined in the order given. For example, {1, 2} gives 42 lines, "Second" then
    // "Third", which is the file after "First" has been sent.
    QStringList lines;
    for (int e : which)
        lines += threeEntries()[e];
    return testSupport::crlfLines(lines);
}

// The names of the seven check boxes' states of the new-message window, in file order.
QList<bool> composeChecks()
{
    frmNewMessage *c = frmNewMessage::instance();
    return {c->chkTelephoned->isChecked(),       c->chkCameToSeeYou->isChecked(),
            c->chkWantsToSeeYou->isChecked(),    c->chkPleaseCall->isChecked(),
            c->chkReturnedYourCall->isChecked(), c->chkWillCallAgain->isChecked(),
            c->chkManualFax->isChecked()};
}

} // namespace

// The manager under test is shared through Form::single, so each test opens it afresh, and init
// and cleanup rebuild the temporary directory around it. The opened list collects every URL the
// program asks to open.
class tst_frmOpenFileView : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    QList<QUrl> opened;

    // A QVERIFY failure here returns only from this helper; the failure is still recorded against
    // the running test.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QVERIFY(testSupport::writeAll(path(relative), bytes));
    }
    static frmOpenFile *open()
    {
        // The manager is a single instance, so load() refills it from the current directory. The
        // fixed size gives the list, splitter and toolbar a known layout to measure against.
        frmOpenFile *m = Form::single<frmOpenFile>();
        m->load();
        m->resize(1000, 500);
        return m;
    }
    static void showFolder(frmOpenFile *m, int index)
    {
        // The click handler is run directly after the index change, so the list holds the chosen
        // folder when this returns. The indexes the tests use are 0 Received, 1 Sent, 2 Unsent
        // Messages, 3 Trash and 4 a user folder.
        m->cboType->setCurrentIndex(index);
        m->cboType_Click();
    }
    static QStringList subjectsShown(frmOpenFile *m)
    {
        QStringList out;
        // A row's text holds its columns separated by tabs, and the subject is the first. A row
        // "Lunch\tAnn\t..." gives "Lunch".
        for (int i = 0; i < m->lstMessages->count(); ++i)
            out.append(m->lstMessages->item(i)->text().section(u'\t', 0, 0));
        return out;
    }
    static QString viewText(frmOpenFile *m) { return m->txtMessage->toPlainText(); }
    // A user's click on a row (with Ctrl or Shift), settled.
    static void clickRow(frmOpenFile *m, int row, Qt::KeyboardModifiers keys = Qt::NoModifier,
                         Qt::MouseButton button = Qt::LeftButton)
    {
        // Each click a little further right, so that no two make a double click.
        static int clicks = 0;
        // The counter is static, so it carries on across tests. Clicks land at 10, 22, 34 and so
        // on pixels from the row's left edge, wrapping after twenty, so no two in a row fall on
        // the same spot.
        const QRect r = m->lstMessages->visualItemRect(m->lstMessages->item(row));
        const QPoint at(r.left() + 10 + (clicks++ % 20) * 12, r.center().y());
        QTest::mouseClick(m->lstMessages->viewport(), button, keys, at);
        QCoreApplication::processEvents();
    }
    static bool buttonEnabled(frmOpenFile *m, int k)
    {
        // A button counts as available only when its rest picture is enabled and its disabled
        // picture is hidden; both are checked because either alone could disagree with the other.
        const ButtonFamily f = familyForStyle(m->toolbarStyle);
        return m->restPicture(f, k)->isEnabled() && !m->disabledPicture(f, k)->isVisible();
    }
    // Open, Reply, Forward, Send Date and Time, buttons 2..4.
    static QString oneMessageCommands(frmOpenFile *m)
    {
        // The result has four letters for the menu items and three for buttons 2 to 4. "1110 111"
        // means everything except Send Date and Time is on.
        QString s;
        for (QAction *a : {m->mnuOpenMessage, m->mnuReplyTo, m->mnuForwardTo, m->mnuSendDateTime})
            s += a->isEnabled() ? u'1' : u'0';
        s += u' ';
        for (int k = 2; k <= 4; ++k)
            s += buttonEnabled(m, k) ? u'1' : u'0';
        return s;
    }
    // The twelve list commands and buttons 2..7.
    static QString listCommands(frmOpenFile *m)
    {
        // The result has twelve letters in the order listed, a space, then buttons 2 to 7. For
        // example, a Received row gives "110001111111 111111".
        QString s;
        for (QAction *a : {m->mnuOpenMessage, m->mnuPrint, m->mnuCut, m->mnuCopy, m->mnuPaste,
                           m->mnuDeleteMessage, m->mnuSelectAll, m->mnuFind, m->mnuReplyTo, m->mnuForwardTo,
                           m->mnuFileMessage->menuAction(), m->mnuCopyMessage->menuAction()})
            s += a->isEnabled() ? u'1' : u'0';
        s += u' ';
        for (int k = 2; k <= 7; ++k)
            s += buttonEnabled(m, k) ? u'1' : u'0';
        return s;
    }
    QList<QPointer<frmServerWindow>> messageWindows() const
    {
        // QPointer entries read as null once a window is deleted, so a test that holds the list
        // across closes never touches a freed window.
        QList<QPointer<frmServerWindow>> out;
        for (Form *f : Form::forms())
            if (auto *w = qobject_cast<frmServerWindow *>(f))
                out.append(w);
        return out;
    }

private slots:
    void init()
    {
        // The opener seam replaces opening a URL with noting it in opened, so Help and the logo
        // can be checked without launching anything.
        QVERIFY(setUpDirectory({.seams = [this](ProgramOptions &options) {
            options.openUrl = testSupport::notingOpener(&opened);
        }}));
        // The cascade offsets start at zero so the open tests can see them set by a real open and
        // left at zero when nothing opens.
        programState().cascade.h = 0;
        programState().cascade.w = 0;
        QVERIFY(YourDataLines().set(12, "AutoAdd").set(15, "pictures only").writeTo(dir->path()));
        write("employee.dat", testSupport::crlfLines({"Front Desk,10.0.0.5,X"}));
        // The list is emptied after setup, so only URLs opened by the test itself are counted.
        opened.clear();
    }
    void cleanup() { tearDownDirectory(); }

    // ---- Selection handling ----

    void selectionStates()
    {
        // The file names carry the date and time. "Newer" has the later date and is listed first,
        // so it is row 0 and is shown on open.
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("Older"));
        write("OldMessages/9_5_2026-10_30_15_AM-10.0.0.5.mes", stored("Newer"));
        frmOpenFile *m = open();
        QCOMPARE(m->windowTitle(), "Newer - Received - Messages - Dorvane(tm)");
        QVERIFY(viewText(m).startsWith("\n\tSubject: Newer \n\tFrom: \"Ann\" <10.0.0.1> \n"));
        // Send Date and Time stays off for a stored message; it applies only to queued ones.
        QCOMPARE(oneMessageCommands(m), "1110 111");

        // A second row with Ctrl: the view empties, the one-message commands go.
        clickRow(m, 1, Qt::ControlModifier);
        // With two rows selected the caption loses its subject and the view is emptied rather than
        // showing either message.
        QCOMPARE(m->lstMessages->selectedItems().size(), 2);
        QCOMPARE(m->windowTitle(), "Received - Messages - Dorvane(tm)");
        QCOMPARE(viewText(m), QString());
        QCOMPARE(oneMessageCommands(m), "0000 000");
        QVERIFY(m->mnuPrint->isEnabled() && m->mnuDeleteMessage->isEnabled());

        // Ctrl-click takes row 1 out again: row 1, which keeps the focus, is shown.
        clickRow(m, 1, Qt::ControlModifier);
        // The second Ctrl-click on row 1 deselects it but leaves the focus there, so the view
        // shows row 1 even though only row 0 is selected.
        QCOMPARE(m->windowTitle(), "Older - Received - Messages - Dorvane(tm)");
        QVERIFY(viewText(m).contains("Subject: Older"));
        QCOMPARE(oneMessageCommands(m), "1110 111");

        // Ctrl-click on row 0 (selected alone) with the focus: nothing changes.
        clickRow(m, 0);
        const QString before = viewText(m);
        // The Ctrl-click deselects row 0. Since no other row gets the focus or the selection, the
        // view and caption keep the message already shown.
        clickRow(m, 0, Qt::ControlModifier);
        QVERIFY(!m->lstMessages->item(0)->isSelected());
        QCOMPARE(viewText(m), before);
        QCOMPARE(m->windowTitle(), "Newer - Received - Messages - Dorvane(tm)");

        // The keyboard moves the selection and the view follows the new row.
        m->lstMessages->setFocus();
        // The plain click first gives row 0 the focus, so Key_Down moves to row 1.
        clickRow(m, 0);
        QTest::keyClick(m->lstMessages, Qt::Key_Down);
        QCoreApplication::processEvents();
        QVERIFY(viewText(m).contains("Subject: Older"));
    }

    // A stored file gone since the listing: caption and commands follow the row, the view is
    // emptied (never the message shown before).
    void storedFileGone()
    {
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("Older"));
        write("OldMessages/9_5_2026-10_30_15_AM-10.0.0.5.mes", stored("Newer"));
        frmOpenFile *m = open();
        // The file is removed after the listing, so row 1 still exists but its file is gone.
        QVERIFY(QFile::remove(path("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes")));
        clickRow(m, 1);
        // Caption and commands come from the row, while the view comes from the file, which is why
        // the caption still names "Older".
        QCOMPARE(m->windowTitle(), "Older - Received - Messages - Dorvane(tm)");
        QCOMPARE(viewText(m), QString());
        QCOMPARE(oneMessageCommands(m), "1110 111");
    }

    // A queue row shows its own entry, found again by its lines after the scheduler took an
    // entry out; an entry that is gone empties the view. fMessage.dat is only read.
    void queueRowFoundByItsLines()
    {
        write("fMessage.dat", queueOf({0, 1, 2}));
        frmOpenFile *m = open();
        // Index 2 is the queue. It lists "Third" first because the list runs newest first.
        showFolder(m, 2);
        QCOMPARE(subjectsShown(m), (QStringList{"Third", "Second", "First"}));
        QCOMPARE(m->windowTitle(), "Third - Unsent Messages - Messages - Dorvane(tm)");
        QVERIFY(viewText(m).startsWith(
            "\n\tSubject: Third \n\tTo: \"\" <,10.0.0.9> \n\tDate: 9/8/2026,9:05:00 AM \n"));
        // Only Send Date and Time is on for a queued row; Open, Reply, Forward and buttons 2 to 4
        // are off.
        QCOMPARE(oneMessageCommands(m), "0001 000");

        // The first entry is sent: the later entries move up by one.
        const QByteArray rest = queueOf({1, 2});
        write("fMessage.dat", rest);
        clickRow(m, 1);
        QVERIFY(viewText(m).contains("Subject: Second"));
        clickRow(m, 0);
        QVERIFY(viewText(m).contains("Subject: Third"));
        // Row 2 still lists "First", but its lines are no longer in the file, so the caption
        // follows the row and the view stays empty.
        clickRow(m, 2);
        QCOMPARE(m->windowTitle(), "First - Unsent Messages - Messages - Dorvane(tm)");
        QCOMPARE(viewText(m), QString());
        // Comparing the bytes with what was written shows that showing the rows never rewrote the
        // queue file.
        QCOMPARE(testSupport::readAll(path("fMessage.dat")), rest);
    }

    // The list laid out again after the queue got shorter: the remembered row is clamped to the
    // list, and the row shown there is its own entry.
    void rememberedRowClampedToTheList()
    {
        write("fMessage.dat", queueOf({0, 1, 2}));
        frmOpenFile *m = open();
        showFolder(m, 2);
        // This remembers row 2 ("First"). The queue is then cut to "Third" alone.
        clickRow(m, 2);
        QCOMPARE(m->windowTitle(), "First - Unsent Messages - Messages - Dorvane(tm)");
        write("fMessage.dat", queueOf({2}));
        // The resize lays the list out again from the shorter file. The remembered row 2 falls
        // outside one row, so it is clamped to row 0, which shows "Third".
        m->resize(900, 450);
        QCoreApplication::processEvents();
        QCOMPARE(m->lstMessages->count(), 1);
        QCOMPARE(m->lstMessages->currentRow(), 0);
        QVERIFY(m->lstMessages->item(0)->isSelected());
        QVERIFY(viewText(m).contains("Subject: Third"));
    }

    // "Send Date and Time" hands the send-time dialog the entry of the focus row, found by its
    // lines where it stands now (its number counts in file order, not in list order).
    void sendDateAndTime_data()
    {
        // Each row holds the entries still in the file, as indexes into threeEntries.
        QTest::addColumn<QList<int>>("queuedNow"); // entries 0..2 as listed, still in the file
        QTest::addColumn<int>("row");
        // This is the entry's index in the file as it stands now. For example, after "First" is
        // sent, row 0 ("Third") is entry 1.
        QTest::addColumn<int>("entryNumber"); // -1: no dialog
        QTest::newRow("row 0 is entry 2") << QList<int>{0, 1, 2} << 0 << 2;
        QTest::newRow("row 2 is entry 0") << QList<int>{0, 1, 2} << 2 << 0;
        QTest::newRow("first entry sent since") << QList<int>{1, 2} << 0 << 1;
        // Row 0 lists "Third", but the file keeps only "First" and "Second", so no lines match and
        // no dialog opens.
        QTest::newRow("its entry sent since") << QList<int>{0, 1} << 0 << -1;
    }
    void sendDateAndTime()
    {
        QFETCH(QList<int>, queuedNow);
        QFETCH(int, row);
        QFETCH(int, entryNumber);
        const QList<QStringList> &entries = threeEntries();
        write("fMessage.dat", queueOf({0, 1, 2}));
        frmOpenFile *m = open();
        showFolder(m, 2);
        // The file is rewritten after the list was filled, so the dialog must find the entry by
        // its lines and not by its old position.
        write("fMessage.dat", queueOf(queuedNow));
        clickRow(m, row);
        QVERIFY(m->mnuSendDateTime->isEnabled());
        m->mnuSendDateTime->trigger();
        frmSendTime *dialog = Form::existingSingle<frmSendTime>();
        if (entryNumber < 0) {
            QVERIFY(!dialog || !dialog->isVisible());
            return;
        }
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->txtChangeDateTime, "change");
        QCOMPARE(dialog->txtToAddress, QString::number(entryNumber));
        // The list reverses file order: row 0 is entry 2 and row 2 is entry 0.
        const QStringList &listed = entries[2 - row];
        // Of the 21 lines, mid(2, 18) drops the start marker, the schedule and the end marker. It
        // keeps the recipients through the text, which are what the dialog is handed.
        QCOMPARE(dialog->changeEntryLines, listed.mid(2, listed.size() - 3));
    }

    // A right click pops the Message menu up at the pointer and selects nothing; on an empty
    // list nothing pops up.
    void messageMenuOnRightClick()
    {
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes", stored("Older"));
        write("OldMessages/9_5_2026-10_30_15_AM-10.0.0.5.mes", stored("Newer"));
        frmOpenFile *m = open();
        QWidget *popped = nullptr;
        auto watchPopup = [&popped] {
            // The menu runs its own loop until it closes, so the check is queued in a timer. The
            // timer records the popup and closes it, which lets the click return.
            QTimer::singleShot(50, [&popped] {
                popped = QApplication::activePopupWidget();
                if (popped)
                    popped->close();
            });
        };
        watchPopup();
        clickRow(m, 1, Qt::NoModifier, Qt::RightButton);
        QCOMPARE(popped, m->mnuMessage);
        // The right click left the focus on row 0 and did not select row 1, so the menu acts on
        // the existing selection.
        QCOMPARE(m->lstMessages->currentRow(), 0);
        QVERIFY(!m->lstMessages->item(1)->isSelected());

        showFolder(m, 3); // Trash, empty
        popped = nullptr;
        watchPopup();
        // The Trash is empty, so the click lands on the blank viewport. The wait gives the 50 ms
        // timer time to fire and find no popup.
        QTest::mouseClick(m->lstMessages->viewport(), Qt::RightButton, {}, QPoint(20, 5));
        QTest::qWait(100);
        QCOMPARE(popped, nullptr);
    }

    // ---- Opening ----

    void openCascadesWithoutTouchingTheBook()
    {
        // The third flag and the padded " 1 " are set; ticked below shows the padded one counts as
        // set.
        QStringList flags{"0", "0", "1", "0", "0", "0", " 1 "}; // wants to see you, manual fax
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Lunch", {"Hello", "World"}, flags));
        write("OldMessages/9_3_2026-10_30_15_AM-10.0.0.1.mes", stored("Other"));
        const QByteArray book = testSupport::readAll(path("employee.dat"));
        frmOpenFile *m = open();
        const double sh = legacy::screenHeightTwips(), sw = legacy::screenWidthTwips();
        // Screens at least 12000 twips wide place the first window at 0.3 of the height and 0.56
        // of the width; narrower ones use 0.14 and 0.445.
        const bool wide = sw >= 12000;
        const double top0 = sh * (wide ? 0.3 : 0.14), left0 = sw * (wide ? 0.56 : 0.445);
        for (int i = 0; i < 5; ++i) {
            m->mnuOpenMessage->trigger();
            const QList<QPointer<frmServerWindow>> windows = messageWindows();
            QCOMPARE(windows.size(), i + 1);
            frmServerWindow *w = windows.last();
            QVERIFY(w->isVisible());
            // The offsets wrap after four windows: window 3 is 900 down and 390 across, and window
            // 4 starts again at the first position.
            QCOMPARE(w->t, top0 + 300 * (i % 4));
            QCOMPARE(w->l, left0 + 130 * (i % 4));
            QVERIFY(w->openMessage);
            // A window opened from the manager has no output file and no forced reply, unlike one
            // raised for a newly received message.
            QVERIFY(w->outfile.isEmpty());
            QVERIFY(!w->mustReply.isSet());
            QVERIFY(w->mustReply.text().isEmpty());
        }
        QTRY_VERIFY(messageWindows().first()->isActivatedOnce());
        // The cascade steps are stored in program state once the first window has opened.
        QCOMPARE(programState().cascade.h, 300.0);
        QCOMPARE(programState().cascade.w, 130.0);

        frmServerWindow *w = messageWindows().first();
        QVERIFY(w->windowTitle().startsWith("From: Ann - 10:30:15 AM"));
        QCOMPARE(w->fromName, "Ann");
        QCOMPARE(w->fromAddress, "10.0.0.1");
        const Message shown = w->message();
        QCOMPARE(shown.txtMessage, "Hello\nWorld\n");
        QCOMPARE(shown.txtSubject, "Lunch");
        QCOMPARE(shown.txtPhoneNum, "555-1212");
        const QList<bool> ticked{false, false, true, false, false, false, true};
        for (int i = 0; i < checkCount; ++i) {
            QCOMPARE(shown.checks[size_t(i)].isSet(), ticked[i]);
            QCOMPARE(w->checkedPictures()[size_t(i)]->isEnabled(), ticked[i]);
        }
        // Opening messages must leave the address book byte for byte as it was.
        QCOMPARE(testSupport::readAll(path("employee.dat")), book);
    }

    void openNothing_data()
    {
        // An empty value means the file is removed; otherwise it replaces the stored file in
        // Received. In the queue row it is not used, since folder 2 lists the queue file instead.
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::addColumn<int>("folder");
        QStringList twenty{"Ann", "10.0.0.1"};
        // These are the twenty header lines with no text after them, one line short of a readable
        // message.
        twenty << QStringList(18, "");
        QTest::newRow("file gone") << QByteArray() << 0;
        QTest::newRow("ends before its text") << testSupport::crlfLines(twenty) << 0;
        QTest::newRow("Unsent Messages") << QByteArray("x") << 2;
    }
    void openNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, folder);
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Lunch"));
        write("fMessage.dat",
              testSupport::crlfLines(queueEntryLines("9/4/2026,9:05:00 AM", ",10.0.0.5", "Q")));
        frmOpenFile *m = open();
        showFolder(m, folder);
        if (content.isEmpty())
            QVERIFY(QFile::remove(path("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes")));
        else if (folder == 0)
            write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", content);
        // Both handlers are called directly. Neither may open a window, change the cascade or
        // leave a busy cursor behind.
        m->mnuOpenMessage_Click();
        m->mnuForwardTo_Click();
        QVERIFY(messageWindows().isEmpty());
        QVERIFY(!frmNewMessage::instance()->isVisible());
        QCOMPARE(programState().cascade.h, 0.0);
        QCOMPARE(m->cursor().shape(), Qt::ArrowCursor);
    }

    // ---- Splitter and read-only view ----

    void splitter()
    {
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Lunch"));
        frmOpenFile *m = open();
        m->resize(700, 500);
        // The layout's target height: the message view must always end exactly there.
        const int H = m->ScaleHeight();
        auto drag = [m](int pressY, int moveY, Qt::MouseButton button = Qt::LeftButton) {
            QTest::mousePress(m->dragBar, button, {}, QPoint(100, pressY));
            // The move is sent directly with the button held, so the drag bar sees a drag without
            // any real pointer movement.
            QMouseEvent move(QEvent::MouseMove, QPointF(100, moveY),
                             m->dragBar->mapToGlobal(QPointF(100, moveY)), Qt::NoButton, button, {});
            QCoreApplication::sendEvent(m->dragBar, &move);
            QTest::mouseRelease(m->dragBar, button, {}, QPoint(100, moveY));
        };
        auto layoutHolds = [m, H] {
            // The bar sits one pixel under the list, and the view starts 12 below the bar's top
            // and fills down to H.
            return m->dragBar->y() == m->lstMessages->y() + m->lstMessages->height() + 1 &&
                   m->txtMessage->y() == m->dragBar->y() + 12 &&
                   m->txtMessage->y() + m->txtMessage->height() == H;
        };
        const int start = m->lstMessages->height();
        // 69 is also the lower bound, as the drag far upward shows.
        QCOMPARE(start, 69);
        drag(0, 10);
        QCOMPARE(m->lstMessages->height(), start + 10);
        QVERIFY(layoutHolds());
        drag(5, 6); // pressed 5 below the top edge, moved 1 down: the edge follows the pointer
        // The bar's top jumps to the pointer: after the first drag the height was 69 + 10, and a
        // move to y 6 adds 6, giving 85.
        QCOMPARE(m->lstMessages->height(), start + 16);
        QVERIFY(layoutHolds());
        drag(0, -1000);
        QCOMPARE(m->lstMessages->height(), 69);
        drag(0, 1000);
        // The upper bound is 65% of H, computed in float and truncated toward zero.
        QCOMPARE(m->lstMessages->height(), int(0.65f * float(H)));
        QVERIFY(layoutHolds());
        const int before = m->lstMessages->height();
        // The right button never starts a drag, so the height stays and dragging stays false.
        drag(0, -50, Qt::RightButton);
        QCOMPARE(m->lstMessages->height(), before);
        QVERIFY(!m->dragging);
        QCOMPARE(m->dragBar->toolTip(), "Click and Drag");
        QCOMPARE(m->dragBar->cursor().hotSpot(), QPoint(15, 14));
    }

    void viewIsReadOnly()
    {
        QStringList text;
        // Sixty lines make the view scroll, so Down and PageDown have somewhere to move.
        for (int i = 0; i < 60; ++i)
            text << QStringLiteral("Line %1").arg(i);
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Lunch", text));
        frmOpenFile *m = open();
        QSignalSpy deletes(m->mnuDeleteMessage, &QAction::triggered);
        const QString shown = viewText(m);
        QTextEdit *view = m->txtMessage;
        view->setFocus();
        QTextCursor c = view->textCursor();
        c.setPosition(40);
        view->setTextCursor(c);
        QApplication::clipboard()->setText("pasted");
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(view, Qt::Key_Backspace);
        QTest::keyClicks(view, "typed x");
        QTest::keyClick(view, Qt::Key_Return);
        // Delete, Backspace, typing, Return and paste must all leave the text unchanged. Delete in
        // the view must also not reach the Delete Message command.
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(viewText(m), shown);
        QCOMPARE(deletes.count(), 0);
        // Text dropped on the view does not go in.
        QMimeData dropped;
        dropped.setText("dropped");
        const QPointF where(20, 20);
        QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &enter);
        // The drag events are sent straight to the viewport, so no real drag is needed to try a
        // drop.
        QDropEvent drop(where, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &drop);
        QCOMPARE(viewText(m), shown);
        // Moving and selecting still work: the cursor advances and Shift+Up makes a selection.
        const int at = view->textCursor().position();
        QTest::keyClick(view, Qt::Key_Down);
        QVERIFY(view->textCursor().position() > at);
        const int down = view->textCursor().position();
        QTest::keyClick(view, Qt::Key_PageDown);
        QVERIFY(view->textCursor().position() > down);
        QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
        QVERIFY(view->textCursor().hasSelection());
        QCOMPARE(viewText(m), shown);
    }

    // ---- Sorting ----

    void sortCommands_data()
    {
        // The commands are run in turn from the initial state.
        QTest::addColumn<QStringList>("commands"); // handlers run in turn from the start state
        QTest::addColumn<QStringList>("subjects");
        // One letter per menu tick, in the order Subject, Name, Address, Date, Ascending,
        // Descending.
        QTest::addColumn<QString>("ticks"); // subject name address date ascending descending
        // The initial state is by date, newest first. By date descending the order is "beta", then
        // "Alpha", then "Carol".
        QTest::newRow("start") << QStringList{} << QStringList{"beta", "Alpha", "Carol"} << "000110";
        QTest::newRow("date header reverses")
            << QStringList{"cmdDateTime"} << QStringList{"Carol", "Alpha", "beta"} << "000101";
        QTest::newRow("date header twice")
            << QStringList{"cmdDateTime", "cmdDateTime"} << QStringList{"beta", "Alpha", "Carol"} << "000110";
        // Compared ignoring case, "beta" falls between "Alpha" and "Carol".
        QTest::newRow("subject header keeps the direction, ignores case")
            << QStringList{"cmdSubject"} << QStringList{"Alpha", "beta", "Carol"} << "100010";
        QTest::newRow("subject header twice")
            << QStringList{"cmdSubject", "cmdSubject"} << QStringList{"Carol", "beta", "Alpha"} << "100001";
        QTest::newRow("name header after descending keeps it")
            << QStringList{"mnuSortDescending", "cmdSenderName"} << QStringList{"Alpha", "Carol", "beta"}
            << "010001";
        // The names come from the book: "Alpha" is Zed, "beta" is Amy and "Carol" is Max.
        // Ascending order by name is therefore Amy, Max, Zed.
        QTest::newRow("by Name twice does not reverse")
            << QStringList{"mnuSortName", "mnuSortName"} << QStringList{"beta", "Carol", "Alpha"} << "010010";
        QTest::newRow("by Address") << QStringList{"mnuSortAddress"} << QStringList{"Alpha", "beta", "Carol"}
                                    << "001010";
        QTest::newRow("address header then by Subject descending")
            << QStringList{"cmdSenderAddress", "mnuSortSubject", "mnuSortDescending"}
            << QStringList{"Carol", "beta", "Alpha"} << "100001";
        QTest::newRow("Ascending again") << QStringList{"mnuSortAscending", "mnuSortDate"}
                                         << QStringList{"beta", "Alpha", "Carol"} << "000110";
    }
    void sortCommands()
    {
        QFETCH(QStringList, commands);
        QFETCH(QStringList, subjects);
        QFETCH(QString, ticks);
        // The messages carry no names, so the sender names are taken from the book by address.
        write("employee.dat", testSupport::crlfLines({"Zed,10.0.0.1,X", "Amy,10.0.0.2,X", "Max,10.0.0.3,X"}));
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes",
              stored("Alpha", {"x"}, QStringList(7, "0"), "", "10.0.0.1"));
        write("OldMessages/9_5_2026-10_30_15_AM-10.0.0.2.mes",
              stored("beta", {"x"}, QStringList(7, "0"), "", "10.0.0.2"));
        write("OldMessages/9_3_2026-10_30_15_AM-10.0.0.3.mes",
              stored("Carol", {"x"}, QStringList(7, "0"), "", "10.0.0.3"));
        frmOpenFile *m = open();
        const QHash<QString, QObject *> controls{
            {"cmdDateTime", m->cmdDateTime},           {"cmdSubject", m->cmdSubject},
            {"cmdSenderName", m->cmdSenderName},       {"cmdSenderAddress", m->cmdSenderAddress},
            {"mnuSortSubject", m->mnuSortSubject},     {"mnuSortName", m->mnuSortName},
            {"mnuSortAddress", m->mnuSortAddress},     {"mnuSortDate", m->mnuSortDate},
            {"mnuSortAscending", m->mnuSortAscending}, {"mnuSortDescending", m->mnuSortDescending}};
        for (const QString &command : commands) {
            // Each command first has row 2 selected, so the checks below show that the sort
            // brought the selection back to a single row 0.
            clickRow(m, 2); // a selection elsewhere, which every sort drops
            QObject *control = controls.value(command);
            // Headers are push buttons clicked with the mouse; menu items are triggered.
            if (auto *button = qobject_cast<QPushButton *>(control))
                QTest::mouseClick(button, Qt::LeftButton);
            else
                qobject_cast<QAction *>(control)->trigger();
            QCOMPARE(m->lstMessages->currentRow(), 0);
            QCOMPARE(m->lstMessages->selectedItems().size(), 1);
            QVERIFY(m->lstMessages->item(0)->isSelected());
            QVERIFY(viewText(m).contains("Subject: " + subjectsShown(m).first()));
        }
        QCOMPARE(subjectsShown(m), subjects);
        QString shown;
        for (QAction *a : {m->mnuSortSubject, m->mnuSortName, m->mnuSortAddress, m->mnuSortDate,
                           m->mnuSortAscending, m->mnuSortDescending})
            shown += a->isChecked() ? u'1' : u'0';
        QCOMPARE(shown, ticks);
    }

    // The states a sort leaves, by folder; the queue file is only read.
    void sortStates_data()
    {
        QTest::addColumn<int>("folder");
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<QString>("commands"); // listCommands()
        // Cut, Copy and Paste are never shown, and a hidden item is never available.
        QTest::newRow("Received") << 0 << true << "110001111111 111111";
        // A queue row keeps only Print, Delete, Select All and Find, and buttons 5 and 7.
        QTest::newRow("Unsent Messages") << 2 << true << "010001110000 000101";
        QTest::newRow("empty Unsent Messages") << 2 << false << "000000000000 000000";
        QTest::newRow("empty Trash") << 3 << false << "000000000000 000000";
    }
    void sortStates()
    {
        QFETCH(int, folder);
        QFETCH(bool, withRows);
        QFETCH(QString, commands);
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Lunch"));
        const QByteArray queue =
            testSupport::crlfLines(queueEntryLines("9/4/2026,9:05:00 AM", ",10.0.0.5", "b") +
                                   queueEntryLines("9/6/2026,9:05:00 AM", ",10.0.0.7", "A"));
        if (withRows)
            write("fMessage.dat", queue);
        frmOpenFile *m = open();
        showFolder(m, folder);
        m->cmdSubject_Click();
        QCOMPARE(listCommands(m), commands);
        if (withRows && folder == 2) {
            // Sorted by subject, "A" comes before "b" because case is ignored.
            QCOMPARE(subjectsShown(m), (QStringList{"A", "b"}));
            QVERIFY(m->mnuSendDateTime->isEnabled());
            QCOMPARE(testSupport::readAll(path("fMessage.dat")), queue);
        }
        if (!withRows) {
            QCOMPARE(viewText(m), QString());
            // With no rows the caption is just the folder's name and the fixed suffix.
            QCOMPARE(m->windowTitle(), m->cboType->currentText() + " - Messages - Dorvane(tm)");
        }
    }

    // ---- Select All ----

    void selectAll()
    {
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Lunch"));
        frmOpenFile *m = open();
        const QString one = viewText(m);
        // With a single row, Select All keeps that message in the view and keeps the one-message
        // commands on.
        m->mnuSelectAll->trigger();
        QVERIFY(m->lstMessages->item(0)->isSelected());
        QCOMPARE(viewText(m), one);
        QCOMPARE(oneMessageCommands(m), "1110 111");

        write("OldMessages/9_5_2026-10_30_15_AM-10.0.0.1.mes", stored("Dinner"));
        write("OldMessages/9_6_2026-10_30_15_AM-10.0.0.1.mes", stored("Tea"));
        // Sorting relists the folder, which picks up the two files written after the first
        // listing.
        m->mnuSortDate_Click();
        // The window must be active for the Ctrl+A shortcut to reach Select All.
        QApplication::setActiveWindow(m);
        QTest::keyClick(m->lstMessages, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(m->lstMessages->selectedItems().size(), 3);
        QCOMPARE(viewText(m), QString());
        QCOMPARE(oneMessageCommands(m), "0000 000");
    }

    // ---- Hand-offs ----

    void forward_data()
    {
        QTest::addColumn<int>("folder");
        QTest::addColumn<QString>("subject");
        // The seven flag lines. Empty and padded values are both used here, and the checks list
        // gives what each should turn into.
        QTest::addColumn<QStringList>("flags"); // lines 14..20
        QTest::addColumn<QString>("fwdSubject");
        QTest::addColumn<QList<bool>>("checks");
        QTest::newRow("line 16") << 0 << "Lunch" << QStringList{"0", "0", "1", "0", "0", "0", "0"}
                                 << "Fwd: Lunch"
                                 << QList<bool>{false, false, true, false, false, false, false};
        // Flag 5 is " 1 " and flag 7 is "1", so both are ticked. The subject gets "Fwd: " added
        // even though it already starts with it.
        QTest::newRow("line 18, blanks")
            << 0 << "Fwd: x" << QStringList{" 0 ", "", " 0 ", "0", " 1 ", "0", "1"} << "Fwd: Fwd: x"
            << QList<bool>{false, false, false, false, true, false, true};
        QTest::newRow("Sent, empty subject")
            << 1 << "" << QStringList(7, "") << "Fwd: " << QList<bool>(7, false);
        QTest::newRow("user folder") << 4 << "Q" << QStringList(7, "1") << "Fwd: Q" << QList<bool>(7, true);
    }
    void forward()
    {
        QFETCH(int, folder);
        QFETCH(QString, subject);
        QFETCH(QStringList, flags);
        QFETCH(QString, fwdSubject);
        QFETCH(QList<bool>, checks);
        // Indexes 2 and 3, the queue and the Trash, are not used here, so their entries are empty.
        const QStringList folders{"OldMessages/", "OldMessages/Sent/", "", "", "OldMessages/Clients/"};
        // The same name in Received with other contents: the folder's own file is the one read.
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Wrong folder"));
        // The file name matches the one in Received, so a pass proves the shown folder's own copy
        // is the one read.
        write(folders[folder] + "9_4_2026-10_30_15_AM-10.0.0.1.mes",
              stored(subject, {"one", "two", "three"}, flags, "Ann, Bo"));
        frmOpenFile *m = open();
        m->activateWindow();
        showFolder(m, folder);
        // Index 4 is the user folder "Clients", made by writing a file into it.
        QCOMPARE(m->cboType->currentText(), QStringList({"Received", "Sent", "", "", "Clients"})[folder]);
        m->mnuForwardTo->trigger();
        frmNewMessage *c = frmNewMessage::instance();
        // The forward window shows the caller fields, the flags and the text copied from the
        // stored message.
        QVERIFY(c->isVisible());
        QCOMPARE(c->windowTitle(), "Forward message from: Ann, Bo");
        QCOMPARE(c->txtSubject->text(), fwdSubject);
        QCOMPARE((QStringList{c->txtName->text(), c->txtCompany->text(), c->txtAccountNum->text(),
                              c->txtPhoneNum->text(), c->txtExt->text(), c->txtFaxNum->text()}),
                 (QStringList{"Carl", "Acme", "A-17", "555-1212", "42", "555-9999"}));
        QCOMPARE(composeChecks(), checks);
        QCOMPARE(c->txtMessage->toPlainText(), "one\ntwo\nthree\n");
    }

    void reply_data()
    {
        QTest::addColumn<int>("folder");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("reSubject");
        QTest::newRow("Received") << 0 << "Lunch"
                                  << "Re: Lunch";
        QTest::newRow("prefix added blindly") << 0 << "Re: Lunch"
                                              << "Re: Re: Lunch";
        QTest::newRow("empty subject") << 0 << ""
                                       << "Re: ";
        QTest::newRow("Sent copy, several addresses") << 1 << "Lunch"
                                                      << "Re: Lunch";
        QTest::newRow("user folder") << 4 << "Lunch"
                                     << "Re: Lunch";
    }
    void reply()
    {
        QFETCH(int, folder);
        QFETCH(QString, subject);
        QFETCH(QString, reSubject);
        // Indexes 2 and 3 are not used here, so their entries are empty.
        const QStringList folders{"OldMessages/", "OldMessages/Sent/", "", "", "OldMessages/Clients/"};
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Wrong folder"));
        // Seven lines are all Reply needs.
        write(folders[folder] + "9_4_2026-10_30_15_AM-10.0.0.1.mes",
              testSupport::crlfLines(
                  {"Ann,Bo", "10.0.0.1,10.0.0.2", "9/4/2026", "10:30:15 AM", "0", "0", subject}));
        // Two more rows, so that one is selected besides the focus row.
        write(folders[folder] + "9_5_2026-10_30_15_AM-10.0.0.1.mes", stored("Other"));
        // The file with the earliest date is listed last, so it is row 2.
        write(folders[folder] + "9_6_2026-10_30_15_AM-10.0.0.1.mes", stored("Third"));
        frmOpenFile *m = open();
        m->activateWindow();
        showFolder(m, folder);
        // An empty subject is listed as "(no subject)" but is replied to as an empty string.
        QCOMPARE(subjectsShown(m).last(), subject.isEmpty() ? "(no subject)" : subject);
        clickRow(m, 0);
        // Row 0 stays selected, and row 2 gets the focus and the selection. Reply takes the focus
        // row's file.
        clickRow(m, 2, Qt::ControlModifier); // row 0 stays selected; the focus row is the one
        m->mnuReplyTo_Click();
        frmReply *r = frmReply::instance();
        QVERIFY(r->isVisible());
        QCOMPARE(r->windowTitle(), "Reply To: Ann,Bo");
        // The names and addresses are passed on unsplit, commas included.
        QCOMPARE(r->toAddress, "10.0.0.1,10.0.0.2");
        QCOMPARE(r->toName, "Ann,Bo");
        QCOMPARE(r->txtSubject->text(), reSubject);
    }

    void replyToAShortFileDoesNothing()
    {
        // Six lines stop just before the subject, which Reply needs, so no reply window opens.
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes",
              testSupport::crlfLines({"Ann", "10.0.0.1", "9/4/2026", "10:30:15 AM", "0", "0"}));
        frmOpenFile *m = open();
        m->mnuReplyTo_Click();
        QVERIFY(!frmReply::instance()->isVisible());
    }

    void windowCommands()
    {
        write("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes", stored("Lunch"));
        frmOpenFile *m = open();
        m->mnuNewMessage->trigger();
        QVERIFY(frmNewMessage::instance()->isVisible());
        m->mnuAboutDorvane->trigger();
        QVERIFY(Form::existingSingle<frmAbout>() && Form::existingSingle<frmAbout>()->isVisible());

        // Help opens this local file by its URL, so the file must exist first.
        write("Dorvane.hlp", "help");
        m->mnuDorvaneHelp->trigger();
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(path("Dorvane.hlp"))});
        opened.clear();
        m->brannockLogo_Click();
        // Both logo sizes open the same maker page.
        m->brannockLogoBig_Click();
        QCOMPARE(opened, (QList<QUrl>{QUrl(webPages::makerPage), QUrl(webPages::makerPage)}));

        QPointer<frmOpenFile> manager(m);
        // The file is removed first, so finding it afterwards proves Close wrote it.
        QFile::remove(path("position.dat"));
        m->mnuClose->trigger();
        // Flushing deferred deletes lets a manager scheduled with deleteLater actually go, so the
        // QPointer check can see it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!manager || !manager->isLoaded());
        // The rewritten file must hold six CRLF-ended lines.
        QTRY_COMPARE(testSupport::readAll(path("position.dat")).count("\r\n"), 6);
    }
};

// QTEST_MAIN supplies main: it creates the application object and runs every private slot of the
// class as a test.
QTEST_MAIN(tst_frmOpenFileView)
#include "tst_frmOpenFileView.moc"
