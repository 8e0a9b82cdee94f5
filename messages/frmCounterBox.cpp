/*
 * Shows a count of waiting messages in a small frameless box that stays above other windows, and
 * lets the user drag it, ask for a menu, or double-click to reveal the hidden message windows. The
 * box filters the mouse events of its three labels, so input on a label or on the box itself
 * reaches the same pressed/moved/released helpers. Form_Load reads the kept place from the
 * position file and remembers both the twips it read and the pixel position they gave. topTwips
 * and leftTwips use that pair to write the place back unchanged while the box has not moved. The
 * count is held as the text of the messages label, and the timer blinks that label while an urgent
 * message is counted.
 */
#include "messages/frmCounterBox.h"

#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/frmPassword.h"
#include "settings/positionFile.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "toolbar/SharedCommands.h"

#include <QCursor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace
{
const QColor countBlue(0, 0, 192); // &H00C00000
const QColor countRed(255, 0, 0);

// Rounds to the nearest whole pixel, so a twips value that falls between two pixels goes to the
// closer one.
int toPixels(double twips)
{
    return int(std::lround(twips / legacy::TwipsPerPixel));
}

// Copies the palette, changes the one role and sets it back, so the widget's other roles stay as
// they were.
void colour(QWidget *w, QPalette::ColorRole role, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(role, c);
    w->setPalette(pal);
}
} // namespace

// A function-local static is made on the first call and then shared, so listeners keep their
// connections when a box is unloaded and made again.
CounterBoxRequests &frmCounterBox::requests()
{
    static CounterBoxRequests requests;
    return requests;
}

frmCounterBox::frmCounterBox() : Form(QStringLiteral("CounterBox"))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Dorvane"));
    // It counts what waits until the program ends: a shut-down that a window refuses keeps it.
    setGoesWithProgram(true);
    // Client area 1155 x 615 twips.
    setFixedSize(toPixels(1155), toPixels(615));
    const QString tip = QStringLiteral("Right Click for Menu");

    // Made first and covering the whole client area, so the picture and the count made after it
    // lie above it.
    lblBack = new QLabel(this);
    lblBack->setGeometry(rect());
    lblBack->setAutoFillBackground(true);
    colour(lblBack, QPalette::Window, QColor(255, 255, 225));
    lblBack->setToolTip(tip);

    image = new QLabel(this);
    image->setGeometry(4, 4, 32, 32);
    image->setPixmap(QPixmap(QStringLiteral(":/resources/pictures/messageWindow.png")));
    image->setToolTip(tip);

    // The label's text is the count itself: count() and countMessage read it back with
    // leadingNumber.
    messages = new QLabel(QStringLiteral("0"), this);
    messages->setTextFormat(Qt::PlainText);
    messages->setGeometry(36, 1, width() - 38, height() - 2);
    messages->setAlignment(Qt::AlignCenter);
    QFont digits(QStringLiteral("Liberation Sans"));
    digits.setPointSize(18);
    digits.setBold(true);
    messages->setFont(digits);
    colour(messages, QPalette::WindowText, countBlue);
    messages->setToolTip(tip);

    // Four one-pixel strips along the top, bottom, left and right edges draw the black border;
    // they are made last, so they lie above the labels.
    const QRect frames[4] = {QRect(0, 0, width(), 1), QRect(0, height() - 1, width(), 1),
                             QRect(0, 0, 1, height()), QRect(width() - 1, 0, 1, height())};
    for (int k = 0; k < 4; ++k) {
        lines[k] = new QFrame(this);
        lines[k]->setGeometry(frames[k]);
        lines[k]->setAutoFillBackground(true);
        colour(lines[k], QPalette::Window, Qt::black);
    }

    // Started only while an urgent message is counted; each tick toggles the count's visibility,
    // so one full blink takes 1 s.
    timer = new QTimer(this);
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, &frmCounterBox::timer_Timer);

    // The labels cover the box and would take its clicks, so the box filters their events and
    // drags or opens the menu from them as from itself.
    for (QWidget *w :
         {static_cast<QWidget *>(image), static_cast<QWidget *>(lblBack), static_cast<QWidget *>(messages)})
        w->installEventFilter(this);
}

void frmCounterBox::Form_Load()
{
    const QString mainDir = program().mainDir();
    // A place still being saved (a box let go of a moment ago) is read once it is written.
    const PositionData place = positionFile::readPositionOn(
        programState().placeWork, mainDir, legacy::screenWidthTwips(), legacy::screenHeightTwips(),
        [](const QString &error) { frmMessageBox::Mes(error); });
    // The pixel position is rounded from the twips that were read.
    move(toPixels(place.counterLeft), toPixels(place.counterTop));
    // Kept together with m_placedPixels: a left read as 1000 twips is written back as 1000, not as
    // the rounded pixel converted back, which need not be 1000.
    m_placedTwips = QPoint(int(std::lround(place.counterLeft)), int(std::lround(place.counterTop)));
    m_placedPixels = pos();
    // Above all other windows: the window flags set in the constructor.
}

int frmCounterBox::topTwips() const
{
    // While the box is still where Form_Load put it, the twips read from the file are returned;
    // once it has moved, the pixel position times TwipsPerPixel is returned.
    return pos() == m_placedPixels ? m_placedTwips.y() : pos().y() * legacy::TwipsPerPixel;
}

int frmCounterBox::leftTwips() const
{
    return pos() == m_placedPixels ? m_placedTwips.x() : pos().x() * legacy::TwipsPerPixel;
}

