// Scheduled sending: the tick of the program's send timer, and the hand-over of the due entry to the hidden
// sender. The entry stays in fMessage.dat until the sender's chain has ended (every recipient delivered, or
// given an entry of its own that a compose window holds until the user has decided); a chain that stops
// before (the program ends) leaves it queued.
#include "app/frmServer.h"

#include "compose/frmNewMessage.h"
#include "compose/frmSendMessage.h"
#include "platform/dates.h"
#include "platform/frmMessageBox.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/queueMessage.h"

#include <QTimer>

void frmServer::sendTimer_Timer()
{
    const QueueScheduler::TickResult result = programState().sendQueue.tick(dates::now());
    if (!result.notice.isEmpty())
        frmMessageBox::Mes(result.notice);
    if (result.due)
        SendQueuedMessage(*result.due, result.delivery);
}

void frmServer::SendQueuedMessage(const queueFile::queueEntry &queuedEntry, int delivery)
{
    // The message goes out under the name and address the settings hold now.
    const Result<yourData> settings = loadYourData(mainDir);
    const QString queuedRecipient = queuedEntry.recipients();
    const QString queuedAddress = queuedEntry.firstRecipient();

    const Message message = queueFile::toMessage(queuedEntry, settings ? settings->ownName : QString(),
                                                 settings ? settings->ownAddress : QString());
    if (!settings) {
        // Without a sender's name the message goes back to the user; its entry stays queued
        // until the user has decided.
        frmNewMessage::openWith(message)->holdDelivery(delivery);
        frmMessageBox::Mes(QStringLiteral("A message due to be sent was not sent, because yourdata.dat "
                                          "cannot be read. It is shown in a new message window."));
        return;
    }
    frmSendMessage *sender = frmSendMessage::handOff();
    sender->load();
    sender->message = message;
    // A recipient that cannot be reached gets the message back in a new compose window, which
    // holds the entry kept for that recipient. The chain's end takes the entry out of the queue;
    // a sender unloaded before (the program ends) leaves it queued.
    sender->giveBack = [](const Message &m, int held) { frmNewMessage::openWith(m)->holdDelivery(held); };
    sender->queueDelivery = delivery;
    sender->toAddress = queuedRecipient;
    sender->sendAddress = queuedAddress;
    sender->setSendNow(true);
}
