#include "compose/frmSendMessage.h"

#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/listenerLimits.h"
#include "platform/socketControl.h"
#include "settings/addressBook.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"

#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>

namespace
{
const QString senderTag = QStringLiteral("SendMessage");
} // namespace

frmSendMessage::frmSendMessage(quint16 port) : Form(senderTag), m_port(port)
{
    winsock = new SocketControl(port, this);
    winsock->RemotePort = port;
    connect(winsock, &SocketControl::Connect_, this, &frmSendMessage::winsock_Connect);
    connect(winsock, &SocketControl::SendComplete, this, &frmSendMessage::winsock_SendComplete);
    connect(winsock, &SocketControl::Error, this, &frmSendMessage::winsock_Error);
    connect(winsock, &SocketControl::PeerClosed, this, &frmSendMessage::winsock_Close);
}

frmSendMessage::~frmSendMessage() = default;

frmSendMessage *frmSendMessage::handOff()
{
    // The shared sender serves one chain at a time: while it is loaded its chain runs, and
    // the hand-off gets a sender of its own instead of touching it.
    if (frmSendMessage *shared = Form::existingSingle<frmSendMessage>(); shared && shared->isLoaded())
        return new frmSendMessage();
    return Form::single<frmSendMessage>();
}

frmSendMessage *frmSendMessage::existingShared()
{
    return Form::existingSingle<frmSendMessage>();
}

int frmSendMessage::chainsRunning()
{
    int running = 0;
    for (Form *form : Form::formsWithTag(senderTag)) {
        auto *sender = qobject_cast<frmSendMessage *>(form);
        running += sender && sender->m_started && !sender->m_chainEnded ? 1 : 0;
    }
    return running;
}

void frmSendMessage::setOrigin(Form *window)
{
    if (originWindow)
        originWindow->removeEventFilter(this);
    originWindow = window;
    m_originShown = false;
    if (window)
        window->installEventFilter(this);
}

bool frmSendMessage::eventFilter(QObject *watched, QEvent *event)
{
    // Once the origin window has been shown again (by a failure, or because the user opened
    // it) it is the user's again: the end of the chain must not unload it.
    if (event->type() == QEvent::Show && originWindow && watched == originWindow.data())
        m_originShown = true;
    return Form::eventFilter(watched, event);
}

void frmSendMessage::setSendNow(bool value)
{
    if (value)
        sendNow_Click();
}

void frmSendMessage::Form_Load()
{
    m_deliveredAddressList.clear();
    m_deliveredNameList.clear();

    // A missing settings file leaves the setting off: no Sent copy, the delivery goes on.
    saveSentSetting = false;
    if (const auto data = loadYourData(program().mainDir()))
        saveSentSetting = data->saveSentSetting;

    // The sender's copy of the address book holds the book's capacity; later records are
    // not read.
    employeeNames.clear();
    employeeAddresses.clear();
    const QList<employeeRecord> book = readEmployees(program().mainDir()).valueOr({});
    for (const employeeRecord &record : book) {
        if (employeeNames.size() >= maxEmployees)
            break;
        employeeNames.append(record.employeeName);
        employeeAddresses.append(record.employeeAddress);
    }
}

void frmSendMessage::Form_Unload()
{
    // Unloaded from outside (the program ends): the chain stops here; the message stays queued
    // and goes out at the next start.
    if (!m_chainEnded && queueDelivery != 0)
        programState().sendQueue.scheduler().deliveryStopped(queueDelivery);
    m_chainEnded = true;
    m_serving = false;
    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();
}

QString frmSendMessage::nameFor(const QString &address) const
{
    const qsizetype row = employeeAddresses.indexOf(address);
    return row < 0 ? QString() : employeeNames.at(row);
}

void frmSendMessage::sendNow_Click()
{
    if (m_chainEnded || isUnloading())
        return;
    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();
    winsock->RemoteHost = sendAddress;
    winsock->RemotePort = m_port;
    winsock->closeTimeoutMs = program().options().recipientCloseTimeoutMs;
    m_serving = true;
    m_started = true;
    m_connected = false;
    winsock->Connect();
}

void frmSendMessage::winsock_Connect()
{
    if (!m_serving || m_chainEnded)
        return;
    m_connected = true;
    // One send of the whole payload; the sender never reads an answer.
    winsock->SendData(payload::join(message));
}

void frmSendMessage::winsock_SendComplete()
{
    if (!m_serving || m_chainEnded)
        return;
    // Every byte is with the system, not yet with the recipient: this side ends its stream and
    // the recipient, once it has stored the message, closes in its turn (winsock_Close).
    winsock->endSending();
}

void frmSendMessage::winsock_Close()
{
    if (!m_serving || m_chainEnded)
        return;
    m_serving = false;

    m_deliveredAddressList.append(sendAddress);
    m_deliveredNameList.append(nameFor(sendAddress));
    emit recipientServed(sendAddress, true);

    winsock->Close();
    if (toAddress.contains(QLatin1Char(','))) {
        nextRecipient();
        return;
    }
    endChain();
}

