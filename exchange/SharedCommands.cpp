/*
 * Shared commands that several windows call: opening the help file, the About box, the settings
 * window and the maker page, forwarding a message into the new-message window, reopening the
 * message manager under a wait cursor, and colouring widgets through their palettes. Help-file
 * failures are reported through the message box and nothing is returned to the caller.
 */
#include "exchange/SharedCommands.h"

#include "compose/frmNewMessage.h"
#include "exchange/frmMessageBox.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"
#include "settings/frmSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace sharedCommands
{

void showHelp()
{
    const QString helpFile = QDir(program().mainDir()).filePath(QStringLiteral("Dorvane.hlp"));
    // The help file is looked for in the program's main directory, and when it is missing no open
    // is attempted.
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
    // An existing settings window is unloaded first, so each opening loads it afresh.
    if (frmSettings *settings = Form::existingSingle<frmSettings>())
        settings->unload(CloseReason::Code);
    frmSettings::instance()->load();
}

void openMakerPage()
{
    webPages::open(QUrl(webPages::makerPage));
}

void forwardMessage(const Message &message)
{
    frmNewMessage *compose = frmNewMessage::instance();
    compose->setWindowTitle(QStringLiteral("Forward message from: ") + message.fromName);
    Message forwarded = message;
    forwarded.txtSubject = QStringLiteral("Fwd: ") + message.txtSubject;
    // The forwarded copy keeps every field of the original except the subject, which gets "Fwd: ",
    // and the urgent and must-reply flags, which stay as the compose window already had them.
    const Message composing = compose->message();
    forwarded.chkUrgent = composing.chkUrgent;
    forwarded.chkMustReply = composing.chkMustReply;
    compose->fillMessage(forwarded);
    compose->show();
}

void openMessageManager(QWidget *caller)
{
    if (!caller) {
        // Without a caller, the wait cursor is set for the whole application.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        frmOpenFile::Reopen();
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    // The caller may be destroyed while Reopen runs; the QPointer is then null, so the cursor is
    // only reset on a window that still exists.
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

void paintBackground(QWidget *client, const QColor &background)
{
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, background);
    client->setPalette(pal);
    client->setAutoFillBackground(true);
}

} // namespace sharedCommands
