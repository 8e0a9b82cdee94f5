// Scheduled sending: the tick of the program's send timer, and the hand-over of the due entry to the hidden
// sender. The entry stays in fMessage.dat until the sender's chain has ended (every recipient delivered or
// the message given back in a compose window); a chain that stops before (the program ends) leaves it queued.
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
        SendQueuedMessage();
}

void frmServer::SendQueuedMessage()
{
    // The message goes out under the name and address the settings hold now.
    const Result<yourData> settings = loadYourData(mainDir);
    SendQueue *queue = &programState().sendQueue;
    const queueFile::queueEntry queuedEntry = queue->queuedEntry;
    const QString queuedRecipient = queuedEntry.recipients();
    const QString queuedAddress = queuedEntry.firstRecipient();
    const int delivery = queue->queuedDelivery;

    const Message message = queueFile::toMessage(queuedEntry, settings ? settings->ownName : QString(),
                                                 settings ? settings->ownAddress : QString());
    if (!settings) {
        // Without a sender's name the message goes back to the user, and only then leaves the
        // queue.
        frmNewMessage::openWith(message);
        QString text = QStringLiteral("A message due to be sent was not sent, because yourdata.dat "
                                      "cannot be read. It is shown in a new message window.");
        if (const QString notice = queue->scheduler().deliveryEnded(delivery); !notice.isEmpty())
            text += QStringLiteral("\n\n") + notice;
        frmMessageBox::Mes(text);
        return;
    }
    frmSendMessage *sender = frmSendMessage::handOff();
    sender->load();
    sender->laterMessage = true;
    sender->message = message;
    // A recipient that cannot be reached gets the message back in a new compose window.
    sender->giveBack = &frmNewMessage::openWith;
    // The chain's end takes the entry out of the queue; a sender unloaded before (the program
    // ends) leaves it queued. A chain's end unloads its sender too, after the take-out.
    connect(sender, &frmSendMessage::chainFinished, queue, [queue, delivery] {
        if (const QString notice = queue->scheduler().deliveryEnded(delivery); !notice.isEmpty())
            frmMessageBox::Mes(notice);
    });
    connect(sender, &Form::unloaded, queue,
            [queue, delivery] { queue->scheduler().deliveryStopped(delivery); });
    sender->toAddress = queuedRecipient;
    sender->sendAddress = queuedAddress;
    sender->setSendNow(true);
}
