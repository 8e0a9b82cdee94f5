#pragma once
// The one way a message starts on its way, for every window that sends: a compose window's Send
// Now, a reply, an acknowledgement and the queue's due entry. The hand-off puts the message into
// fMessage.dat, due now, before any byte goes out (unless it is queued already: the queue's own
// entry), and starts a Delivery owned by the program's state, not by the window: a window that
// closes meanwhile does not stop it. A close or a kill of the program leaves the message queued,
// and the next start sends it.
//
// The program's sender factory (ProgramOptions::senderFactory) takes the hand-off instead when a
// test sets one.
#include "net/delivery.h"
#include "platform/Form.h"
#include "store/message.h"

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
    // which the user cannot change); else it is refused with the queue's notice.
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
    // none started (refused, or taken by the sender factory).
    Delivery *delivery = nullptr;
    // The queue could not take the message, and it was not sent (the notice has been shown).
    bool refused = false;
};

// Hands the message over. The delivery's notices are shown through the message box.
Started handOff(const SenderHandOff &handOff);
// Asks the user (a Yes/No question through the program's dialog runner) whether a message that
// was not delivered to every recipient, and is still queued, is to be discarded. True for Yes.
bool confirmDiscard(QWidget *over);
} // namespace sending
