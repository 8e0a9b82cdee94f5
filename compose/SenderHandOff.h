#pragma once
// The one way a message starts on its way, for every window that sends: a compose window's Send
// Now, a reply, an acknowledgement and the queue's due entry. The hand-off starts a Delivery owned
// by the program's state, not by the window: a window that closes meanwhile does not stop it. The
// delivery puts the message into fMessage.dat, due now, before any byte goes out (unless it is
// queued already: the queue's own entry), on the send queue's disk thread: Delivery::queued() says
// it is there, Delivery::refused() that the queue could not take it and nothing went out. A close
// or a kill of the program once it is queued leaves it queued, and the next start sends it.
//
// The program's sender factory (ProgramOptions::senderFactory) takes the hand-off instead when a
// test sets one.
#include "net/delivery.h"
#include "platform/Form.h"
#include "store/message.h"
#include "store/sendQueue.h"

#include <QPointer>
#include <QString>

#include <optional>

struct SenderHandOff {
    Message message;
    QString toAddress; // the recipients' addresses joined by "," (no leading or trailing comma)
    QString sendAddress() const { return toAddress.section(QLatin1Char(','), 0, 0); } // the first
    // The window the message came from (informative: the delivery does not touch it).
    QPointer<Form> origin;
    // The message's entry in fMessage.dat when it is queued already (the queue's due entry, held
    // by the tick); 0: the hand-off queues it first.
    int queueDelivery = 0;
    // A recipient that cannot be reached gets the message back: an entry of its own in the queue,
    // held for the window that shows it (Delivery::Outcome::held).
    bool keepFailed = false;
    // A message the queue cannot take still goes out, without that guard (an acknowledgement,
    // which the user cannot change); else it is refused with the queue's notice
    // (Delivery::refused).
    bool sendUnqueued = false;
    Delivery::SentCopy sentCopy = Delivery::SentCopy::Message;
    QString replyName;
    Delivery::Refusal wording = Delivery::Refusal::Sender;
    // yourdata.dat's Sent copy setting, when the caller has just read the file; none: the delivery
    // reads it.
    std::optional<bool> saveSentSetting;
};

namespace sending
{
// What became of a hand-off.
struct Started {
    // The delivery, started: connect to its signals before the event loop turns. nullptr when
    // the sender factory took the hand-off.
    Delivery *delivery = nullptr;
};

// Hands the message over. The delivery's notices are shown through the message box.
Started handOff(const SenderHandOff &handOff);
// The entry a window held for recipients it had not reached leaves the queue: taken out on the
// send queue's disk thread, a failure told through the message box. 0 is no entry.
void releaseHeld(int delivery);
// A change of fMessage.dat that a window asks for, made on the send queue's disk thread
// (SendQueue::changeOnDisk): meanwhile window, and alsoWaiting when given, take no input (window
// shows the wait cursor); answered(result) comes once they take input again, unless window has
// gone meanwhile.
void changeQueue(QWidget *window, SendQueue::Change change, SendQueue::Changed answered,
                 QWidget *alsoWaiting = nullptr);
// Asks the user (a Yes/No question through the program's dialog runner) whether a message that
// was not delivered to every recipient, and is still queued, is to be discarded. True for Yes.
bool confirmDiscard(QWidget *over);
} // namespace sending
