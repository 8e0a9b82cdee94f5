// Messages that wait without a window: in the "countBox" and "folder" styles a message is only
// stored and counted, and its window is made when the user asks to see it.
#include "exchange/frmCounterBox.h"
#include "exchange/frmMessageBox.h"
#include "exchange/frmServer.h"
#include "exchange/frmServerWindow.h"

#include <QPointer>

namespace
{

const QString countBoxStyle = QStringLiteral("countBox");
const QString folderStyle = QStringLiteral("folder");

// A received message's window as the listener fills it.
void fillReceived(frmServerWindow *window, const messageFile::receivedMessage &message)
{
    window->setWindowTitle(QStringLiteral("From: ") + message.fromName);
    window->fromName = message.fromName;
    window->fromAddress = message.fromAddress;
    window->urgent = message.urgent;
    window->mustReply = message.mustReply;
    frmServerWindow::messageContent content;
    content.mustAcknowledge = message.mustReply == QLatin1String("1");
    content.subject = message.lblSubject;
    content.name = message.lblName;
    content.company = message.lblCompany;
    content.accountNum = message.lblAccountNum;
    content.phoneNum = message.lblPhoneNum;
    content.ext = message.lblExt;
    content.faxNum = message.lblFaxNum;
    // Every flag that came as "1" is shown and enabled.
    content.checkShown = message.checked;
    content.checkEnabled = message.checked;
    content.text = message.txtMessage;
    content.dateReceived = message.lblDateReceived;
    window->fillMessage(content);
    window->setTimeReceived(message.lblTimeReceived);
}

// A stored unread message's window as start-up reopens it.
void fillStored(frmServerWindow *window, const messageFile::fileContent &file)
{
    frmServerWindow::messageContent shown = window->takeStored(file);
    if (file.urgentSet())
        window->urgent = QStringLiteral("1");
    window->mustReply = file.chkMustReply.trimmed();
    shown.mustAcknowledge = file.mustReplySet();
    shown.text = file.txtMessage();
    window->fillMessage(shown);
}

} // namespace

frmServer::waitingMessage frmServer::waitingForArrival(const messageFile::receivedMessage &message)
{
    waitingMessage waiting;
    waiting.fill = [message](frmServerWindow *window) { fillReceived(window, message); };
    waiting.urgent = message.urgent == QLatin1String("1");
    waiting.mustReply = message.mustReply;
    return waiting;
}

frmServer::waitingMessage frmServer::waitingForStored(const messageFile::fileContent &content,
                                                      const QString &path)
{
    waitingMessage waiting;
    waiting.fill = [content](frmServerWindow *window) { fillStored(window, content); };
    waiting.outfile = path;
    waiting.urgent = content.urgentSet();
    waiting.mustReply = content.chkMustReply.trimmed();
    return waiting;
}

std::optional<yourData> frmServer::windowlessSettings() const
{
    auto data = loadYourData(mainDir);
    if (data && (data->notifyStyle == countBoxStyle || data->notifyStyle == folderStyle))
        return data;
    return std::nullopt;
}

frmServerWindow *frmServer::makeWindow(const waitingMessage &message)
{
    QPointer<frmServerWindow> window = new frmServerWindow();
    if (lowMemory == QLatin1String("lowMem")) {
        // The window could not be set up (its loading said so).
        if (window)
            window->unload(CloseReason::Code);
        lowMemory.clear();
        return nullptr;
    }
    if (!window)
        return nullptr;
    if (message.settings) {
        window->settings = *message.settings;
        window->haveSettings = true;
    }
    message.fill(window);
    if (!message.outfile.isEmpty())
        window->outfile = message.outfile;
    placeAt(window, message.place ? *message.place : takeCascadePlace());
    return window;
}

// What the window's announcement and sound do in these styles, without the window: a reopened
// unread file is filed as read at once in the "folder" style (the window's outfile keeps the
// unread name), the counter box counts the message, and a message that has just arrived gets its
// sound, or, in the "folder" style, has been filed and waits no more.
void frmServer::announceWaiting(waitingMessage message, bool arrived)
{
    const bool filed = message.settings->notifyStyle == folderStyle;
    QPointer<frmServer> self(this);
    if (filed && message.outfile.endsWith(messageFile::unreadExtension)) {
        const messageFile::saveResult result = messageFile::markRead(message.outfile);
        if (!result.ok())
            frmMessageBox::Mes(result.error);
        if (!self)
            return;
    }
    frmCounterBox::instance()->countMessage(message.urgent);
    if (!self || (arrived && filed))
        return;
    const yourData settings = *message.settings;
    m_waiting.append(std::move(message));
    if (arrived)
        playMessageSound(settings, m_waiting.constLast().urgent);
}

void frmServer::playMessageSound(const yourData &settings, bool urgent)
{
    const QString sound = urgent ? settings.urgentSound : settings.normalSound;
    if (sound == QLatin1String(urgent ? "noUrgentSound" : "noSound"))
        return;
    if (sound.isEmpty()) // no settings file: nothing to play
        return;
    MMControl.PlayWav(sound);
}

void frmServer::makeWaitingWindows()
{
    QPointer<frmServer> self(this);
    while (self && !m_waiting.isEmpty()) {
        // A window that cannot be set up leaves its message where it is stored.
        const waitingMessage message = m_waiting.takeFirst();
        makeWindow(message);
    }
}

// A hidden message window refuses the shut-down while its message must be acknowledged (never in
// the "folder" style).
void frmServer::makeRefusingWindows()
{
    QPointer<frmServer> self(this);
    for (qsizetype i = 0; self && i < m_waiting.size();) {
        const waitingMessage &message = m_waiting.at(i);
        if (message.mustReply == QLatin1String("1") && message.settings->notifyStyle != folderStyle)
            makeWindow(m_waiting.takeAt(i));
        else
            ++i;
    }
}
