/*
 * Lets the user pick a future send time, using a calendar of today and the next 28 days and a
 * 12-hour time field of hour, minute and AM/PM parts stepped by a spinner. It serves two callers.
 * sendLater queues the message of a compose window for the addresses gathered on txtToAddress, and
 * changeSendTime moves an already queued entry, named by its number and lines, to a new time. OK
 * checks the fields, builds a schedule line from the chosen day's tag and the time, and hands the
 * change to sending::changeQueue. The answer either reports a failure and keeps the dialog, or
 * restarts the send timer and unloads the dialog and the served compose window.
 */
#include "compose/frmSendTime.h"

#include "compose/SenderHandOff.h"

#include "compose/frmNewMessage.h"
#include "net/delivery.h"
#include "platform/DialogKeys.h"
#include "platform/UpDown.h"
#include "platform/dates.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "store/ProgramState.h"
#include "store/queueMessage.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

namespace
{

// The client area: 5310 x 2625 twips.
constexpr int clientWidth = 354;
constexpr int clientHeight = 175;

// The calendar box: column heads 25 x 17 pixels, 24 apart; day cells 15 x 14, 24 apart across
// and 22 down, the first at 5, 22.
constexpr int headWidth = 25, headHeight = 17, columnStep = 24;
constexpr int cellLeft = 5, cellTop = 22, cellWidth = 15, cellHeight = 14, rowStep = 22;

// txtChangeDateTime holds this value only while a queued entry's send time is being changed; any
// other value means a compose window's message is being queued.
const QString changeMode = QStringLiteral("change");
// timeField takes one of these three to say which part of the time the spinner steps; while it
// matches none, the spinner arrows change nothing.
const QString hourField = QStringLiteral("hour");
const QString minuteField = QStringLiteral("min");
const QString amPmField = QStringLiteral("ampm");
const QString am = QStringLiteral("AM");
const QString pm = QStringLiteral("PM");

// Backspace passes the key filter so a digit can still be deleted in the hour and minute boxes.
constexpr int backspace = 8;

// The key filter of the hour and minute boxes: the character, or 0 to drop it.
int digitOrBackspace(int keyAscii)
{
    return (keyAscii >= '0' && keyAscii <= '9') || keyAscii == backspace ? keyAscii : 0;
}

QString twoDigits(int value)
{
    // Zero-padded to width two: 5 gives "05" and 42 stays "42".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

void setColours(QWidget *w, const QColor &background, const QColor &text)
{
    // Both the window roles and the edit roles are set, so the same colours hold for labels,
    // frames and line edits; auto-fill makes a child widget paint its own background.
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Text, text);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The change rule of the hour and minute boxes: at most two characters; a value above high
// becomes aboveHigh, one below 0 belowZero. Setting the text runs the rule once more, on a
// value it keeps.
void keepInRange(QLineEdit *box, int high, const QString &aboveHigh, const QString &belowZero)
{
    // With high 12: "13" becomes "1" and "123" is cut to "12". "0" stays, because the lower end of
    // the hour is left to hr_LostFocus.
    QString text = box->text().left(2);
    const int value = legacy::leadingNumber(text);
    if (value > high)
        text = aboveHigh;
    else if (value < 0)
        text = belowZero;
    if (text != box->text())
        box->setText(text);
}

QColor buttonText()
{
    return legacy::systemColor(legacy::ButtonText);
}

// The addresses of a recipient line, without the empty parts.
QStringList addressesOf(const QString &recipientLine)
{
    // sendLater builds lines that begin with a comma, so skipping empty parts keeps an empty first
    // address out.
    return recipientLine.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

frmSendTime::frmSendTime() : Form(QStringLiteral("SendTime"))
{
    setWindowTitle(designCaption());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(clientWidth, clientHeight);
    buildControls();
}

frmSendTime::~frmSendTime() = default;

void frmSendTime::buildControls()
{
    fraDate = new QGroupBox(QStringLiteral("Date"), this);
    fraDate->setGeometry(4, 2, 186, 168);
    lblMonth = new QLabel(QStringLiteral("Month"), fraDate);
    lblMonth->setTextFormat(Qt::PlainText);
    lblMonth->setAlignment(Qt::AlignCenter);
    lblMonth->setGeometry(8, 17, 170, 14);

    calendarBox = new QWidget(fraDate);
    calendarBox->setGeometry(8, 33, 170, 128);
    setColours(calendarBox, Qt::white, buttonText());
    const char *heads[] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int c = 0; c < 7; ++c) {
        auto *head = new QLabel(QString::fromLatin1(heads[c]), calendarBox);
        head->setTextFormat(Qt::PlainText);
        head->setAlignment(Qt::AlignCenter);
        head->setGeometry(c * columnStep, 2, headWidth, headHeight);
        columnHeads[c] = head;
    }
    // Cells use indexes 1 to 35, five rows of seven; index 0 of d is never filled here. Cell 9,
    // for example, is row 1, column 1, at 29, 44. All start disabled and blank, and Form_Load
    // enables the 29 that follow on from today's column.
    for (int k = 1; k <= 35; ++k) {
        auto *cell = new QLabel(calendarBox);
        cell->setTextFormat(Qt::PlainText);
        cell->setAlignment(Qt::AlignCenter);
        const int row = (k - 1) / 7, column = (k - 1) % 7;
        cell->setGeometry(cellLeft + column * columnStep, cellTop + row * rowStep, cellWidth, cellHeight);
        cell->setEnabled(false);
        // The filter turns a left click released on a cell into d_Click, which ignores disabled
        // cells.
        cell->installEventFilter(this);
        d[k] = cell;
        drawDay(k, false);
    }

    fraTime = new QGroupBox(QStringLiteral("Time"), this);
    fraTime->setGeometry(196, 2, 154, 58);
    // Hour, colon, minute and AM/PM look like one field.
    auto *box = new QFrame(fraTime);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->setGeometry(10, 20, 90, 26);
    setColours(box, Qt::white, buttonText());
    timeBox = box;
    // Each part is a frameless line edit inside the sunken frame, so the parts and the colon read
    // as one field; the filter receives their clicks, keys and focus loss.
    auto timePart = [this](QLineEdit *edit, const QString &text, int left) {
        edit->setParent(timeBox);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setText(text);
        edit->setGeometry(left, 3, 22, 20);
        edit->installEventFilter(this);
        return edit;
    };
    hr = timePart(new QLineEdit, QStringLiteral("12"), 4);
    colon = new QLabel(QStringLiteral(":"), timeBox);
    colon->setAlignment(Qt::AlignCenter);
    colon->setGeometry(26, 3, 6, 20);
    min = timePart(new QLineEdit, QStringLiteral("00"), 32);
    // AM/PM is a label, not an edit: it cannot be typed into and changes only through the spinner
    // once a click has selected it.
    am_pm = new QLabel(am, timeBox);
    am_pm->setTextFormat(Qt::PlainText);
    am_pm->setAlignment(Qt::AlignCenter);
    am_pm->setGeometry(58, 3, 26, 20);
    am_pm->installEventFilter(this);
    drawAmPm(false);
    upDown = new UpDown(fraTime);
    upDown->setGeometry(102, 18, 19, 30);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setGeometry(196, 68, 74, 24);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setGeometry(276, 68, 74, 24);
    // Without auto-default, a button that gets focus does not become the default button.
    for (QPushButton *button : {cmdOk, cmdCancel})
        button->setAutoDefault(false);
    lblHint = new QLabel(QStringLiteral("* Click on a Date and select the Time to send message"), this);
    lblHint->setTextFormat(Qt::PlainText);
    lblHint->setWordWrap(true);
    lblHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHint->setGeometry(198, 100, 152, 40);

    // Tab goes hour, minute, spinner, OK, Cancel.
    setTabOrder(hr, min);
    setTabOrder(min, upDown);
    setTabOrder(upDown, cmdOk);
    setTabOrder(cmdOk, cmdCancel);

    // Every text change, including those the code makes itself, runs the range rule.
    connect(hr, &QLineEdit::textChanged, this, [this] { hr_Change(); });
    connect(min, &QLineEdit::textChanged, this, [this] { min_Change(); });
    connect(upDown, &UpDown::UpClick, this, [this] { upDown_UpClick(); });
    connect(upDown, &UpDown::DownClick, this, [this] { upDown_DownClick(); });
    connect(upDown, &UpDown::Change, this, [this] { upDown_Change(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    DialogKeys::install(this, cmdCancel);
}

// ---- Loading: the time fields and the calendar ----

void frmSendTime::Form_Load()
{
    // At 13:05 the fields read 1 and 05 with PM. At 12:40 the else branch sets AM and the next
    // check turns it to PM. At 00:30 the hour "0" becomes 12, with AM.
    const QDateTime now = dates::now();
    const int hour = now.time().hour();
    if (hour > 12) {
        hr->setText(QString::number(hour - 12));
        am_pm->setText(pm);
    } else {
        hr->setText(QString::number(hour));
        am_pm->setText(am);
    }
    if (hour == 12)
        am_pm->setText(pm);
    if (hr->text() == QLatin1String("0"))
        hr->setText(QStringLiteral("12"));
    min->setText(twoDigits(now.time().minute()));

    const QDate today = now.date();
    m_day = today.day();
    m_month = today.month();
    m_year = today.year();
    // w runs from 1 to 7, so w + 28 is at most 35 and the run of days always fits in the five
    // rows.
    const int w = today.dayOfWeek() % 7 + 1; // Sunday 1 .. Saturday 7
    d[w]->setEnabled(true);
    d[w]->setText(QString::number(m_day));
    m_tags[w] = dates::shortDate(today);
    drawDay(w, true);
    selectedDay = w;
    // Day numbers count on from today, and any number above 28 may run past the month's end.
    // Example: today is the 30th of a 31-day month, shown in column 3; cell 5 gets 32, which
    // checkMonth rewrites as day 1 of the next month.
    for (int k = w + 1; k <= w + 28; ++k) {
        d[k]->setEnabled(true);
        const int number = m_day + (k - w);
        d[k]->setText(QString::number(number));
        m_tags[k] = QStringLiteral("%1/%2/%3").arg(m_month).arg(number).arg(m_year);
        if (number > 28)
            checkMonth(k);
    }
    // The label shows today's month until a day is clicked.
    setMonth(m_month);

    // In the middle of the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
}

int frmSendTime::monthLength(int month, int year)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2: {
        // Gregorian rule: 2024 is a leap year, 1900 is not (it divides by 100), and 2000 is (it
        // divides by 400).
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    default:
        return 31;
    }
}

void frmSendTime::checkMonth(int k)
{
    // Reads the number already shown, so it must run after the cell's text is set. One subtraction
    // is enough: today plus 28 is at most 59, which leaves at most 28 after removing the month's
    // length. December wraps into January: a 33 shown in December becomes 2, tagged 1/2 of the
    // next year.
    const int number = d[k]->text().toInt();
    const int length = monthLength(m_month, m_year);
    if (number <= length)
        return;
    const int next = number - length;
    d[k]->setText(QString::number(next));
    if (m_month == 12)
        m_tags[k] = QStringLiteral("1/%1/%2").arg(next).arg(m_year + 1);
    else
        m_tags[k] = QStringLiteral("%1/%2/%3").arg(m_month + 1).arg(next).arg(m_year);
}

QString frmSendTime::Tag(int k) const
{
    return k >= 1 && k <= 35 ? m_tags[k] : QString();
}

QString frmSendTime::monthName(int month)
{
    static const char *names[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

void frmSendTime::setMonth(int month)
{
    // The number is written first and lblMonth_Change swaps it for the month's name; a number
    // outside 1 to 12 stays a number.
    lblMonth->setText(QString::number(month));
    lblMonth_Change();
}

void frmSendTime::lblMonth_Change()
{
    bool number = false;
    const int month = lblMonth->text().toInt(&number);
    if (number && month >= 1 && month <= 12)
        lblMonth->setText(monthName(month));
}

void frmSendTime::drawDay(int k, bool selected)
{
    if (selected)
        setColours(d[k], QColor(0, 0, 255), Qt::white);
    else
        setColours(d[k], Qt::white, buttonText());
}

void frmSendTime::d_Click(int Index)
{
    // Disabled cells are the blank ones before today's column and after today plus 28, so they can
    // never be picked.
    if (Index < 1 || Index > 35 || !d[Index]->isEnabled())
        return;
    selectedDay = Index;
    // Every cell is cleared before the picked one is marked, so only one day is ever highlighted.
    for (int k = 1; k <= 35; ++k)
        drawDay(k, false);
    drawDay(Index, true);
    // The month label follows the picked day's tag, so a day that wrapped into the next month
    // shows that month's name.
    if (const std::optional<QDate> date = dates::parseShortDate(Tag(Index)))
        setMonth(date->month());
}

// ---- The time fields ----

void frmSendTime::drawAmPm(bool highlighted)
{
    if (highlighted)
        setColours(am_pm, buttonText(), Qt::white);
    else
        setColours(am_pm, Qt::white, buttonText());
}

void frmSendTime::hr_Click()
{
    // Picking the hour or minute points the spinner at it and removes the AM/PM highlight.
    timeField = hourField;
    drawAmPm(false);
}

void frmSendTime::min_Click()
{
    timeField = minuteField;
    drawAmPm(false);
}

void frmSendTime::am_pm_Click()
{
    timeField = amPmField;
    drawAmPm(true);
    // Focus moves to the spinner so that its arrows, by mouse or keyboard, toggle AM/PM next.
    upDown->setFocus(Qt::MouseFocusReason);
}

void frmSendTime::hr_KeyPress(int &KeyAscii)
{
    KeyAscii = digitOrBackspace(KeyAscii);
}

void frmSendTime::min_KeyPress(int &KeyAscii)
{
    KeyAscii = digitOrBackspace(KeyAscii);
}

void frmSendTime::hr_Change()
{
    // Hour: above 12 becomes "1", below 0 becomes "12".
    keepInRange(hr, 12, QStringLiteral("1"), QStringLiteral("12"));
}

void frmSendTime::min_Change()
{
    // Minute: above 59 becomes "00", below 0 becomes "59"; a single digit such as "7" stays until
    // the box loses focus.
    keepInRange(min, 59, QStringLiteral("00"), QStringLiteral("59"));
}

void frmSendTime::hr_LostFocus()
{
    // An empty hour or "0" becomes 1, because the hour runs from 1 to 12.
    if (legacy::leadingNumber(hr->text()) < 1)
        hr->setText(QStringLiteral("1"));
}

void frmSendTime::min_LostFocus()
{
    // Pads to two digits, "" to "00" and "7" to "07", which chosenTime's minute pattern requires.
    if (min->text().isEmpty())
        min->setText(QStringLiteral("00"));
    else if (min->text().size() == 1)
        min->setText(QLatin1Char('0') + min->text());
}

void frmSendTime::upDown_UpClick()
{
    // Steps wrap like a clock: minute 59 goes up to 00 and hour 12 goes up to 1. With AM/PM
    // selected nothing changes here; upDown_Change toggles it instead.
    if (timeField == minuteField) {
        int minute = legacy::leadingNumber(min->text()) + 1;
        if (minute == 60)
            minute = 0;
        min->setText(twoDigits(minute));
    } else if (timeField == hourField) {
        int hour = legacy::leadingNumber(hr->text()) + 1;
        if (hour == 13 || hour == 0)
            hour = 1;
        hr->setText(QString::number(hour));
    }
}

void frmSendTime::upDown_DownClick()
{
    // Minute 00 goes down to 59 and hour 1 goes down to 12.
    if (timeField == minuteField) {
        int minute = legacy::leadingNumber(min->text()) - 1;
        if (minute == -1)
            minute = 59;
        min->setText(twoDigits(minute));
    } else if (timeField == hourField) {
        int hour = legacy::leadingNumber(hr->text()) - 1;
        if (hour == 0)
            hour = 12;
        hr->setText(QString::number(hour));
    }
}

void frmSendTime::upDown_Change()
{
    // Either arrow toggles, since AM/PM has only two values.
    if (timeField == amPmField)
        am_pm->setText(am_pm->text() == pm ? am : pm);
}

bool frmSendTime::chosenTime(QString *time) const
{
    // Example: "9", "05" and PM give "9:05:00 PM". A one-digit minute fails, which is why
    // cmdOk_Click pads it first.
    static const QRegularExpression hourText(QStringLiteral("^\\d{1,2}$"));
    static const QRegularExpression minuteText(QStringLiteral("^\\d{2}$"));
    const QString hour = hr->text(), minute = min->text();
    if (!hourText.match(hour).hasMatch() || !minuteText.match(minute).hasMatch())
        return false;
    if (hour.toInt() < 1 || hour.toInt() > 12 || minute.toInt() > 59)
        return false;
    *time = hour + QLatin1Char(':') + minute + QStringLiteral(":00 ") + am_pm->text();
    return true;
}

// ---- The callers' side ----

frmNewMessage *frmSendTime::servedWindow() const
{
    // A compose window that has gone, is closing or is not loaded counts as none, so nothing is
    // queued from it.
    if (!m_served || m_served->isUnloading() || !m_served->isLoaded())
        return nullptr;
    return m_served.data();
}

void frmSendTime::sendLater(frmNewMessage *window, const QStringList &addresses)
{
    // Shown first; if the dialog is being unloaded after that, nothing is recorded.
    show();
    if (isUnloading())
        return;
    // The recipients on the line are those of the window served; another window's message
    // goes to its own recipients only.
    if (txtChangeDateTime == changeMode || servedWindow() != window) {
        txtChangeDateTime.clear();
        txtToAddress.clear();
        changeEntryLines.clear();
    }
    m_served = window;
    // Each new address is added with a leading comma, skipping empty ones and ones already on the
    // line. An empty line given a, b, a becomes ",a,b"; later calls for the same window add to it.
    QStringList onLine = addressesOf(txtToAddress);
    for (const QString &address : addresses) {
        if (address.isEmpty() || onLine.contains(address))
            continue;
        txtToAddress += QLatin1Char(',') + address;
        onLine.append(address);
    }
}

void frmSendTime::changeSendTime(int entryNumber, const QStringList &entryLines)
{
    show();
    if (isUnloading())
        return;
    // Changing an entry serves no compose window. The entry number rides in txtToAddress, and the
    // caller's lines are kept to find the entry again.
    m_served = nullptr;
    txtChangeDateTime = changeMode;
    txtToAddress = QString::number(entryNumber);
    changeEntryLines = entryLines;
}

// ---- OK and Cancel ----

void frmSendTime::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    // Not while its change of the queue is under way (the dialog takes no input then).
    if (!isEnabled() && reason == CloseReason::User)
        cancel = true;
}

void frmSendTime::cmdOk_Click()
{
    // While the queue change runs the dialog is disabled, so a second press of OK does nothing.
    if (!isEnabled())
        return;
    // A box still being typed in is completed first, as leaving it would.
    hr_LostFocus();
    min_LostFocus();
    const bool change = txtChangeDateTime == changeMode;
    if (!change) {
        frmNewMessage *served = servedWindow();
        // The message is read from the compose window, so it must still be open; if it has gone,
        // the dialog closes with nothing queued.
        if (!served) {
            frmMessageBox::Mes(QStringLiteral("The message to be sent later has been closed, so nothing was "
                                              "queued."));
            unload(CloseReason::Code);
            return;
        }
        // A value that would scramble the message on the wire is never queued: the dialog and
        // the message stay as they are, so that the user can mend the field and press OK again.
        if (const QString cut = served->separatorReport(); !cut.isEmpty()) {
            frmMessageBox::Mes(cut);
            return;
        }
        served->addGroupMessagePrefix();
    }

    QString time;
    if (!chosenTime(&time)) {
        frmMessageBox::Mes(
            QStringLiteral("The hour must be a number from 1 to 12 and the minute a number from "
                           "00 to 59!"));
        return;
    }
    const std::optional<QDate> date = dates::parseShortDate(Tag(selectedDay));
    const std::optional<QTime> at = dates::parseTime(time);
    const QDateTime now = dates::now();
    // Seconds are kept and milliseconds dropped. At 9:05:30 PM today, 9:05 PM is refused and 9:06
    // PM accepted; any later day passes at any time.
    const QTime nowToTheSecond(now.time().hour(), now.time().minute(), now.time().second());
    if (!date || !at || (*date == now.date() && *at <= nowToTheSecond)) {
        frmMessageBox::Mes(QStringLiteral("The date and/or time must be in the future!"));
        return;
    }
    // For example "month/day/year,9:05:00 PM": the day's tag, a comma, then the time.
    const QString scheduleLine = Tag(selectedDay) + QLatin1Char(',') + time;
    if (change)
        changeEntry(scheduleLine);
    else
        appendEntry(scheduleLine);
}

void frmSendTime::appendEntry(const QString &scheduleLine)
{
    frmNewMessage *served = servedWindow();
    // A line holding only commas, such as a group with no addresses, has no recipient at all.
    if (addressesOf(txtToAddress).isEmpty()) {
        frmMessageBox::Mes(QStringLiteral("There are no employees in that group!"));
        return;
    }
    // A message longer than a recipient takes is refused here rather than put in the queue.
    if (const QString tooLong = Delivery::tooLongReport(served->message()); !tooLong.isEmpty()) {
        frmMessageBox::Mes(tooLong);
        return;
    }
    // The recipients line goes into the entry as it stands, leading comma included.
    const queueFile::queueEntry entry = queueFile::fromMessage(served->message(), scheduleLine, txtToAddress);
    // The compose window takes no input either, so that nothing typed there is lost when the
    // answer closes it.
    sending::changeQueue(
        this, [entry](QueueStore &queue) { return queue.append(entry); },
        [this, served = QPointer(served)](const QueueStore::WriteResult &result) {
            // A Refused failure carries its own text; other failures get a prefix. In both cases
            // the dialog stays for another try. The completion holds a QPointer, so a compose
            // window deleted meanwhile reaches finish as null and only the dialog unloads.
            if (result.kind() == QueueStore::WriteFailure::Refused) {
                frmMessageBox::Mes(result.error());
                return;
            }
            if (!result.ok()) {
                frmMessageBox::Mes(QStringLiteral("The message was not queued: ") + result.error());
                return;
            }
            finish(served);
        },
        served);
}

void frmSendTime::changeEntry(const QString &scheduleLine)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^\\d{1,9}$"));
    // No number: no entry is the one meant.
    const QueueStore::WriteResult result = Failure(
        QueueStore::WriteFailure::NotFound, QStringLiteral("\"%1\" is no queued message").arg(txtToAddress));
    // Only a plain number of 1 to 9 digits is looked up, which keeps toInt within int. Anything
    // else goes to the same not-found answer as a missing entry.
    if (!wholeNumber.match(txtToAddress).hasMatch()) {
        changedEntry(result);
        return;
    }
    // The entry is found by its number together with the lines the caller passed.
    const auto which = queueFile::EntryLocator::matching(txtToAddress.toInt(), changeEntryLines);
    sending::changeQueue(
        this, [which, scheduleLine](QueueStore &queue) { return queue.replaceSchedule(which, scheduleLine); },
        [this](const QueueStore::WriteResult &changed) { changedEntry(changed); });
}

void frmSendTime::changedEntry(const QueueStore::WriteResult &result)
{
    // NotFound closes the dialog, since no entry is left to change. Any other failure keeps it
    // open so OK can be tried again.
    if (result.kind() == QueueStore::WriteFailure::NotFound) {
        frmMessageBox::Mes(QStringLiteral("The message is no longer waiting to be sent (it has been sent or "
                                          "deleted), so its send time was not changed."));
        unload(CloseReason::Code);
        return;
    }
    if (!result.ok()) {
        frmMessageBox::Mes(QStringLiteral("The send time was not changed: ") + result.error());
        return;
    }
    finish(nullptr);
}

void frmSendTime::finish(frmNewMessage *served)
{
    // The queue changed: the send timer looks at it again within the short interval.
    programState().sendQueue.restartTimer();
    if (served) {
        // A window that held its message for recipients it had not reached: the new entry keeps
        // it now, so the held ones go (else the message would go out twice).
        served->releaseHeldDeliveries();
        served->unload(CloseReason::Code);
    }
    // The dialog unloads last, after the served window.
    unload(CloseReason::Code);
}

void frmSendTime::cmdCancel_Click()
{
    unload(CloseReason::Code);
}

// ---- Mouse and keys ----

bool frmSendTime::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto *widget = qobject_cast<QWidget *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A click counts only when the left button is released still inside the widget, so
        // dragging off it cancels the click.
        if (!widget || mouse->button() != Qt::LeftButton ||
            !widget->rect().contains(mouse->position().toPoint()))
            break;
        // Cells are found by searching d from index 1, and the position found is the cell's index.
        if (watched == hr)
            hr_Click();
        else if (watched == min)
            min_Click();
        else if (watched == am_pm)
            am_pm_Click();
        else if (const auto cell = std::find(d.begin() + 1, d.end(), watched); cell != d.end())
            d_Click(int(cell - d.begin()));
        break;
    }
    case QEvent::KeyPress: {
        if (watched != hr && watched != min)
            break;
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Keys that move the focus or press a button, and keys that type no character (Delete
        // and the cursor keys), pass.
        if (DialogKeys::isNavigationKey(key->key()) || key->key() == Qt::Key_Delete || text.isEmpty())
            break;
        // A key that types more than one character becomes 0 and is dropped. A digit passes; a
        // letter is turned to 0 by the key filter.
        int KeyAscii = text.size() == 1 ? text.at(0).unicode() : 0;
        if (watched == hr)
            hr_KeyPress(KeyAscii);
        else
            min_KeyPress(KeyAscii);
        // Returning true swallows the key, so the line edit never sees it.
        if (KeyAscii == 0)
            return true;
        break;
    }
    case QEvent::FocusOut: {
        const auto *focus = static_cast<QFocusEvent *>(event);
        // Focus lost to a popup, such as the edit's context menu, is not leaving the box, so the
        // box is not completed then.
        if (focus->reason() == Qt::PopupFocusReason)
            break;
        if (watched == hr)
            hr_LostFocus();
        else if (watched == min)
            min_LostFocus();
        break;
    }
    default:
        break;
    }
    // Everything else, including the keys that pass, goes on to Form's own filter.
    return Form::eventFilter(watched, event);
}
