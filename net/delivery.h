#pragma once
// One message on its way to its recipients, away from the windows. It connects to each address in
// turn (one connection and one send each), ends its side of the connection after the last byte and
// counts the recipient as delivered only when the recipient then closes in order (its word that the
// message is stored). Each recipient's outcome and the end are reported by signals; the windows that
// handed the message over (a compose window, a reply window, a message window's acknowledgement, the
// queue) listen to them, and may be gone meanwhile without stopping the delivery. A message with a
// value other than its text that the recipient would cut at the separator "`~`" is refused before
// anything is queued or sent, whichever road it came by.
//
// The message's entry in fMessage.dat (queued before anything goes out, on the send queue's disk
// thread, so that the windows never wait for the disk there) leaves the queue at the end,
// once every recipient that failed has an entry of its own (when failures are kept for the user): a
// delivery that never ends (the program is closed or killed) leaves it queued for the next start.
// Each recipient that confirmed the message, and each that failed once its own entry is in the
// queue (in the same piece of disk work that writes that entry), leaves the entry's recipient line
// before the next one is served, so that the next start sends it only to those not yet served,
// and a failed one only from its own entry (a kill just after a confirmation or between the two
// writes, before the change is written, may still send that recipient a second copy). When the
// last recipient fails, the end's disk work writes its own entry and takes the message's out.
// At the end a Sent copy of the delivered recipients is written when the settings ask for one, and
// the delivery deletes itself. That end's disk work (the Sent copy, then the entry taken out) is
// done on the send queue's disk thread, so the windows never wait for the disk there; finished()
// comes once it is done.
#include "platform/result.h"
#include "store/message.h"
#include "store/queueStore.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SendQueue;
class SocketControl;

class Delivery : public QObject
{
    Q_OBJECT
public:
    // The Sent copy written at the end: of a message (every delivered recipient in one file), or
    // of a reply (its one recipient under the name the reply window gave).
    enum class SentCopy { Message, Reply };
    // How a refused connection is worded: a message's sender and the reply window each say it
    // their own way; the other reports read the same.
    enum class Refusal { Sender, Reply };

    struct Order {
        Message message;       // joined to wire text only at the socket
        QStringList addresses; // the recipients, served in this order
        QString mainDir;       // settings, address book, Sent copies
        // The queue that holds the message's entry, and that entry's delivery number (0: none).
        SendQueue *queue = nullptr;
        int queueDelivery = 0;
        // The message is put into the queue first, due now, before anything goes out (with a
        // queue and no entry yet): queued() once it is there. One the queue cannot take is
        // refused (notice, refused(), finished()), unless it is to go out unqueued all the same
        // (an acknowledgement, which the user cannot change): then queued() as well.
        bool queueFirst = false;
        bool sendUnqueued = false;
        // A recipient that fails gets the message kept for it: an entry of its own in the queue,
        // due now and held for the user (Outcome::held). Else (an acknowledgement) it is only
        // reported.
        bool keepFailed = false;
        SentCopy sentCopy = SentCopy::Message;
        QString replyName; // the recipient's name in a reply's Sent copy
        // yourdata.dat's Sent copy setting as the caller has just read it; none: read at the start.
        std::optional<bool> saveSentSetting;
        Refusal wording = Refusal::Sender;
        quint16 port = 9001;
        // How long to wait, after the last byte, for the recipient's orderly close.
        int closeTimeoutMs = 60000;
        // A record of the message's going out kept beside the queue (an acknowledgement: the
        // stored message it answers, noted as acknowledged), made on the send queue's disk thread:
        // record(true) in the piece of disk work that puts the message into the queue, once it
        // stands there and before any byte goes out; at the end, before the message's entry leaves
        // the queue, record(whether a recipient was delivered). So whenever the program stops, the
        // record says "went out" only while the message is still queued or was delivered. It may
        // be called more than once with the same value; a delivery stopped before its end (the
        // program ends) leaves the record as it was, beside its queued entry.
        std::function<void(bool sent)> record;
    };

    // What became of one recipient.
    struct Outcome {
        QString address;
        QString name; // its address-book name; empty when the book has none
        bool delivered = false;
        // Not delivered: the queue entry kept for it (keepFailed; 0 when the queue could not
        // take one, and the message's own entry then stays queued instead).
        int held = 0;
        QString report; // not delivered: what the user is told
    };

    explicit Delivery(Order order, QObject *parent = nullptr);
    ~Delivery() override;

