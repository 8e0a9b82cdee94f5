// Scheduled sending: the tick of the start-up window's send timer, and the hand-over of the
// entry it took out of the queue to the hidden sender.
#include "exchange/frmServer.h"

#include "exchange/frmMessageBox.h"
#include "exchange/frmSendMessage.h"
#include "exchange/queueMessage.h"
#include "platform/dates.h"
#include "settings/yourData.h"

#include <QTimer>

void frmServer::sendTimer_Timer()
{
    const QueueScheduler::TickResult result = scheduler.tick(dates::now());
    if (result.interval)
        sendTimer->setInterval(*result.interval);
    if (!result.notice.isEmpty())
        frmMessageBox::Mes(result.notice);
    if (result.taken) {
        queuedEntry = *result.taken;
        SendQueuedMessage();
    }
}

void frmServer::SendQueuedMessage()
{
    // The message goes out under the name and address the settings hold now.
    const Result<yourData> settings = loadYourData(mainDir);
    const QString queuedRecipient = queuedEntry.recipients();
    const QString queuedAddress = queuedEntry.firstRecipient();

    frmSendMessage *sender = frmSendMessage::handOff();
    sender->load();
    sender->laterMessage = true;
    sender->txtData = payload::join(queueFile::toMessage(
        queuedEntry, settings ? settings->ownName : QString(), settings ? settings->ownAddress : QString()));
    if (!settings) {
        // The entry has left the queue: without a sender's name it goes back to the user.
        sender->SendLaterOpen();
        sender->unload(CloseReason::Code);
        frmMessageBox::Mes(QStringLiteral("A message due to be sent was not sent, because yourdata.dat "
                                          "cannot be read. It is shown in a new message window."));
        return;
    }
    sender->toAddress = queuedRecipient;
    sender->sendAddress = queuedAddress;
    sender->setSendNow(true);
}
