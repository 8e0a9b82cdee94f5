/*
 * Gathers the commands that several windows run and the colouring they share. Each command finds
 * or makes the window it needs and shows it, and failures of the help file are reported through
 * the message box. Colour comes two ways: paint puts the colours in a control's palette, while
 * paintBackground attaches one BackgroundFill per area. That fill, found again by its object name,
 * paints the exposed rectangle before the area paints itself, and backgroundOf reads its colour
 * back.
 */
#include "app/SharedCommands.h"

#include "compose/frmNewMessage.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"
#include "settings/frmSettings.h"
#include "toolbar/ImageToolbar.h"
#include "toolbar/frmImages.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace sharedCommands
{

void showHelp()
{
    // Checking that the file exists first lets a missing file get its own message, apart from one
    // the viewer could not open.
    const QString helpFile = QDir(program().mainDir()).filePath(QStringLiteral("Dorvane.hlp"));
    if (!QFileInfo::exists(helpFile)) {
        frmMessageBox::Mes(
            QStringLiteral("The help file %1 could not be found.").arg(QDir::toNativeSeparators(helpFile)));
        return;
    }
    if (!webPages::open(QUrl::fromLocalFile(helpFile)))
        frmMessageBox::Mes(
            QStringLiteral("The help file %1 could not be opened.").arg(QDir::toNativeSeparators(helpFile)));
}

void showAbout()
{
    Form::single<frmAbout>()->show();
}

void openSettings()
{
    // An open settings window is unloaded before load(), so the shown window is loaded afresh
    // rather than reused.
    if (frmSettings *settings = Form::existingSingle<frmSettings>())
        settings->unload(CloseReason::Code);
    frmSettings::instance()->load();
}

void openMakerPage()
{
    webPages::open(QUrl(webPages::makerPage));
}

PictureBox *makerLogo(QWidget *area, bool big, const QPoint &place, std::function<void()> click)
{
    auto *logo = new PictureBox(area);
    logo->setPicture(frmImages::stored(big ? QStringLiteral(":/resources/pictures/brannockLogoBig.png")
                                           : QStringLiteral(":/resources/pictures/brannockLogo.png")));
    logo->move(place);
    logo->setToolTip(QStringLiteral("Brannock Web Site"));
    logo->setCursor(Qt::PointingHandCursor);
    logo->onClick = std::move(click);
    return logo;
}

void forwardMessage(const Message &message)
{
    frmNewMessage *compose = frmNewMessage::instance();
    compose->setWindowTitle(QStringLiteral("Forward message from: ") + message.fromName);
    // Only the subject changes, so the forward keeps the sender, text and details of the original.
    Message forwarded = message;
    forwarded.txtSubject = QStringLiteral("Fwd: ") + message.txtSubject;
    const Message composing = compose->message();
    // The flags come from the compose window, not the original: an urgent original forwarded from
    // a window whose Urgent is clear goes out not urgent.
    forwarded.chkUrgent = composing.chkUrgent;
    forwarded.chkMustReply = composing.chkMustReply;
    compose->fillMessage(forwarded);
    compose->show();
}

void openMessageManager(QWidget *caller)
{
    if (!caller) {
        // With no calling window, the wait pointer is set for the whole program and restored after
        // Reopen.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        frmOpenFile::Reopen();
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    // The caller may be gone once Reopen returns; the QPointer is then null, and only a live
    // window has its cursor unset.
    QPointer<QWidget> self(caller);
    caller->setCursor(Qt::WaitCursor);
    frmOpenFile::Reopen();
    if (self)
        self->unsetCursor();
}

void paint(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Button, background); // a check box fills its background with it
    pal.setColor(QPalette::ButtonText, text);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

namespace
{

// Fills its area before the area paints itself. A palette would pass the colour on to every
// control on the area that has no colour of its own: text-box frames, lists, scroll bars.
class BackgroundFill : public QObject
{
public:
    explicit BackgroundFill(QWidget *area) : QObject(area)
    {
        setObjectName(QStringLiteral("backgroundFill"));
        area->installEventFilter(this);
    }
    QColor colour;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the parent's paint events are filled, and the event still goes on, so the area
        // draws its own content over the fill.
        if (watched == parent() && event->type() == QEvent::Paint) {
            auto *area = static_cast<QWidget *>(watched);
            QPainter painter(area);
            painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), colour);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void paintBackground(QWidget *area, const QColor &background)
{
    // Only direct children are searched, so a fill on a child area is not mistaken for this
    // area's.
    auto *fill = dynamic_cast<BackgroundFill *>(
        area->findChild<QObject *>(QStringLiteral("backgroundFill"), Qt::FindDirectChildrenOnly));
    // Later calls reuse the one fill and only change its colour, so fills never stack.
    if (!fill)
        fill = new BackgroundFill(area);
    fill->colour = background;
    // The palette's own fill is turned off so it cannot paint over what the filter drew.
    area->setAutoFillBackground(false);
    // The fill covers every pixel of what is painted: nothing beneath the area needs painting.
    area->setAttribute(Qt::WA_OpaquePaintEvent, background.alpha() == 255);
    area->update();
}

QColor backgroundOf(const QWidget *area)
{
    const auto *fill = dynamic_cast<const BackgroundFill *>(
        area->findChild<QObject *>(QStringLiteral("backgroundFill"), Qt::FindDirectChildrenOnly));
    // An area that never went through paintBackground has no fill, so an invalid colour is
    // returned.
    return fill ? fill->colour : QColor();
}

void applyWindowColors(QWidget *client, const QList<QWidget *> &captions, const QColor &background,
                       const QColor &text, const QList<QWidget *> &filled)
{
    paintBackground(client, background);
    for (QWidget *area : filled)
        paintBackground(area, background);
    for (QWidget *caption : captions)
        paint(caption, background, text);
}

} // namespace sharedCommands