void frmSendMessage::winsock_Error(int number, const QString &description)
{
    if (!m_serving || m_chainEnded)
        return;
    m_serving = false;

    const QString name = nameFor(sendAddress);

    // Give the message back: the compose window it came from shows itself again as it was (its
    // showing marks it as the user's again, see eventFilter), a message of the queue comes
    // back in a new compose window. An acknowledgement gets neither.
    if (giveBack)
        giveBack(message, holdForRecipient());

    // Once connected, any failure means the recipient did not confirm the whole message.
    frmMessageBox::Mes(m_connected ? notConfirmedReport(name, sendAddress)
                                   : errorReport(Refusal::Sender, number, description, name, sendAddress));
    emit recipientServed(sendAddress, false);

    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();
    if (toAddress.contains(QLatin1Char(','))) {
        nextRecipient();
        return;
    }
    endChain();
}

QString frmSendMessage::errorReport(Refusal wording, int number, const QString &description,
                                    const QString &name, const QString &address)
{
    // A recipient the address book does not name is named by its address.
    const QString who = name.isEmpty() ? address : name;
    switch (number) {
    case SocketControl::errConnectionRefused:
        return wording == Refusal::Sender
                   ? QStringLiteral("'Dorvane' is not running on user know as ") + who
                   : who + QStringLiteral(" does not have 'Dorvane' running on their computer!");
    case SocketControl::errHostNotFound:
        return QStringLiteral("Your setting for ") + who +
               QStringLiteral(" are incorrect or their IP address is not on the network!");
    case SocketControl::errTimedOut:
        // The address is named already: without a name, it is not named twice.
        return QStringLiteral("The address ") + address +
               (name.isEmpty() ? QString() : QStringLiteral(" for ") + name) +
               QStringLiteral(" does not exist on your network!");
    default:
        return QString::number(number) + QLatin1Char(' ') + description;
    }
}

QString frmSendMessage::notConfirmedReport(const QString &name, const QString &address)
{
    const QString who = name.isEmpty() ? address : name;
    return QStringLiteral("The message to ") + who +
           QStringLiteral(" was not delivered: their computer did not confirm that it received it.");
}

QString frmSendMessage::tooLongReport(const Message &message)
{
    // Every recipient keeps to the listener's default limit, whatever this program's own is.
    const qint64 limit = GathererLimits().maxBytes;
    const qint64 size = legacy::toCp1252(payload::join(message)).size();
    if (size <= limit)
        return QString();
    return QStringLiteral("This message is too long to be sent: it takes %1 bytes, and a recipient takes at "
                          "most %2 bytes. Shorten the message and send it again.")
        .arg(size)
        .arg(limit);
}

bool frmSendMessage::confirmDiscard(QWidget *over)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Discard Message"),
                    QStringLiteral("This message has not been delivered to every recipient. Discard it?"),
                    QMessageBox::Yes | QMessageBox::No, over);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return runDialog(&box, QStringLiteral("question")) == QMessageBox::Yes;
}

int frmSendMessage::holdForRecipient()
{
    if (queueDelivery == 0)
        return 0;
    // The message for this recipient alone, due now, kept until the user has decided; the
    // chain's entry leaves only when this one is in the queue.
    SendQueue &queue = programState().sendQueue;
    const QueueStore::WriteResult added = queue.queueNow(message, sendAddress);
    if (!added) {
        m_keepEntry = true;
        return 0;
    }
    return queue.scheduler().holdEntry(*added);
}

void frmSendMessage::advance()
{
    toAddress = toAddress.mid(toAddress.indexOf(QLatin1Char(',')) + 1);
    const qsizetype comma = toAddress.indexOf(QLatin1Char(','));
    sendAddress = comma < 0 ? toAddress : toAddress.left(comma);
}

void frmSendMessage::nextRecipient()
{
    advance();
    // The next connection starts from the event loop, not from inside the socket's own
    // event, so a long list never nests one recipient inside the handler of the previous one.
    QMetaObject::invokeMethod(this, &frmSendMessage::sendNow_Click, Qt::QueuedConnection);
}

bool frmSendMessage::anotherChainHoldsOrigin() const
{
    for (Form *form : Form::formsWithTag(senderTag)) {
        auto *other = qobject_cast<frmSendMessage *>(form);
        if (other && other != this && !other->m_chainEnded && other->closeNewMessage &&
            other->originWindow == originWindow)
            return true;
    }
    return false;
}

void frmSendMessage::endChain()
{
    if (m_chainEnded)
        return;
    m_chainEnded = true;
    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();

    if (!m_deliveredAddressList.isEmpty())
        SaveSentMessage();
    // Every recipient was delivered or has an entry of its own: the chain's entry goes. Else
    // it stays queued (held for this run) and goes out again at the next start.
    if (queueDelivery != 0 && !m_keepEntry) {
        if (const QString notice = programState().sendQueue.scheduler().deliveryEnded(queueDelivery);
            !notice.isEmpty())
            frmMessageBox::Mes(notice);
    }

    // The compose window goes only when it is still hidden as it was handed over: never
    // once a failure showed it again or the user opened it (it holds the user's message),
    // and never while another chain may still have to give it back.
    if (closeNewMessage && originWindow && !originWindow->isVisible() && !m_originShown &&
        !anotherChainHoldsOrigin()) {
        originWindow->unload(CloseReason::Code);
    }

    emit chainFinished();
    unload(CloseReason::Code);
}

void frmSendMessage::SaveSentMessage()
{
    if (!saveSentSetting)
        return;
    const Result<QString> result = messageFile::saveSentMessage(program().mainDir(), m_deliveredNameList,
                                                                m_deliveredAddressList, message);
    if (!result.ok())
        frmMessageBox::Mes(QStringLiteral("The Sent copy could not be saved: ") + result.error());
}