void frmCounterBox::countMessage(bool isUrgent)
{
    // show() runs before the unloading check, and a box that is unloading keeps its count as it
    // stands.
    show();
    if (isUnloading())
        return;
    // Reads the leading number of the label and adds one: "4" becomes "5".
    messages->setText(QString::number(legacy::leadingNumber(messages->text()) + 1));
    if (isUrgent) {
        colour(messages, QPalette::WindowText, countRed);
        timer->start();
    }
}

int frmCounterBox::count() const
{
    return int(legacy::leadingNumber(messages->text()));
}

void frmCounterBox::recount(int count, bool urgentLeft)
{
    // A negative count shows as 0.
    messages->setText(QString::number(qMax(0, count)));
    if (urgentLeft) {
        colour(messages, QPalette::WindowText, countRed);
        timer->start();
        return;
    }
    // With no urgent message left the blink stops, and the label is made visible in case the timer
    // stopped while it was hidden.
    timer->stop();
    messages->setHidden(false);
    colour(messages, QPalette::WindowText, countBlue);
}

void frmCounterBox::timer_Timer()
{
    messages->setHidden(!messages->isHidden());
}

void frmCounterBox::Dragger(int button)
{
    if (button == 1) {
        // The box follows the pointer until the button is let go; then its place is kept.
        m_dragging = true;
        // The pointer's offset from the box's corner; moved() keeps it, so the box does not jump
        // to put its corner under the pointer.
        m_grabOffset = QCursor::pos() - pos();
    } else if (button == 2) {
        // The menu place is the pointer in screen coordinates; the start-up window answers the
        // signal.
        emit requests().menuWanted(QCursor::pos());
    }
}

void frmCounterBox::SaveLocation()
{
    // Saved on a thread of its own: the box does not wait for a slow disk.
    positionFile::saveOn(
        programState().placeWork,
        [mainDir = program().mainDir(), top = topTwips(), left = leftTwips(),
         screenWidth = legacy::screenWidthTwips(), screenHeight = legacy::screenHeightTwips()] {
            // Every value is captured by copy, so the saving thread never touches the box, which
            // may be gone by then.
            return positionFile::saveCounterPlace(mainDir, top, left, screenWidth, screenHeight);
        },
        [](const QString &error) { frmMessageBox::Mes(error); });
}

bool frmCounterBox::pressed(QMouseEvent *event)
{
    // Maps Qt's buttons to Dragger's codes: 1 for left, 2 for right, 0 for any other.
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 0;
    Dragger(button);
    if (button == 1)
        m_grabOffset = event->globalPosition().toPoint() - pos();
    // Always consumed, so a filtered label never handles the press itself.
    return true;
}

void frmCounterBox::moved(QMouseEvent *event)
{
    // The box moves only during a drag that began with a left press on it and while the left
    // button is still held.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_grabOffset);
}

void frmCounterBox::released(QMouseEvent *event)
{
    // The place is saved once, when the drag ends, not on each move.
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        SaveLocation();
    }
}

bool frmCounterBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only the three labels are handled here; every other object goes to the base filter.
    if (watched == image || watched == lblBack || watched == messages) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return pressed(static_cast<QMouseEvent *>(event));
        case QEvent::MouseMove:
            moved(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseButtonRelease:
            released(static_cast<QMouseEvent *>(event));
            return true;
        // A double click on any of the labels reveals the messages instead of being treated as a
        // press.
        case QEvent::MouseButtonDblClick:
            ShowMessages();
            return true;
        default:
            break;
        }
    }
    return Form::eventFilter(watched, event);
}

void frmCounterBox::mousePressEvent(QMouseEvent *event)
{
    pressed(event);
}
void frmCounterBox::mouseMoveEvent(QMouseEvent *event)
{
    moved(event);
}
void frmCounterBox::mouseReleaseEvent(QMouseEvent *event)
{
    released(event);
}

void frmCounterBox::ShowMessages()
{
    // The settings are read again from the main directory at each double click.
    const auto data = loadYourData(program().mainDir());
    // Without a readable settings file the password cannot be known: nothing is revealed.
    if (!data)
        return;
    // Opening the manager, revealing or the password prompt can lead to this box being deleted;
    // the guarded pointer then becomes null and unload is skipped.
    QPointer<frmCounterBox> self(this);
    // In the folder style the message manager opens instead of the message windows.
    if (data->notifyStyle == NotifyStyle::Folder) {
        sharedCommands::openMessageManager();
        if (self)
            self->unload(CloseReason::Code);
        return;
    }
    // With no password code set, the windows are revealed without asking.
    if (!data->passwordCode) {
        reveal();
        if (self)
            self->unload(CloseReason::Code);
        return;
    }
    const GateResult result =
        passwordGate(data->passwordCode, PasswordMode::ignoreCase, CancelWord::AlwaysCancels);
    // On any other result the box stays open and keeps its count.
    if (result == GateResult::Passed) {
        reveal();
        if (self)
            self->unload(CloseReason::Code);
    }
    // A password prompt still open after the gate is closed, whatever the result was.
    if (frmPassword *prompt = Form::existingSingle<frmPassword>())
        prompt->unload(CloseReason::Code);
}

void frmCounterBox::reveal()
{
    // The messages counted without a window get theirs now.
    emit requests().windowsWanted();
    // Each window tagged ServerWindow that is hidden is shown; windows already visible are left as
    // they are.
    for (Form *w : Form::formsWithTag(QStringLiteral("ServerWindow")))
        if (!w->isVisible())
            w->show();
}
