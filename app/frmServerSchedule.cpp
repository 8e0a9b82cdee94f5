// Scheduled sending: the tick of the program's send timer, and the hand-over of the due entry to a
// delivery. The entry stays in fMessage.dat until the delivery has ended (every recipient delivered, or
// given an entry of its own that a compose window holds until the user has decided); a delivery that
// stops before (the program ends) leaves it queued. An entry the delivery refuses (nothing went out)
// is given back to the user in a compose window, which holds it.
#include "app/frmServer.h"

#include "compose/SenderHandOff.h"
#include "compose/frmNewMessage.h"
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
    Delivery::Order order;
    order.message = message;
    // An empty place in the recipient line is a recipient that cannot be found, reported as such.
    order.addresses = queuedEntry.recipientAddresses();
    order.saveSentSetting = settings->saveSentSetting;
    order.queueDelivery = delivery;
    // A recipient that cannot be reached gets the message back in a new compose window, which
    // holds the entry kept for that recipient.
    order.keepFailed = true;
    const sending::Started started = sending::handOff(std::move(order));
    if (!started.delivery)
        return;
    // A message that cannot go out as it stands (a value holding the separator, from an entry
    // queued by hand or by an older copy, or the own name in the settings) goes back to the user
    // as one with unreadable settings does, after the notice that names the box; its entry stays
    // queued until the user has decided, and the entries beside it go out as they fall due.
    connect(started.delivery, &Delivery::refused, started.delivery,
            [message, delivery] { frmNewMessage::openWith(message)->holdDelivery(delivery); });
    connect(started.delivery, &Delivery::recipientServed, started.delivery,
            [message](const Delivery::Outcome &outcome) {
                if (!outcome.delivered)
                    frmNewMessage::openWith(message)->holdDelivery(outcome.held);
            });
}
