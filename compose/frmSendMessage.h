#pragma once
// The hidden sender: a window that is never shown. A driver fills its hidden fields and
// selects sendNow; the sender then connects to each address of toAddress in turn (one
// connection, one send each), reports every recipient it cannot reach through the message
// box, gives the message back to the user through the function its driver set (a compose
// window shows itself again, the queue opens a new compose window), writes one Sent copy of the
// delivered recipients at the end and unloads itself. It knows no window of its own kind: the
// window a message came from is a Form to it.
//
// Hand-off, for every driver:
//   frmSendMessage *s = new frmSendMessage();   // compose window: a new sender per message
//   frmSendMessage *s = frmSendMessage::handOff(); // queue and acknowledgements
//   s->load();
//   s->message = message; s->toAddress = "10.0.0.5,10.0.0.7"; s->sendAddress = "10.0.0.5";
//   s->closeNewMessage = true; s->setOrigin(composeWindow);  // a compose window's message
//   s->giveBack = ...;                        // none for an acknowledgement
//   s->setSendNow(true);                      // starts the chain and returns at once
#include "platform/Form.h"
#include "store/message.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class SocketControl;

class frmSendMessage : public Form
{
    Q_OBJECT
public:
    // port: the recipients' port (9001 in the program).
    explicit frmSendMessage(quint16 port = 9001);
    ~frmSendMessage() override;

    // The sender for a queued message or an acknowledgement: the shared sender, or a new
    // sender of its own while the shared one is still serving a chain. Not loaded yet.
    static frmSendMessage *handOff();
    // The shared sender while it exists (nullptr when no chain runs on it).
    static frmSendMessage *existingShared();
    // Chains that have begun and not ended, on every sender.
    static int chainsRunning();

    // Hidden fields filled by the driver.
    Message message;              // joined to wire text (payload::join) at the socket
    QString toAddress;            // addresses still to serve, joined by ","; the first is being served
    QString sendAddress;          // the address being served (first entry of toAddress)
    bool closeNewMessage = false; // a compose window handed the message over
    // The compose window that handed the message over (with closeNewMessage set).
    QPointer<Form> originWindow;
    // Gives the message back to the user when a recipient cannot be reached, once per such
    // recipient; empty: nothing is given back (an acknowledgement). held: the delivery number of
    // the queue entry that keeps the message for that recipient until the user has decided
    // (QueueScheduler::holdEntry; 0 when none).
    std::function<void(const Message &, int held)> giveBack;
    // The message's entry in fMessage.dat (its delivery number; 0: it has none): it leaves the
    // queue at the end of the chain, once each recipient that failed has an entry of its own
    // (kept for the user, see giveBack). A sender unloaded before its end leaves it queued.
    int queueDelivery = 0;

    void setOrigin(Form *window);
    // Selecting the option button (true) runs sendNow_Click, which starts the chain.
    void setSendNow(bool value);

    // The sender's own socket control (client only).
    SocketControl *winsock = nullptr;

    // Form-level state.
    bool saveSentSetting = false; // yourdata.dat line 13
    QStringList employeeNames;    // the sender's copy of the address book, row i = record i
    QStringList employeeAddresses;

    // The report of a recipient that could not be reached: the socket error with the
    // recipient's address-book name (the address when the book has no name for it) and
    // address. The sender and the reply window word a refused connection each in their own
    // way; the other reports read the same.
    enum class Refusal { Sender, Reply };
    static QString errorReport(Refusal wording, int number, const QString &description, const QString &name,
                               const QString &address);
    // The report of a recipient that took the connection but did not confirm the message by
    // closing in order (it reset the connection, failed, or did not close in time).
    static QString notConfirmedReport(const QString &name, const QString &address);
    // Why the message cannot go out at all: its wire text is longer than a recipient takes
    // (GathererLimits::maxBytes). Empty when it fits.
    static QString tooLongReport(const Message &message);
    // Asks the user (a Yes/No question through the program's dialog runner) whether a message
    // that was not delivered to every recipient, and is still queued, is to be discarded. True
    // for Yes.
    static bool confirmDiscard(QWidget *over);

    // Whether the chain has ended (the sender then unloads itself).
    bool chainEnded() const { return m_chainEnded; }

    // Procedures and events.
    void sendNow_Click();
    void winsock_Connect();
    void winsock_SendComplete();
    void winsock_Close();
    void winsock_Error(int number, const QString &description);
    void SaveSentMessage();

signals:
    // A recipient has been served: delivered (it closed in order after the whole payload) or not
    // (reported already). Emitted once per recipient, in list order.
    void recipientServed(const QString &address, bool delivered);
    // The chain is over (emitted once, just before the sender unloads itself).
    void chainFinished();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString nameFor(const QString &address) const;
    void advance();
    void nextRecipient();
    bool anotherChainHoldsOrigin() const;
    void endChain();
    int holdForRecipient();

    quint16 m_port;
    bool m_chainEnded = false;
    bool m_serving = false;             // a connection attempt of this chain is in flight
    bool m_started = false;             // the chain has begun
    bool m_connected = false;           // the recipient being served took the connection
    bool m_keepEntry = false;           // a failed recipient could not get an entry of its own
    bool m_originShown = false;         // the origin window was shown after the hand-off
    QStringList m_deliveredAddressList; // the delivered recipients' addresses, in list order
    QStringList m_deliveredNameList;    // and their address-book names
};
