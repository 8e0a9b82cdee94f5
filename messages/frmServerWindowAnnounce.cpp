// Announcing a message window: style, sound and closing rules, and the fixed size.
#include "messages/frmServerWindow.h"

#include "messages/frmCounterBox.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/announcement.h"
#include "settings/frmPassword.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>

namespace
{
// Whether the password was given since the last incoming message.
bool passwordEntered()
{
    return programState().pEntered;
}

// Whether a restored message window is kept out of sight until the password is given.
bool keptUntilPassword(const yourData &settings)
{
    return settings.notifyStyle == NotifyStyle::Min && settings.passwordCode && !passwordEntered();
}
} // namespace

void frmServerWindow::placeAt(const CascadePlace &place)
{
    t = place.top;
    l = place.left;
    move(legacy::twipsToPixels(int(place.left)), legacy::twipsToPixels(int(place.top)));
}

void frmServerWindow::playMessageSound(const yourData &settings, bool urgent)
{
    const SoundSetting &sound = urgent ? settings.urgentSound : settings.normalSound;
    if (!sound.play || sound.file.isEmpty()) // no settings file: nothing to play
        return;
    program().wavePlayer().PlayWav(sound.file);
}

void frmServerWindow::placeByCascade()
{
    placeAt(programState().cascade.take(legacy::screenWidthTwips(), legacy::screenHeightTwips()));
}

void frmServerWindow::ShowMessage()
{
    // A message that could not be stored exists only in this window: it is shown, whatever the
    // style.
    const announcement::Decision decision = announcement::decide(settings.notifyStyle, !saveFailed, true);
    if (decision.fileAsRead)
        turnIntoReadFile();
    if (decision.counted)
        frmCounterBox::instance()->countMessage(urgent);
    if (decision.show) {
        // Minimised first, then shown: it becomes the active form with its taskbar button.
        if (decision.minimised)
            setWindowState(windowState() | Qt::WindowMinimized);
        show();
    } else {
        hide();
    }
}

void frmServerWindow::PlayWav()
{
    const announcement::Decision decision = announcement::decide(settings.notifyStyle, !saveFailed, true);
    if (!decision.keepsWindow) {
        // Stored as read and counted: the window has done its work.
        unload(CloseReason::Code);
        return;
    }
    if (decision.playsSound)
        playMessageSound(settings, urgent);
}

void frmServerWindow::turnIntoReadFile()
{
    if (outfile.isEmpty())
        return;
    // A file that cannot be renamed (gone already, say) is reported; the window goes on
    // and can still be closed.
    const Result<QString> result = messageFile::markRead(outfile);
    if (!result.ok())
        frmMessageBox::Mes(result.error());
    else if (storedFile)
        *storedFile = result.value();
}

void frmServerWindow::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    if (lowMemory)
        return;
    if (settings.notifyStyle == NotifyStyle::Folder)
        return;
    if (settings.notifyStyle == NotifyStyle::Min && isMinimized() && !passwordEntered()) {
        cancel = true;
        return;
    }
    if (mustReply.isSet()) {
        cancel = true;
        frmMessageBox::Mes(QStringLiteral("You must acknowledge or reply to this message!"));
        return;
    }
    if (reason == CloseReason::User)
        turnIntoReadFile();
}

QSize frmServerWindow::fixedOuterSize() const
{
    const int heightTwips = settings.toolbarStyle == ToolbarStyle::PicturesAndText ? 5171 : 4980;
    return QSize(qRound(4890 / 15.0), qRound(heightTwips / 15.0));
}

void frmServerWindow::applyFixedSize()
{
    // The window system's frame (known once the window exists) is part of the outer size.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize target = fixedOuterSize() - frame;
    if (size() != target || minimumSize() != target || maximumSize() != target)
        setFixedSize(target);
}

void frmServerWindow::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    applyFixedSize();
}

void frmServerWindow::Form_Resize()
{
    if (loadingWindow)
        return;
    if (inResize) {
        // The window system may report the restore only after the window was sent back (the
        // request to minimise was then taken for the state it already had): while the prompt
        // asks, such a restore sends it back once more.
        if (keptUntilPassword(settings) && !isMinimized())
            setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    if (isMinimized())
        return;
    inResize = true;
    QPointer<frmServerWindow> self(this);
    if (keptUntilPassword(settings)) {
        // The message stays out of sight while the prompt asks: back into the taskbar at once.
        // The window is minimised rather than hidden, so that the window manager's own state
        // follows: a window hidden after a restore keeps the window system's "start minimised"
        // mark, and the window manager would minimise it again when it is shown.
        setWindowState(windowState() | Qt::WindowMinimized);
        const GateResult result =
            passwordGate(settings.passwordCode, PasswordMode::exactCase, CancelWord::AlwaysCancels);
        if (!self)
            return;
        if (result == GateResult::Passed || result == GateResult::NoGate) {
            programState().pEntered = true;
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
        }
        // Otherwise it stays minimised, its taskbar button in place.
    }
    if (self && !isMinimized())
        applyFixedSize();
    if (self)
        inResize = false;
}

// The window manager frames a shown window afterwards, which moves its client area: the frame
// is known only then, and the fixed size must make room for it.
void frmServerWindow::moveEvent(QMoveEvent *event)
{
    Form::moveEvent(event);
    if (!isMinimized())
        applyFixedSize();
}

void frmServerWindow::resizeEvent(QResizeEvent *event)
{
    Form::resizeEvent(event);
    Form_Resize();
}

void frmServerWindow::changeEvent(QEvent *event)
{
    Form::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}