    // Begins with the first recipient; nothing is reported before the caller returns to the
    // event loop.
    void start();
    // Stops where it is (the program ends): nothing more is sent or reported, the message's
    // entry stays queued and goes out again (at the next start), and the delivery deletes itself.
    // Once every recipient has been served, the end's disk work goes on without it.
    void stop();
    // Deliveries begun and not done in this process (the disk's work of their end included).
    static int running();
    bool ended() const { return m_ended; }
    const Order &order() const { return m_order; }

    // The report of a recipient that could not be reached: the socket error with the
    // recipient's address-book name (the address when the book has no name for it).
    static QString errorReport(Refusal wording, int number, const QString &description, const QString &name,
                               const QString &address);
    // The report of a recipient that took the connection but did not confirm the message by
    // closing in order (it reset the connection, failed, or did not close in time).
    static QString notConfirmedReport(const QString &name, const QString &address);
    // Why the message cannot go out at all: its wire text is longer than a recipient takes
    // (GathererLimits::maxBytes). Empty when it fits.
    static QString tooLongReport(const Message &message);

    // The steps, as the socket's events drive them.
    void sendNow_Click();
    void winsock_Connect();
    void winsock_SendComplete();
    void winsock_Close();
    void winsock_Error(int number, const QString &description);
    // The Sent copy of the delivered recipients when the settings ask for one: the work that
    // writes it, which may run on another thread (empty when no copy is to be written).
    std::function<Result<QString>()> SaveSentMessage() const;

signals:
    // A recipient has been served, delivered or not; once per recipient, in list order.
    void recipientServed(const Delivery::Outcome &outcome);
    // Something the user is to be told: a recipient's failure (just after its recipientServed),
    // a Sent copy that could not be written, a queue entry that could not be taken out.
    void notice(const QString &text);
    // The message is in the queue (or goes out without it): the first recipient is next.
    void queued();
    // Nothing went out (the notice has said why): the queue could not take the message, or a
    // value of it other than the text holds the separator "`~`" (or ends with "`~"), which the
    // recipient would cut at; finished() follows. A queue entry the delivery was handed stays
    // queued, held for this run (its window, if any, lets it go).
    void refused();
    // Every recipient has been served; the delivery deletes itself after this.
    void finished();

private:
    // Marks the delivery ended; false when it had ended already.
    bool end();
    // It no longer counts among the deliveries running (once).
    void done();
    QString nameFor(const QString &address) const;
    QString currentAddress() const { return m_order.addresses.value(m_current); }
    // The queue's answer to the message put in first.
    void queuedFirst(const QueueStore::WriteResult &added, int delivery);
    // Nothing goes out: the notice says why, then refused() and finished(), and the delivery goes.
    // An entry of the queue that it was handed stays queued, held for this run.
    void refuse(const QString &text);
    // A recipient that failed: its outcome told once the message is kept for it (keepFailed) and
    // its address has left the message's entry (the last one's: once the end took the entry out).
    void recipientFailed(Outcome outcome);
    // The answer of the queue that kept the message for a failed recipient: the entry held for it,
    // or (none written) the message's entry stays queued for it.
    void kept(Outcome &outcome, const QueueStore::WriteResult &added, int held);
    void tellFailure(const Outcome &outcome);
    // A recipient confirmed the message: its address leaves the message's entry (on the send
    // queue's disk thread), and the next recipient is served once that is over. False when the
    // entry needs no change (no entry; the last recipient, whose entry the end takes out).
    bool takeOutOfEntry(const QString &address);
    void serveNext();
    void endChain();
    // The end's disk work is done: what failed is told, then finished(), and the delivery goes.
    void endWritten(const std::optional<Result<QString>> &sentCopy, const QString &takeOutNotice);
    // Ended without any disk work: finished(), and the delivery goes.
    void finish();

    Order m_order;
    SocketControl *winsock = nullptr;
    bool m_saveSent = false;     // yourdata.dat line 13, read at the start
    QStringList m_employeeNames; // the address book's first records, row i = record i
    QStringList m_employeeAddresses;
    int m_current = 0; // the recipient being served
    bool m_started = false;
    bool m_serving = false;   // a connection attempt is in flight
    bool m_connected = false; // the recipient being served took the connection
    bool m_ended = false;
    bool m_done = false;      // no longer counted as running
    bool m_keepEntry = false; // a failed recipient could not get an entry of its own
    // The last recipient failed, its message kept by the end's disk work: told once that is over.
    std::optional<Outcome> m_lastFailure;
    QStringList m_deliveredAddresses;
    QStringList m_deliveredNames;
};
Q_DECLARE_METATYPE(Delivery::Outcome)
