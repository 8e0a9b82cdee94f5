// Messages that wait without a window: in the "countBox" and "folder" styles a message is only
// stored and counted, and its window is made when the user asks to see it.
#include "app/frmServer.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "settings/announcement.h"
#include "store/ProgramState.h"

#include <QPointer>

#include <algorithm>

std::optional<yourData> frmServer::windowlessSettings() const
{
    // As a new message window would read them.
    auto data = loadYourData(program().mainDir());
    if (data && (data->notifyStyle == NotifyStyle::CountBox || data->notifyStyle == NotifyStyle::Folder))
        return *data;
    return std::nullopt;
}

frmServerWindow *frmServer::makeWindow(const WaitingMessage &message, const std::optional<yourData> &settings)
{
    if (message.textShare)
        *message.textShare = {}; // the window takes the share of the text
    QPointer<frmServerWindow> window = new frmServerWindow(message.settings ? message.settings : settings);
    if (!window)
        return nullptr;
    if (window->lowMemory) {
        // The window could not be set up (its loading said so).
        window->unload(CloseReason::Code);
        return nullptr;
    }
    window->fillMessage(message.message);
    if (!message.outfile.isEmpty())
        window->outfile = message.outfile;
    window->placeAt(message.place ? *message.place : takeCascadePlace());
    return window;
}

// What the window's announcement and sound do in these styles, without the window (the one
// decision of settings/announcement.h): a reopened unread file is filed as read at once in the
// "folder" style (the window's outfile keeps the unread name), the counter box counts the
// message, and a message that has just arrived gets its sound, or, in the "folder" style, has been
// filed and waits no more.
void frmServer::announceWaiting(WaitingMessage message, bool arrived)
{
    const announcement::Decision decision =
        announcement::decide(message.settings->notifyStyle, true, arrived);
    QPointer<frmServer> self(this);
    if (decision.fileAsRead && message.outfile.endsWith(messageFile::unreadExtension)) {
        const Result<QString> result = messageFile::markRead(message.outfile);
        if (!result.ok())
            frmMessageBox::Mes(result.error());
        if (!self)
            return;
    }
    const bool urgent = message.message.chkUrgent.isSet();
    if (decision.counted)
        frmCounterBox::instance()->countMessage(urgent);
    if (!self || !decision.keepsWindow)
        return;
    const yourData settings = *message.settings;
    message.textShare = std::make_shared<WindowTextBudget::Share>(
        programState().windowText.take(WindowTextBudget::cost(message.message)));
    m_waiting.append(std::move(message));
    if (decision.playsSound)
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
// the "folder" style). The counter box then counts the messages that still wait: red and
// blinking only while one of them is urgent.
void frmServer::makeRefusingWindows()
{
    QPointer<frmServer> self(this);
    qsizetype taken = 0;
    for (qsizetype i = 0; self && i < m_waiting.size();) {
        const WaitingMessage &message = m_waiting.at(i);
        if (announcement::refusesShutDown(message.settings->notifyStyle,
                                          message.message.chkMustReply.isSet())) {
            makeWindow(m_waiting.takeAt(i));
            ++taken;
        } else {
            ++i;
        }
    }
    if (!self || taken == 0)
        return;
    if (frmCounterBox *box = Form::existingSingle<frmCounterBox>()) {
        const bool urgentLeft =
            std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                        [](const WaitingMessage &m) { return m.message.chkUrgent.isSet(); });
        box->recount(box->count() - int(taken), urgentLeft);
    }
}
