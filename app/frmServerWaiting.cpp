// Messages that wait without a window: in the "countBox" and "folder" styles a message is only
// stored and counted, and its window is made when the user asks to see it.
#include "app/frmServer.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "store/ProgramState.h"

#include <QPointer>

std::optional<yourData> frmServer::windowlessSettings() const
{
    // As a new message window would read them.
    auto data = loadYourData(program().mainDir());
    if (data && (data->notifyStyle == NotifyStyle::CountBox || data->notifyStyle == NotifyStyle::Folder))
        return *data;
    return std::nullopt;
}

frmServerWindow *frmServer::makeWindow(const WaitingMessage &message)
{
    if (message.textShare)
        *message.textShare = {}; // the window takes the share of the text
    QPointer<frmServerWindow> window = new frmServerWindow();
    if (!window)
        return nullptr;
    if (window->lowMemory) {
        // The window could not be set up (its loading said so).
        window->unload(CloseReason::Code);
        return nullptr;
    }
    if (message.settings) {
        window->settings = *message.settings;
        window->haveSettings = true;
    }
    window->fillMessage(message.message);
    if (!message.outfile.isEmpty())
        window->outfile = message.outfile;
    window->placeAt(message.place ? *message.place : takeCascadePlace());
    return window;
}

// What the window's announcement and sound do in these styles, without the window: a reopened
// unread file is filed as read at once in the "folder" style (the window's outfile keeps the
// unread name), the counter box counts the message, and a message that has just arrived gets its
// sound, or, in the "folder" style, has been filed and waits no more.
void frmServer::announceWaiting(WaitingMessage message, bool arrived)
{
    const bool filed = message.settings->notifyStyle == NotifyStyle::Folder;
    QPointer<frmServer> self(this);
    if (filed && message.outfile.endsWith(messageFile::unreadExtension)) {
        const Result<QString> result = messageFile::markRead(message.outfile);
        if (!result.ok())
            frmMessageBox::Mes(result.error());
        if (!self)
            return;
    }
    const bool urgent = message.message.chkUrgent.isSet();
    frmCounterBox::instance()->countMessage(urgent);
    if (!self || (arrived && filed))
        return;
    const yourData settings = *message.settings;
    message.textShare = std::make_shared<WindowTextBudget::Share>(
        programState().windowText.take(WindowTextBudget::cost(message.message)));
    m_waiting.append(std::move(message));
    if (arrived)
        frmServerWindow::playMessageSound(settings, urgent);
}

void frmServer::makeWaitingWindows()
{
    QPointer<frmServer> self(this);
    while (self && !m_waiting.isEmpty()) {
        // A window that cannot be set up leaves its message where it is stored.
        const WaitingMessage message = m_waiting.takeFirst();
        makeWindow(message);
    }
}

// A hidden message window refuses the shut-down while its message must be acknowledged (never in
// the "folder" style).
void frmServer::makeRefusingWindows()
{
    QPointer<frmServer> self(this);
    for (qsizetype i = 0; self && i < m_waiting.size();) {
        const WaitingMessage &message = m_waiting.at(i);
        if (message.message.chkMustReply.isSet() && message.settings->notifyStyle != NotifyStyle::Folder)
            makeWindow(m_waiting.takeAt(i));
        else
            ++i;
    }
}
