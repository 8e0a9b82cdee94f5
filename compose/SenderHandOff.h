#pragma once
// The one way a message starts on its way, for every window that sends: a compose window's Send
// Now, a reply, an acknowledgement and the queue's due entry. The hand-off starts a Delivery owned
// by the program's state, not by the window: a window that closes meanwhile does not stop it. The
// delivery puts the message into fMessage.dat, due now, before any byte goes out (unless it is
// queued already: the queue's own entry), on the send queue's disk thread: Delivery::queued() says
// it is there, Delivery::refused() that the queue could not take it and nothing went out. A close
// or a kill of the program once it is queued leaves it queued, and the next start sends it.
//
// A window fills a Delivery::Order with what it knows (the message, its recipients, how failures
// are kept and worded); the hand-off completes it with what the program holds (its directory, the
// send queue, the recipients' close time-out). While a sending::OrderTaker stands (tests), it takes
// every order instead.
#include "net/delivery.h"
#include "store/message.h"
#include "store/sendQueue.h"

#include <QString>

#include <functional>

class QWidget;

namespace sending
{
// What became of a hand-off.
struct Started {
    // The delivery, started: connect to its signals before the event loop turns. nullptr when
    // an OrderTaker took the order.
    Delivery *delivery = nullptr;
};

// Hands the message over. The delivery's notices are shown through the message box.
Started handOff(Delivery::Order order);

// While one stands, every order handed over goes to take() instead of to a delivery: a test sees
// what a window hands over. The one made last takes them; the one before it takes over again
// when it goes.
class OrderTaker
{
public:
    explicit OrderTaker(std::function<void(const Delivery::Order &order)> take);
    ~OrderTaker();
    OrderTaker(const OrderTaker &) = delete;
    OrderTaker &operator=(const OrderTaker &) = delete;

private:
    friend Started handOff(Delivery::Order order);
    std::function<void(const Delivery::Order &)> m_take;
    OrderTaker *m_before = nullptr;
};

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
