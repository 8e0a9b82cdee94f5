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
//   s->closeNewMessage = true; s->setOrigin(composeWindow);  // or laterMessage = true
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

    // Hidden fields filled by the driver.
    Message message;              // joined to wire text (payload::join) at the socket
    QString toAddress;            // addresses still to serve, joined by ","; the first is being served
    QString sendAddress;          // the address being served (first entry of toAddress)
    bool laterMessage = false;    // a message of the queue (queued until the chain ends)
    bool closeNewMessage = false; // a compose window handed the message over
    bool sendNow = false;         // option button: selecting it starts the chain
    // The compose window that handed the message over (with closeNewMessage set).
    QPointer<Form> originWindow;
    // Gives the message back to the user when a recipient cannot be reached, once per such
    // recipient; empty: nothing is given back (an acknowledgement).
    std::function<void(const Message &)> giveBack;

    void setOrigin(Form *window);
    // Sets the option button's value; selecting it (true) runs sendNow_Click.
    void setSendNow(bool value);

    // The sender's own socket control (client only).
    SocketControl *winsock = nullptr;

    // Form-level state.
    QString deliveredAddresses;   // "," + address per delivered recipient (leading comma removed at the end)
    QString deliveredNames;       // "," + name per delivered recipient, parallel to deliveredAddresses
    QString currentName;          // address-book name of the recipient just served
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

    // Whether the chain has ended (the sender then unloads itself).
    bool chainEnded() const { return m_chainEnded; }

    // Procedures and events.
    void sendNow_Click();
    void winsock_Connect();
    void winsock_SendComplete();
    void winsock_Error(int number, const QString &description);
    void SaveSentMessage();

signals:
    // A recipient has been served: delivered (the payload was handed to the network) or not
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

    quint16 m_port;
    bool m_chainEnded = false;
    bool m_serving = false;             // a connection attempt of this chain is in flight
    bool m_originShown = false;         // the origin window was shown after the hand-off
    QStringList m_deliveredAddressList; // deliveredAddresses, one entry per recipient
    QStringList m_deliveredNameList;    // deliveredNames, one entry per recipient
};
