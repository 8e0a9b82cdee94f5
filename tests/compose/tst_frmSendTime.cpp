// The send-time dialog: the calendar for fixed dates, the time fields at loading, the boxes'
// key filters and rules, the spinner, OK in both modes (the exact lines it appends, what it
// refuses with fMessage.dat left byte for byte, the group prefix, changing a send time in a
// queue that moved), the callers' hand-offs, and the keys.
#include "app/frmServer.h"
#include "common/queueSamples.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "compose/frmSendTime.h"
#include "platform/ProgramContext.h"
#include "platform/UpDown.h"
#include "platform/dates.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "store/ProgramState.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <memory>

using testSupport::crlfLines;
using testSupport::queueEntryLines;

namespace
{

// Eve is in every group, Bob in none.
const QStringList book{"Ann,10.0.0.1,0", "Bob,10.0.0.12,X", "Cid,10.0.0.3,01", "Dee,10.0.0.4,1",
                       "Eve,10.0.0.5,0123456789"};
// Ten lines for groups.dat, one for each digit 0 to 9 on Eve's line. Only the first two have
// names; the other eight are empty.
const QStringList groups{"Sales", "Support", "", "", "", "", "", "", "", ""};

// Friday 4 September 2026, 10:30:15.
const QDateTime friday(QDate(2026, 9, 4), QTime(10, 30, 15));

// Reads the colour that the widget's palette holds for the role. The calendar and AM/PM checks use
// it to tell a highlighted cell or field from a plain one.
QColor colourOf(QWidget *w, QPalette::ColorRole role)
{
    return w->palette().color(role);
}

// Five queued entries with the subjects E0 .. E4.
QStringList fiveEntries(const QList<int> &which = {0, 1, 2, 3, 4})
{
    // The chosen indexes are appended in order, so the queue file keeps the list's order. For
    // example, {1, 2, 3, 4} gives a queue with E1 first and no E0.
    QStringList lines;
    for (int n : which)
        lines << queueEntryLines(QStringLiteral("9/10/2026,8:00:00 AM"), QStringLiteral(",10.0.0.5"),
                                 QStringLiteral("E%1").arg(n));
    return lines;
}

// The lines of entry En from its recipient line to its last text line.
QStringList entryLinesOf(int n)
{
    const QStringList lines = queueEntryLines(QStringLiteral("9/10/2026,8:00:00 AM"),
                                              QStringLiteral(",10.0.0.5"), QStringLiteral("E%1").arg(n));
    // Drops the two leading lines (begin tag and schedule line) and the final end tag. A 22-line
    // entry yields 19 lines. Because the schedule line is left out, the lines still match after
    // that line is changed.
    return lines.mid(2, lines.size() - 3);
}

} // namespace

// Every test shares one temporary main directory and one fixed clock. init resets both the clock
// and the queue before each test. cleanup unloads every form except the server window, so each
// test starts without a dialog or drafts left over.
class tst_frmSendTime : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The program reads the time through this clock. Tests set clock.at before the dialog loads,
    // which fixes the calendar and the time fields, and may change it again just before OK.
    testSupport::FixedClock clock;
    // Built in initTestCase from options that point at dir and the clock. It is reset only after
    // the server window has been deleted.
    std::unique_ptr<ProgramContext> context;

    QString queuePath() const { return dir.filePath("fMessage.dat"); }
    // Raw bytes of the queue, so refusals can be checked as leaving fMessage.dat byte for byte.
    QByteArray queue() const { return testSupport::readAll(queuePath()); }
    // The send queue's timer. A successful OK leaves it running at 5000 ms. A refused OK leaves it
    // stopped.
    QTimer *sendTimer() const { return &programState().sendQueue.timer(); }

    // A shown new-message window with these colleagues and groups chosen and its fields filled.
    frmNewMessage *draft(const QList<int> &colleagues, const QList<int> &chosenGroups = {},
                         const QString &text = QStringLiteral("Line one\nLine two"))
    {
        auto *w = new frmNewMessage;
        w->show();
        for (int r : colleagues)
            w->lstEmployees->item(r)->setSelected(true);
        for (int r : chosenGroups)
            w->lstGroups->item(r)->setSelected(true);
        // These checkbox and field values reappear, in order, as the payload lines of the entry
        // that appendsOneEntry expects.
        w->chkMustReply->setChecked(true);
        w->txtSubject->setText("Lunch");
        w->txtName->setText("Carl");
        w->txtCompany->setText("Acme");
        w->txtAccountNum->setText("A-17");
        w->txtPhoneNum->setText("555-1234");
        w->txtExt->setText("12");
        w->txtFaxNum->setText("555-9999");
        w->chkTelephoned->setChecked(true);
        w->chkManualFax->setChecked(true);
        // A newline in the text becomes a separate line of the entry. "Line one\nLine two" gives
        // two text lines.
        w->txtMessage->setPlainText(text);
        return w;
    }
    // The dialog, shown by the Send Later of w.
    static frmSendTime *sendLaterOf(frmNewMessage *w)
    {
        // sendLater shows the dialog and binds it to w and to w's recipient addresses;
        // sendLaterHandOff checks both.
        frmSendTime *dialog = frmSendTime::instance();
        dialog->sendLater(w, w->recipientAddresses());
        return dialog;
    }
    // The cell whose tag is that date (0 when none).
    static int cellOf(frmSendTime *dialog, const QDate &date)
    {
        // The calendar has 35 cells, numbered from 1. A cell's Tag holds its date in short form,
        // or is empty when the cell is blank.
        for (int k = 1; k <= 35; ++k)
            if (dialog->Tag(k) == dates::shortDate(date))
                return k;
        return 0;
    }
    // Clicks the day, then puts the time into the boxes.
    static void choose(frmSendTime *dialog, const QDate &date, const QString &hour, const QString &minute,
                       const QString &amPm)
    {
        // A return of 0 means the date is not on the calendar, so the QVERIFY stops the helper
        // before any cell is clicked.
        const int k = cellOf(dialog, date);
        QVERIFY(k > 0);
        QTest::mouseClick(dialog->d[k], Qt::LeftButton);
        // setText skips the boxes' key filters, so uncompleted values such as a minute of "5"
        // reach OK unchanged.
        dialog->hr->setText(hour);
        dialog->min->setText(minute);
        dialog->am_pm->setText(amPm);
    }
    static void step(frmSendTime *dialog, QChar direction)
    {
        // 'u' clicks the up button; any other character clicks down.
        QTest::mouseClick(direction == u'u' ? dialog->upDown->upButton() : dialog->upDown->downButton(),
                          Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // Every file the program reads and writes lives in this temporary directory. It is removed
        // when the test object is destroyed.
        QVERIFY(dir.isValid());
        ProgramOptions options;
        options.mainDir = dir.path();
        options.clock = &clock;
        context = std::make_unique<ProgramContext>(options);
        // employee.dat and groups.dat are written once, for all tests; crlfLines ends each line
        // with CR LF.
        QVERIFY(testSupport::writeAll(dir.filePath("employee.dat"), crlfLines(book)));
        QVERIFY(testSupport::writeAll(dir.filePath("groups.dat"), crlfLines(groups)));
    }
    void cleanupTestCase()
    {
        // The server window is the one form cleanup never unloads, so it is deleted here, before
        // the context is reset.
        delete frmServer::instance();
        context.reset();
    }
    void init()
    {
        // Restores Friday 10:30:15, so a clock moved by one test does not carry into the next.
        clock.at = friday;
        QFile::remove(queuePath());
        // temp.dat is removed both as a directory (refusals makes one to block the write) and as a
        // file.
        QDir(dir.filePath("temp.dat")).removeRecursively();
        QFile::remove(dir.filePath("temp.dat"));
        sendTimer()->stop();
        // The interval starts at 60 s, so a reading of 5000 after OK shows that OK set it.
        sendTimer()->setInterval(60000);
    }
    void cleanup()
    {
        sendTimer()->stop();
        // The dialog and every draft go. Only the server window stays.
        for (Form *f : Form::forms())
            if (f != frmServer::instance())
                f->unload();
        // Flushes deferred deletes, so the windows are really gone and QPointers held in the next
        // test do not see them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- The calendar ----

    void calendar_data()
    {
        // todayCell is today's weekday column, counted from Sunday as 1. For example, 15 December
        // 2026 is a Tuesday, 102 days after Friday 4 September, so its cell is 3.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("todayCell");
        QTest::addColumn<QString>("month");
        QTest::newRow("Sunday") << QDate(2026, 9, 6) << 1 << "September";
        QTest::newRow("Saturday") << QDate(2026, 9, 5) << 7 << "September";
        // 31 January 2026 is a Saturday (cell 7). The 28 following days run to 28 February, so the
        // enabled span crosses into the next month.
        QTest::newRow("31 January") << QDate(2026, 1, 31) << 7 << "January";
        QTest::newRow("15 December") << QDate(2026, 12, 15) << 3 << "December";
        // 25 February 2028 plus 28 days passes 29 February. The check at each cell's date proves
        // that the leap day appears.
        QTest::newRow("leap-year February") << QDate(2028, 2, 25) << 6 << "February";
        // 2100 is not a leap year, while 2000 in the next row is. Together the rows test both
        // century rules.
        QTest::newRow("century February") << QDate(2100, 2, 10) << 4 << "February";
        QTest::newRow("2000 is a leap year") << QDate(2000, 2, 27) << 1 << "February";
        QTest::newRow("30-day month") << QDate(2026, 4, 20) << 2 << "April";
    }
    void calendar()
    {
        QFETCH(QDate, today);
        QFETCH(int, todayCell);
        QFETCH(QString, month);
        // The calendar is built from the clock when the dialog loads, so the clock is set before
        // instance() and show().
        clock.at = QDateTime(today, QTime(9, 0));
        frmSendTime *dialog = frmSendTime::instance();
        dialog->show();
        QCOMPARE(dialog->selectedDay, todayCell);
        QCOMPARE(dialog->lblMonth->text(), month);
        for (int k = 1; k <= 35; ++k) {
            // Exactly 29 cells are enabled: today's cell and the 28 after it. With today in cell
            // 7, the span ends at cell 35, the grid's last.
            const bool inRange = k >= todayCell && k <= todayCell + 28;
            QCOMPARE(dialog->d[k]->isEnabled(), inRange);
            // Cell k shows today plus (k - todayCell) days. Cells outside the span have empty text
            // and an empty Tag.
            const QDate date = today.addDays(k - todayCell);
            QCOMPARE(dialog->d[k]->text(), inRange ? QString::number(date.day()) : QString());
            QCOMPARE(dialog->Tag(k), inRange ? dates::shortDate(date) : QString());
            const bool selected = k == todayCell;
            // Only the selected cell has a blue background with white text. All other cells are
            // white with the system button-text colour.
            QCOMPARE(colourOf(dialog->d[k], QPalette::Window),
                     selected ? QColor(0, 0, 255) : QColor(Qt::white));
            QCOMPARE(colourOf(dialog->d[k], QPalette::WindowText),
                     selected ? QColor(Qt::white) : legacy::systemColor(legacy::ButtonText));
        }
    }

    // The month label follows the clicked day; only the clicked day is blue; an empty cell
    // cannot be clicked.
    void clickingDays()
    {
        // 15 December 2026 is in cell 3. Cell 20 is 17 days later, 1 January 2027, so clicking it
        // must switch the month label and the year in the Tag.
        clock.at = QDateTime(QDate(2026, 12, 15), QTime(9, 0));
        frmSendTime *dialog = frmSendTime::instance();
        dialog->show();
        QTest::mouseClick(dialog->d[20], Qt::LeftButton); // 1 January
        QCOMPARE(dialog->selectedDay, 20);
        QCOMPARE(dialog->lblMonth->text(), QStringLiteral("January"));
        QCOMPARE(dialog->Tag(20), QStringLiteral("1/1/2027"));
        // Cell 1 lies before today and is disabled, so the click leaves cell 20 selected.
        QTest::mouseClick(dialog->d[1], Qt::LeftButton); // before today: empty
        QCOMPARE(dialog->selectedDay, 20);
        QTest::mouseClick(dialog->d[3], Qt::LeftButton); // today
        QCOMPARE(dialog->selectedDay, 3);
        QCOMPARE(dialog->lblMonth->text(), QStringLiteral("December"));
        // After the clicks, only cell 3 has the blue background; the highlight has left cell 20.
        for (int k = 1; k <= 35; ++k)
            QCOMPARE(colourOf(dialog->d[k], QPalette::Window),
                     k == 3 ? QColor(0, 0, 255) : QColor(Qt::white));
    }

    // ---- The time fields ----

    void timeAtLoading_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QStringList>("shown"); // hour, minute, AM/PM
        // Hours are shown on a 12-hour clock without a leading zero, and minutes always as two
        // digits. Midnight shows as 12 AM and noon as 12 PM.
        QTest::newRow("0:07") << QTime(0, 7) << QStringList{"12", "07", "AM"};
        QTest::newRow("9:59") << QTime(9, 59) << QStringList{"9", "59", "AM"};
        QTest::newRow("12:30") << QTime(12, 30) << QStringList{"12", "30", "PM"};
        // Seconds are dropped rather than rounded: 13:00:59 shows 1:00 PM.
        QTest::newRow("13:00") << QTime(13, 0, 59) << QStringList{"1", "00", "PM"};
        QTest::newRow("23:05") << QTime(23, 5) << QStringList{"11", "05", "PM"};
    }
    void timeAtLoading()
    {
        QFETCH(QTime, now);
        clock.at = QDateTime(friday.date(), now);
        frmSendTime *dialog = frmSendTime::instance();
        dialog->show();
        QTEST((QStringList{dialog->hr->text(), dialog->min->text(), dialog->am_pm->text()}), "shown");
        // No spinner part is chosen at load, so the spinner steps nothing until a field is
        // clicked.
        QCOMPARE(dialog->timeField, QString());
    }

    // Typing into an emptied box ("\b" Backspace, "^" Home, "\x7f" Delete with the character
    // the X keyboard gives it), then leaving it with Tab.
    void boxRules_data()
    {
        // Each row gives the keys typed, the text while the box still has focus, and the text
        // after Tab has moved focus away.
        QTest::addColumn<bool>("hourBox");
        QTest::addColumn<QStringList>("keys"); // typed, shown while typing, shown after leaving
        QTest::newRow("hour 7") << true << QStringList{"7", "7", "7"};
        // The hour box refuses a second digit that would pass 12, so "15" stops at "1".
        QTest::newRow("hour 1 then 5") << true << QStringList{"15", "1", "1"};
        QTest::newRow("hour 12") << true << QStringList{"12", "12", "12"};
        QTest::newRow("hour third digit") << true << QStringList{"123", "12", "12"};
        QTest::newRow("hour leading zero") << true << QStringList{"05", "05", "05"};
        // Leaving the hour box turns 0, 00 or empty into 1.
        QTest::newRow("hour 0") << true << QStringList{"0", "0", "1"};
        QTest::newRow("hour 00") << true << QStringList{"00", "00", "1"};
        QTest::newRow("hour empty") << true << QStringList{"", "", "1"};
        QTest::newRow("hour letters dropped") << true << QStringList{"a-b 9.", "9", "9"};
        // Leaving the minute box pads one digit to two, so "7" becomes "07".
        QTest::newRow("minute 7") << false << QStringList{"7", "7", "07"};
        QTest::newRow("minute 59") << false << QStringList{"59", "59", "59"};
        // A typed minute over 59 is replaced by "00" at once, before the box is left.
        QTest::newRow("minute 75") << false << QStringList{"75", "00", "00"};
        QTest::newRow("minute empty") << false << QStringList{"", "", "00"};
        QTest::newRow("minute letters dropped") << false << QStringList{"x5:9", "59", "59"};
        QTest::newRow("minute backspace") << false << QStringList{"34\b", "3", "03"};
        // Home puts the cursor before "3", and Delete removes it, leaving "4". Leaving the box
        // pads this to "04".
        QTest::newRow("minute delete") << false << QStringList{"34^\x7f", "4", "04"};
    }
    void boxRules()
    {
        QFETCH(bool, hourBox);
        QFETCH(QStringList, keys);
        frmSendTime *dialog = frmSendTime::instance();
        dialog->show();
        // Key events and the Tab focus move need the dialog to be the active window.
        QTRY_VERIFY(dialog->isActiveWindow());
        QLineEdit *box = hourBox ? dialog->hr : dialog->min;
        box->setFocus();
        // Typing starts from an empty box, whatever the box showed at load.
        box->clear();
        for (QChar c : keys[0]) {
            if (c == u'\b')
                QTest::keyClick(box, Qt::Key_Backspace);
            else if (c == u'\x7f')
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Delete, QStringLiteral("\x7f"),
                                    Qt::NoModifier);
            else if (c == u'^')
                QTest::keyClick(box, Qt::Key_Home);
            else
                QTest::keyClicks(box, QString(c));
        }
        QCOMPARE(box->text(), keys[1]);
        // The completion rules run when focus leaves the box. The next line confirms that Tab
        // really moved it.
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY(!box->hasFocus());
        QCOMPARE(box->text(), keys[2]);
    }

    void spinner_data()
    {
        QTest::addColumn<QString>("part"); // the control clicked first
        QTest::addColumn<QString>("steps");
        // The fields are set with setText first, so the start values bypass the key filters. This
        // is how the row can start with an empty hour.
        QTest::addColumn<QStringList>("start"); // hour, minute, AM/PM
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("hour 12 up wraps to 1")
            << "hr" << QStringLiteral("u") << QStringList{"12", "30", "AM"} << QStringList{"1", "30", "AM"};
        QTest::newRow("hour 11 up up")
            << "hr" << QStringLiteral("uu") << QStringList{"11", "30", "PM"} << QStringList{"1", "30", "PM"};
        QTest::newRow("hour 1 down wraps to 12")
            << "hr" << QStringLiteral("d") << QStringList{"1", "30", "AM"} << QStringList{"12", "30", "AM"};
        QTest::newRow("hour empty up")
            << "hr" << QStringLiteral("u") << QStringList{"", "30", "AM"} << QStringList{"1", "30", "AM"};
        // The minute wraps 59 to 00 and 00 to 59 without touching the hour. Every result is
        // padded: "1" down gives "00".
        QTest::newRow("minute 59 up wraps to 00")
            << "min" << QStringLiteral("u") << QStringList{"9", "59", "AM"} << QStringList{"9", "00", "AM"};
        QTest::newRow("minute 00 down wraps to 59")
            << "min" << QStringLiteral("d") << QStringList{"9", "00", "AM"} << QStringList{"9", "59", "AM"};
        QTest::newRow("minute 09 up")
            << "min" << QStringLiteral("u") << QStringList{"9", "09", "AM"} << QStringList{"9", "10", "AM"};
        QTest::newRow("minute 1 down")
            << "min" << QStringLiteral("d") << QStringList{"9", "1", "AM"} << QStringList{"9", "00", "AM"};
        // Each step toggles AM/PM. Up, down, up is three toggles, so AM ends as PM.
        QTest::newRow("AM/PM each step") << "am_pm" << QStringLiteral("udu") << QStringList{"9", "05", "AM"}
                                         << QStringList{"9", "05", "PM"};
        // With no field clicked, no step changes anything.
        QTest::newRow("no part chosen")
            << "" << QStringLiteral("uddu") << QStringList{"9", "05", "AM"} << QStringList{"9", "05", "AM"};
    }
    void spinner()
    {
        QFETCH(QString, part);
        QFETCH(QString, steps);
        QFETCH(QStringList, start);
        QFETCH(QStringList, expected);
        frmSendTime *dialog = frmSendTime::instance();
        dialog->show();
        dialog->hr->setText(start[0]);
        dialog->min->setText(start[1]);
        dialog->am_pm->setText(start[2]);
        const QHash<QString, QWidget *> parts{
            {"hr", dialog->hr}, {"min", dialog->min}, {"am_pm", dialog->am_pm}};
        // Clicking a field chooses it as the spinner's part; the row with an empty name clicks
        // nothing.
        if (!part.isEmpty())
            QTest::mouseClick(parts.value(part), Qt::LeftButton);
        for (QChar c : steps)
            step(dialog, c);
        QCOMPARE((QStringList{dialog->hr->text(), dialog->min->text(), dialog->am_pm->text()}), expected);
    }

    // AM/PM is highlighted while it is the spinner's part and hands the focus to the spinner;
    // the arrow keys step it there.
    void amPmPart()
    {
        frmSendTime *dialog = frmSendTime::instance();
        dialog->show();
        QTRY_VERIFY(dialog->isActiveWindow());
        const QColor buttonText = legacy::systemColor(legacy::ButtonText);
        // Before the click, the AM/PM field has the plain white background.
        QCOMPARE(colourOf(dialog->am_pm, QPalette::Window), QColor(Qt::white));
        // Clicking AM/PM sets timeField to "ampm". While it is the part, its colours swap to a
        // button-text background with white text.
        QTest::mouseClick(dialog->am_pm, Qt::LeftButton);
        QCOMPARE(dialog->timeField, QStringLiteral("ampm"));
        QCOMPARE(colourOf(dialog->am_pm, QPalette::Window), buttonText);
        QCOMPARE(colourOf(dialog->am_pm, QPalette::WindowText), QColor(Qt::white));
        // The click hands focus to the spinner, so the arrow keys that follow reach the spinner,
        // not the field.
        QTRY_VERIFY(dialog->upDown->hasFocus());
        QTest::keyClick(dialog->upDown, Qt::Key_Up);
        QCOMPARE(dialog->am_pm->text(), QStringLiteral("PM"));
        QTest::keyClick(dialog->upDown, Qt::Key_Down);
        QCOMPARE(dialog->am_pm->text(), QStringLiteral("AM"));
        // Choosing the minute as the part moves the highlight away, and AM/PM returns to white.
        QTest::mouseClick(dialog->min, Qt::LeftButton);
        QCOMPARE(dialog->timeField, QStringLiteral("min"));
        QCOMPARE(colourOf(dialog->am_pm, QPalette::Window), QColor(Qt::white));
    }

    // ---- OK: appending ----

    // Tomorrow 9:05 AM to one colleague: exactly the lines of one entry, each with CR LF, after
    // an entry already queued; the minute box's "5" is completed to "05" before OK acts. The
    // timer restarts at 5 s, the served window and the dialog close.
    void appendsOneEntry()
    {
        // The queue already holds E0, so the check at the end proves that OK appends the new entry
        // after the old bytes and does not rewrite them.
        const QByteArray before = crlfLines(fiveEntries({0}));
        QVERIFY(testSupport::writeAll(queuePath(), before));
        QPointer<frmNewMessage> w = draft({4});
        QPointer<frmSendTime> dialog = sendLaterOf(w);
        // Saturday 5 September is tomorrow relative to the fixed Friday, so the moment is in the
        // future whatever the time.
        choose(dialog, QDate(2026, 9, 5), "9", "5", "AM");
        dialog->cmdOk->click();
        // OK's work on the queue finishes later (see slowDisk), so the test waits for the dialog's
        // answer before it inspects anything.
        QVERIFY(testSupport::waitForAnswer(dialog));
        const QStringList entry{"`~`NewMessageDate`~`",
                                "9/5/2026,9:05:00 AM",
                                ",10.0.0.5",
                                " 0 ",
                                " 1 ",
                                "Lunch",
                                "Carl",
                                "Acme",
                                "A-17",
                                "555-1234",
                                "12",
                                "555-9999",
                                " 1 ",
                                " 0 ",
                                " 0 ",
                                " 0 ",
                                " 0 ",
                                " 0 ",
                                " 1 ",
                                "Line one",
                                "Line two",
                                "`~`EndMessage`~`"};
        // The bytes before the append are unchanged, and the new entry follows, each line ended by
        // CR LF.
        QCOMPARE(queue(), before + crlfLines(entry));
        // The scratch file temp.dat is gone afterwards. refusals blocks the write by putting a
        // directory at that path.
        QVERIFY(!QFileInfo::exists(dir.filePath("temp.dat")));
        QVERIFY(sendTimer()->isActive());
        QCOMPARE(sendTimer()->interval(), 5000);
        // A QPointer is null once the window is deleted, so either state counts as closed.
        QVERIFY(!w || w->isUnloading());
        QVERIFY(!dialog || dialog->isUnloading());
        // A successful OK shows no message box.
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    // A later day passes whatever the time; so does today's cell after midnight (it then is
    // yesterday). 12 AM is half past midnight.
    void acceptedMoments_data()
    {
        // loaded sets the clock when the dialog is built, and okAt sets it for the OK click, so
        // the two moments can differ.
        QTest::addColumn<QDateTime>("loaded");
        QTest::addColumn<QDateTime>("okAt");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("time");
        QTest::addColumn<QString>("schedule");
        QTest::newRow("later day, earlier hour")
            << friday << friday << QDate(2026, 9, 5) << QStringList{"1", "00", "AM"} << "9/5/2026,1:00:00 AM";
        QTest::newRow("today, next minute")
            << friday << friday << friday.date() << QStringList{"10", "31", "AM"} << "9/4/2026,10:31:00 AM";
        // At 10:30:59.999, 10:31 is still ahead by one millisecond and passes. The refusals row
        // "the current second" puts the clock at exactly 10:31:00, and there the same time is
        // refused.
        QTest::newRow("today, a second before")
            << friday << QDateTime(friday.date(), QTime(10, 30, 59, 999)) << friday.date()
            << QStringList{"10", "31", "AM"} << "9/4/2026,10:31:00 AM";
        // 12:30 AM is stored as "12:30:00 AM", not converted to a 24-hour hour of 0.
        QTest::newRow("half past midnight") << friday << friday << QDate(2026, 9, 6)
                                            << QStringList{"12", "30", "AM"} << "9/6/2026,12:30:00 AM";
        // The dialog loads at 23:59:30 on Friday, and OK comes 40 seconds later, on Saturday. The
        // Friday 11:59 PM moment is still queued as chosen.
        QTest::newRow("left open past midnight")
            << QDateTime(friday.date(), QTime(23, 59, 30)) << QDateTime(QDate(2026, 9, 5), QTime(0, 0, 10))
            << friday.date() << QStringList{"11", "59", "PM"} << "9/4/2026,11:59:00 PM";
    }
    void acceptedMoments()
    {
        QFETCH(QDateTime, loaded);
        QFETCH(QDate, day);
        QFETCH(QStringList, time);
        QFETCH(QDateTime, okAt);
        QFETCH(QString, schedule);
        clock.at = loaded;
        frmSendTime *dialog = sendLaterOf(draft({0}));
        choose(dialog, day, time[0], time[1], time[2]);
        // Moves the clock after the day and time are chosen, so OK checks the moment against okAt.
        clock.at = okAt;
        dialog->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(dialog));
        QCOMPARE(frmMessageBox::shownText(), QString());
        const QStringList lines = legacy::splitLines(legacy::fromCp1252(queue()));
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines[1], schedule);
    }

    // A refused OK writes nothing, leaves the timer alone and keeps the draft; the dialog
    // stays open unless there is nothing left to do.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // False only for the closed draft: with nothing left to queue, the dialog closes even
        // though OK is refused.
        QTest::addColumn<bool>("dialogStays");
        const QString future = QStringLiteral("The date and/or time must be in the future!");
        QTest::newRow("the current minute") << "now" << future << true;
        QTest::newRow("the current second") << "second" << future << true;
        QTest::newRow("earlier today") << "earlier" << future << true;
        QTest::newRow("hour not a number")
            << "hour"
            << QStringLiteral("The hour must be a number from 1 to 12 and the minute a number from 00 to 59!")
            << true;
        QTest::newRow("no address") << "noAddress" << QStringLiteral("There are no employees in that group!")
                                    << true;
        QTest::newRow("a text line that ends an entry")
            << "tag"
            << QStringLiteral("A line of the message reads \"`~`EndMessage`~`\", which the queue of messages "
                              "to send later cannot hold.")
            << true;
        QTest::newRow("longer than a recipient takes")
            << "tooLong" << QStringLiteral("This message is too long to be sent: ") << true;
        QTest::newRow("queue cannot be written")
            << "unwritable" << QStringLiteral("The message was not queued: ") << true;
        QTest::newRow("queue too large")
            << "tooLarge" << QStringLiteral("The message was not queued: ") << true;
        QTest::newRow("draft closed")
            << "closed"
            << QStringLiteral("The message to be sent later has been closed, so nothing was queued.")
            << false;
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, dialogStays);
        // Two queued entries give the refusals a non-empty file to leave untouched.
        QByteArray before = crlfLines(fiveEntries({0, 1}));
        if (kind == "tooLarge")
            before.append(queueFile::fileLimit + 1 - before.size(), '\n');
        QVERIFY(testSupport::writeAll(queuePath(), before));
        const QString text = kind == "tag"       ? "first\n`~`EndMessage`~`\nlast"
                             : kind == "tooLong" ? (QString(99, QLatin1Char('x')) + '\n').repeated(11000)
                                                 : "Line one";
        QPointer<frmNewMessage> w = draft({4}, {}, text);
        QPointer<frmSendTime> dialog = frmSendTime::instance();
        // The noAddress row hands over an empty recipient list, while the draft itself still has
        // Eve selected.
        dialog->sendLater(w, kind == "noAddress" ? QStringList{} : w->recipientAddresses());
        // Every row first chooses a valid moment (tomorrow 9:05 AM), then the row's own step
        // spoils just one thing.
        choose(dialog, QDate(2026, 9, 5), "9", "05", "AM");
        if (kind == "now")
            choose(dialog, friday.date(), "10", "30", "AM");
        if (kind == "second") {
            choose(dialog, friday.date(), "10", "31", "AM");
            // The chosen 10:31 equals the clock to the second, and an equal moment is refused.
            clock.at = QDateTime(friday.date(), QTime(10, 31, 0));
        }
        if (kind == "earlier")
            choose(dialog, friday.date(), "12", "00", "AM");
        if (kind == "hour")
            dialog->hr->setText("1a");
        if (kind == "unwritable")
            QVERIFY(QDir(dir.path()).mkdir("temp.dat"));
        if (kind == "closed")
            w->unload();

        dialog->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(dialog));
        // startsWith, because several refusals append details after the fixed text.
        QVERIFY(frmMessageBox::shownText().startsWith(message));
        if (kind == "tooLarge") {
            // The refusal says what is true of the queue: too large, by how much, nothing damaged.
            const QString shown = frmMessageBox::shownText();
            // The too-large refusal must state the size and the limit in both MiB and bytes, and
            // must not call the queue damaged.
            QVERIFY2(shown.contains(
                         "fMessage.dat is too large: it holds 4.00 MiB (4194305 bytes), and the messages "
                         "waiting to be sent later may take at most 4 MiB (4194304 bytes).") &&
                         !shown.contains("damaged"),
                     qPrintable(shown));
        }
        // Every refusal, the too-large case included, leaves the file's bytes exactly as written.
        QVERIFY(queue() == before);
        QVERIFY(!sendTimer()->isActive());
        QCOMPARE(bool(dialog && !dialog->isUnloading()), dialogStays);
        if (kind != "closed") {
            QVERIFY(w && !w->isUnloading());
            // The draft keeps its typed text after a refusal.
            QVERIFY(w->txtMessage->toPlainText().endsWith(text));
        }
        if (dialogStays) {
            // A refused OK keeps the chosen cell: today's cell for the time rows, tomorrow's for
            // the others.
            QCOMPARE(dialog->selectedDay,
                     cellOf(dialog, kind == "now" || kind == "second" || kind == "earlier"
                                        ? friday.date()
                                        : QDate(2026, 9, 5)));
            // txtToAddress holds the recipient line as built from the hand-off. It is empty when
            // the hand-off had no addresses.
            QCOMPARE(dialog->txtToAddress, kind == "noAddress" ? QString() : QStringLiteral(",10.0.0.5"));
        }
    }

    // A value that travels before the text and holds the separator is never queued: OK names the
    // field, fMessage.dat stays byte for byte, the timer is not started, the dialog and the
    // message stay (without the group prefix); mended, the message is queued with the text as
    // typed, separators and all.
    void separatorBeforeTheText_data()
    {
        QTest::addColumn<int>("field"); // the payload field's index
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("notice");
        const auto holds = [](const QString &where) {
            return where + " holds \"`~`\", which cannot be sent. Remove it and try again.";
        };
        QTest::newRow("subject") << 4 << "Price `~` list" << holds("The \"Subject\" box");
        QTest::newRow("caller's name") << 5 << "Carl `~`" << holds("The \"Name\" box");
        QTest::newRow("company") << 6 << "`~`Acme" << holds("The \"Company\" box");
        QTest::newRow("account") << 7 << "A`~`17" << holds("The \"Account #\" box");
        QTest::newRow("phone") << 8 << "555`~`1234" << holds("The \"Phone #\" box");
        QTest::newRow("extension") << 9 << "`~`" << holds("The \"Ext.\" box");
        // Even a partial separator at the end of the value is refused. The notice then says "ends
        // with" and quotes the partial separator.
        QTest::newRow("fax")
            << 10 << "555-9999`~"
            << "The \"Fax #\" box ends with \"`~\", which cannot be sent. Remove it and try again.";
        // Field 0 is the sender's own name, taken from the settings file rather than a box, so the
        // notice points to the settings.
        QTest::newRow("own name")
            << 0 << "Me`~`"
            << "Your name in the settings"
               " holds \"`~`\", which cannot be sent. Change it in the settings and try again.";
    }
    void separatorBeforeTheText()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, notice);
        const QString settingsPath = dir.filePath("yourdata.dat");
        if (field == 0)
            QVERIFY(testSupport::YourDataLines().set(1, value).writeTo(dir.path()));
        // Removes yourdata.dat at scope exit in every row, including the own-name row, which
        // returns early.
        const auto noSettings = qScopeGuard([settingsPath] { QFile::remove(settingsPath); });
        const QByteArray before = crlfLines(fiveEntries({0}));
        QVERIFY(testSupport::writeAll(queuePath(), before));
        // The text holds separators of its own. They are allowed and must be queued as typed.
        const QString text = QStringLiteral("a`~`b\n`~`");
        QPointer<frmNewMessage> w = draft({0, 4}, {}, text);
        const QMap<int, QLineEdit *> boxes{{4, w->txtSubject},    {5, w->txtName},     {6, w->txtCompany},
                                           {7, w->txtAccountNum}, {8, w->txtPhoneNum}, {9, w->txtExt},
                                           {10, w->txtFaxNum}};
        if (boxes.contains(field))
            boxes[field]->setText(value);
        QPointer<frmSendTime> dialog = sendLaterOf(w);
        choose(dialog, QDate(2026, 9, 5), "9", "05", "AM");
        // Shows an empty message first, so the text checked after OK comes from this click.
        frmMessageBox::Mes(QString());
        dialog->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(dialog));

        QCOMPARE(queue(), before);
        QVERIFY(!sendTimer()->isActive());
        QCOMPARE(frmMessageBox::shownText(), notice);
        QVERIFY(dialog && !dialog->isUnloading() && dialog->isVisible());
        QVERIFY(w && !w->isUnloading() && w->isVisible());
        // After the refusal the text is exactly as typed: the group prefix has not gone in.
        QCOMPARE(w->txtMessage->toPlainText(), text);
        QCOMPARE(dialog->txtToAddress, QStringLiteral(",10.0.0.1,10.0.0.5"));
        // The own name cannot be mended in a box, so that row ends here.
        if (field == 0)
            return;

        // Mending the box is enough; the same dialog and draft are reused for the second OK.
        boxes[field]->setText("mended");
        frmMessageBox::Mes(QString());
        dialog->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(dialog));
        QCOMPARE(frmMessageBox::shownText(), QString());
        // Skips the old bytes, so lines holds only the new entry.
        const QStringList lines = legacy::splitLines(legacy::fromCp1252(queue().mid(before.size())));
        QCOMPARE(lines.value(3 + field - 2), QStringLiteral("mended"));
        QCOMPARE(lines.mid(19), (QStringList{"GROUP MESSAGE:", "", "a`~`b", "`~`", "`~`EndMessage`~`"}));
        QVERIFY(sendTimer()->isActive());
        QVERIFY(!w || w->isUnloading());
    }

    // The prefix goes in at OK by the window's selection then, once however often OK is refused.
    void groupPrefix_data()
    {
        QTest::addColumn<QList<int>>("colleagues");
        QTest::addColumn<QList<int>>("chosenGroups");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("textLines");
        // Neither one colleague nor an empty text gets the prefix. An empty text still gives one
        // empty text line.
        QTest::newRow("one colleague") << QList<int>{0} << QList<int>{} << "Hi" << QStringList{"Hi"};
        QTest::newRow("two colleagues")
            << QList<int>{0, 2} << QList<int>{} << "Hi" << QStringList{"GROUP MESSAGE:", "", "Hi"};
        QTest::newRow("one group") << QList<int>{} << QList<int>{1} << "Hi"
                                   << QStringList{"GROUP MESSAGE:", "", "Hi"};
        // A text that already starts with the prefix does not get it a second time.
        QTest::newRow("prefix there already") << QList<int>{0, 2} << QList<int>{} << "GROUP MESSAGE:\n\nHi"
                                              << QStringList{"GROUP MESSAGE:", "", "Hi"};
        QTest::newRow("empty text") << QList<int>{0} << QList<int>{} << "" << QStringList{""};
    }
    void groupPrefix()
    {
        QFETCH(QList<int>, colleagues);
        QFETCH(QList<int>, chosenGroups);
        QFETCH(QString, text);
        QFETCH(QStringList, textLines);
        frmSendTime *dialog = sendLaterOf(draft(colleagues, chosenGroups, text));
        // Three OKs refused at the current minute. Each one reaches the check without adding the
        // prefix to the text.
        for (int i = 0; i < 3; ++i) {
            choose(dialog, friday.date(), "10", "30", "AM");
            dialog->cmdOk->click();
            QVERIFY(testSupport::waitForAnswer(dialog));
            QCOMPARE(frmMessageBox::shownText(),
                     QStringLiteral("The date and/or time must be in the future!"));
        }
        // None of the refused OKs created the queue file.
        QVERIFY(!QFileInfo::exists(queuePath()));
        choose(dialog, QDate(2026, 9, 5), "9", "05", "AM");
        dialog->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(dialog));
        const QStringList lines = legacy::splitLines(legacy::fromCp1252(queue()));
        QCOMPARE(lines.mid(19, lines.size() - 20), textLines);
        QCOMPARE(lines.last(), QStringLiteral("`~`EndMessage`~`"));
    }

    // ---- OK: changing a send time ----

    // The manager listed five entries and points at the third (E2). Meanwhile entries may have
    // left the queue (also while the dialog stands open, taken out by the scheduled sender);
    // only E2's schedule line changes, wherever it stands now; when E2 is gone nothing is
    // written. No new-message window is touched.
    void changeSendTime_data()
    {
        QTest::addColumn<QList<int>>("queued");
        // takenOutWhileOpen is the entry removed from the store after the time is chosen and
        // before OK, as the scheduled sender would do; -1 means none is removed.
        QTest::addColumn<int>("takenOutWhileOpen"); // entry number taken out; -1 none
        QTest::addColumn<bool>("found");
        QTest::newRow("queue as listed") << QList<int>{0, 1, 2, 3, 4} << -1 << true;
        // E0 is gone before the dialog opens, so E2 now stands second. It must still be found by
        // its lines.
        QTest::newRow("first entry sent meanwhile") << QList<int>{1, 2, 3, 4} << -1 << true;
        QTest::newRow("first entry sent while open") << QList<int>{0, 1, 2, 3, 4} << 0 << true;
        QTest::newRow("the only entry left") << QList<int>{2} << -1 << true;
        // Without E2, nothing may be written, even though the file has entries at position 2.
        QTest::newRow("entry sent meanwhile") << QList<int>{0, 1, 3, 4} << -1 << false;
        QTest::newRow("entry sent while open") << QList<int>{0, 1, 2, 3, 4} << 2 << false;
        QTest::newRow("queue gone") << QList<int>{} << -1 << false;
    }
    void changeSendTime()
    {
        QFETCH(QList<int>, queued);
        QFETCH(int, takenOutWhileOpen);
        QFETCH(bool, found);
        if (!queued.isEmpty())
            QVERIFY(testSupport::writeAll(queuePath(), crlfLines(fiveEntries(queued))));
        // A draft left open in another window. Changing a send time must leave it and its text
        // untouched.
        QPointer<frmNewMessage> typing = draft({0, 2}, {}, "draft");
        QPointer<frmSendTime> dialog = frmSendTime::instance();
        // Index 2 and E2's lines from its recipient line on. The dialog switches to change mode
        // and keeps the index as text in txtToAddress.
        dialog->changeSendTime(2, entryLinesOf(2));
        QCOMPARE(dialog->txtChangeDateTime, QStringLiteral("change"));
        QCOMPARE(dialog->txtToAddress, QStringLiteral("2"));
        choose(dialog, QDate(2026, 9, 5), "9", "05", "AM");
        if (takenOutWhileOpen >= 0) {
            // The locator finds the entry by its index and its lines. The store then drops it, as
            // a send would.
            const auto taken = programState().sendQueue.store().takeOut(
                queueFile::EntryLocator::matching(takenOutWhileOpen, entryLinesOf(takenOutWhileOpen)));
            QVERIFY(taken.ok());
            // Keeps queued in step with the file, for the expected bytes built below.
            queued.removeOne(takenOutWhileOpen);
        }
        // Captured after any removal, so "nothing written" is measured against the queue as OK
        // finds it.
        const QByteArray before = queue();
        dialog->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(dialog));

        // In change mode the dialog closes whether or not E2 was found.
        QVERIFY(!dialog || dialog->isUnloading());
        QVERIFY(typing && !typing->isUnloading());
        QCOMPARE(typing->txtMessage->toPlainText(), QStringLiteral("draft"));
        if (!found) {
            QCOMPARE(
                frmMessageBox::shownText(),
                QStringLiteral("The message is no longer waiting to be sent (it has been sent or deleted), "
                               "so its send time was not changed."));
            QCOMPARE(queue(), before);
            QVERIFY(!sendTimer()->isActive());
            return;
        }
        QStringList expected;
        // Rebuilds every remaining entry in order, with only E2's schedule line moved to 9/5/2026
        // 9:05 AM.
        for (int n : queued)
            expected << queueEntryLines(n == 2 ? "9/5/2026,9:05:00 AM" : "9/10/2026,8:00:00 AM", ",10.0.0.5",
                                        QStringLiteral("E%1").arg(n));
        QCOMPARE(queue(), crlfLines(expected));
        QCOMPARE(frmMessageBox::shownText(), QString());
        QVERIFY(sendTimer()->isActive());
        // A successful change restarts the send timer at 5 s, as appending does.
        QCOMPARE(sendTimer()->interval(), 5000);
    }

    // On a disk whose syncs are slow, OK's change of the queue (a message queued, a send time
    // changed) waits for the disk, the windows do not: their event loop goes on at its pace, the
    // dialog and the window whose message it queues take no input meanwhile (a close by the user
    // waits too), and the answer closes them as before.
    void slowDisk_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("send later") << false;
        QTest::newRow("change a send time") << true;
    }
    void slowDisk()
    {
        QFETCH(bool, change);
        // Three entries. Change mode moves E2's time; Send Later appends a fourth entry.
        QVERIFY(testSupport::writeAll(queuePath(), crlfLines(fiveEntries({0, 1, 2}))));
        QPointer<frmNewMessage> w = draft({4});
        QPointer<frmSendTime> dialog = change ? frmSendTime::instance() : sendLaterOf(w);
        if (change)
            dialog->changeSendTime(2, entryLinesOf(2));
        choose(dialog, QDate(2026, 9, 5), "9", "05", "AM");
        // Every sync takes 0.8 s: the change (two syncs) made on the windows' thread would hold
        // it up 1.6 s.
        const testSupport::SlowSyncs slow(800);
        // The Ticker records the longest gap between event-loop turns while OK's work runs.
        const testSupport::Ticker ticker;
        dialog->cmdOk->click();
        // Right after the click, the dialog is disabled while the disk work goes on.
        QVERIFY(dialog && !dialog->isEnabled());
        // The draft is disabled only when its message is being queued; in change mode it stays
        // enabled.
        QCOMPARE(w->isEnabled(), change); // the message being queued is not typed in meanwhile
        // A close request while OK is busy does not unload the dialog.
        dialog->close();
        QVERIFY(dialog && !dialog->isUnloading());
        QVERIFY(testSupport::waitForAnswer(dialog));
        const qint64 longestGap = ticker.longestGap();
        qInfo("syncs %d, the windows' longest wait %lld ms", slow.begun(), longestGap);

        // At least two syncs must have started; otherwise the slow disk did not test anything.
        QVERIFY2(slow.begun() >= 2, qPrintable(QString::number(slow.begun())));
        // Each sync takes 800 ms, so a gap under 1000 ms shows the windows did not wait for even
        // one of the two syncs, which together would take 1.6 s.
        QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("the windows waited %1 ms").arg(longestGap)));
        QVERIFY(!dialog || dialog->isUnloading());
        QCOMPARE(!w || w->isUnloading(), !change);
        QCOMPARE(frmMessageBox::shownText(), QString());
        const auto entries = queueFile::parse(queue()).entries;
        QCOMPARE(entries.size(), change ? 3 : 4);
        // In change mode, E2 (index 2) carries the new time; in Send Later mode the appended entry
        // (index 3) does.
        QCOMPARE(entries[change ? 2 : 3].scheduleTime(), QStringLiteral("9:05:00 AM"));
    }

    // ---- The callers' hand-offs ----

    void sendLaterHandOff()
    {
        frmNewMessage *first = draft({0});
        frmNewMessage *second = draft({4});
        frmSendTime *dialog = frmSendTime::instance();
        // The first hand-off shows the dialog and makes first the served window.
        dialog->sendLater(first, {"10.0.0.1"});
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->servedWindow(), first);
        // Only the addresses not on the line yet, compared as whole addresses.
        dialog->sendLater(first, {"10.0.0.12", "10.0.0.1", ""});
        QCOMPARE(dialog->txtToAddress, QStringLiteral(",10.0.0.1,10.0.0.12"));
        QCOMPARE(dialog->txtChangeDateTime, QString());

        // Showing it again keeps its own state.
        QTest::mouseClick(dialog->d[cellOf(dialog, QDate(2026, 9, 8))], Qt::LeftButton);
        dialog->hr->setText("3");
        const int day = dialog->selectedDay;

        // Another window's message goes to its own recipients only.
        dialog->sendLater(second, {"10.0.0.5"});
        QCOMPARE(dialog->servedWindow(), second);
        QCOMPARE(dialog->txtToAddress, QStringLiteral(",10.0.0.5"));
        QCOMPARE(dialog->selectedDay, day);
        QCOMPARE(dialog->hr->text(), QStringLiteral("3"));

        // The manager's command drops the pending Send Later ...
        dialog->changeSendTime(7, {"x"});
        QCOMPARE(dialog->servedWindow(), nullptr);
        QCOMPARE(dialog->txtChangeDateTime, QStringLiteral("change"));
        QCOMPARE(dialog->txtToAddress, QStringLiteral("7"));
        QCOMPARE(dialog->changeEntryLines, QStringList{"x"});
        // ... and a Send Later the pending change.
        dialog->sendLater(second, {"10.0.0.5"});
        QCOMPARE(dialog->txtChangeDateTime, QString());
        QCOMPARE(dialog->txtToAddress, QStringLiteral(",10.0.0.5"));
        QCOMPARE(dialog->changeEntryLines, QStringList());
        QCOMPARE(dialog->servedWindow(), second);

        // A closed served window is no longer served.
        second->unload();
        QCOMPARE(dialog->servedWindow(), nullptr);
    }

    // ---- Window, keys and focus ----

    void window()
    {
        frmSendTime *dialog = frmSendTime::instance();
        dialog->show();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Send at what date and time?"));
        // The dialog is a top-level, non-modal window of a fixed 354 by 175 size.
        QCOMPARE(dialog->size(), QSize(354, 175));
        QCOMPARE(dialog->parentWidget(), nullptr);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->lblHint->text(),
                 QStringLiteral("* Click on a Date and select the Time to send message"));
        QStringList heads;
        for (QLabel *head : dialog->columnHeads)
            heads << head->text();
        QCOMPARE(heads, (QStringList{"S", "M", "T", "W", "T", "F", "S"}));
        // No caption is cut off.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (!label->wordWrap() && !label->text().isEmpty())
                QVERIFY2(label->sizeHint().width() <= label->width() + 4, qPrintable(label->text()));
        for (QPushButton *button : {dialog->cmdOk, dialog->cmdCancel})
            QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) < button->width());
        // The word-wrapped hint must fit its height at its width.
        QVERIFY(dialog->lblHint->heightForWidth(dialog->lblHint->width()) <= dialog->lblHint->height());

        // Tab runs hour, minute, spinner, OK, Cancel.
        const QList<QWidget *> expected{dialog->hr, dialog->min, dialog->upDown, dialog->cmdOk,
                                        dialog->cmdCancel};
        QList<QWidget *> seen;
        // Walks the focus chain once round from the hour box, keeping only the widgets named in
        // expected, in the order met.
        QWidget *at = dialog->hr;
        do {
            if (expected.contains(at))
                seen.append(at);
            at = at->nextInFocusChain();
        } while (at != dialog->hr);
        QCOMPARE(seen, expected);
    }

    // Esc from a time box presses Cancel: nothing written, the draft stays.
    void escapeCancels()
    {
        // The draft must outlive the Esc, so it is watched with a QPointer.
        QPointer<frmNewMessage> w = draft({0});
        QPointer<frmSendTime> dialog = sendLaterOf(w);
        QTRY_VERIFY(dialog->isActiveWindow());
        choose(dialog, QDate(2026, 9, 5), "9", "05", "AM");
        // Esc is sent from a time box, not from a button, to show that it reaches Cancel from
        // there.
        dialog->min->setFocus();
        // Cancel closes the dialog at once, so no wait for an answer is needed.
        QTest::keyClick(dialog->min, Qt::Key_Escape);
        QVERIFY(!dialog || dialog->isUnloading());
        QVERIFY(w && !w->isUnloading());
        // No queue file exists, and the timer stays stopped, so Cancel wrote nothing.
        QVERIFY(!QFileInfo::exists(queuePath()));
        QVERIFY(!sendTimer()->isActive());
    }

    // Enter presses the focused button; in a time box it presses nothing.
    void enterPressesTheFocusedButton()
    {
        QPointer<frmNewMessage> w = draft({0});
        QPointer<frmSendTime> dialog = sendLaterOf(w);
        QTRY_VERIFY(dialog->isActiveWindow());
        choose(dialog, QDate(2026, 9, 5), "9", "05", "AM");
        dialog->hr->setFocus();
        // Enter in the hour box presses no button: the dialog stays, and nothing is queued.
        QTest::keyClick(dialog->hr, Qt::Key_Return);
        QVERIFY(dialog && !dialog->isUnloading());
        QVERIFY(!QFileInfo::exists(queuePath()));
        dialog->cmdOk->setFocus();
        // With OK focused, Enter presses it, and the message is queued as if OK had been clicked.
        QTest::keyClick(dialog->cmdOk, Qt::Key_Return);
        QVERIFY(testSupport::waitForAnswer(dialog));
        QVERIFY(!dialog || dialog->isUnloading());
        QVERIFY(!w || w->isUnloading());
        QVERIFY(QFileInfo::exists(queuePath()));
    }
};

// Creates the application object and runs every private slot in order, each data row separately.
QTEST_MAIN(tst_frmSendTime)
#include "tst_frmSendTime.moc"
