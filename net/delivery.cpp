#include "net/delivery.h"

#include "platform/dates.h"
#include "platform/legacyText.h"
#include "platform/listenerLimits.h"
#include "platform/socketControl.h"
#include "settings/addressBook.h"
#include "settings/yourData.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"
#include "store/queueMessage.h"
#include "store/sendQueue.h"

#include <QMetaObject>

#include <atomic>
#include <memory>

namespace
{
// Deliveries begun and not done (the disk's work of their end included); only the thread of the
// windows starts and ends them.
std::atomic<int> runningDeliveries{0};
} // namespace

Delivery::Delivery(Order order, QObject *parent) : QObject(parent), m_order(std::move(order))
{
    // No address at all is one that cannot be found, reported as such: the message is never
    // dropped without a word.
    if (m_order.addresses.isEmpty())
        m_order.addresses.append(QString());
    qRegisterMetaType<Delivery::Outcome>();
    winsock = new SocketControl(m_order.port, this);
    winsock->RemotePort = m_order.port;
    winsock->closeTimeoutMs = m_order.closeTimeoutMs;
    connect(winsock, &SocketControl::Connect_, this, &Delivery::winsock_Connect);
    connect(winsock, &SocketControl::SendComplete, this, &Delivery::winsock_SendComplete);
    connect(winsock, &SocketControl::Error, this, &Delivery::winsock_Error);
    connect(winsock, &SocketControl::PeerClosed, this, &Delivery::winsock_Close);

    // A missing settings file leaves the setting off: no Sent copy, the delivery goes on.
    if (m_order.saveSentSetting)
        m_saveSent = *m_order.saveSentSetting;
    else if (const auto data = loadYourData(m_order.mainDir))
        m_saveSent = data->saveSentSetting;
    // The copy of the address book that names recipients holds the book's capacity; later
    // records are not read.
    const QList<employeeRecord> book = readEmployees(m_order.mainDir).valueOr({});
    for (const employeeRecord &record : book) {
        if (m_employeeNames.size() >= maxEmployees)
            break;
        m_employeeNames.append(record.employeeName);
        m_employeeAddresses.append(record.employeeAddress);
    }
}

Delivery::~Delivery()
{
    // Stopped before its end (the program ends): whatever was not delivered stays queued and
    // goes out at the next start. Nothing is reported any more.
    end();
    done();
    winsock->disconnect(this);
}

void Delivery::start()
{
    if (m_started)
        return;
    m_started = true;
    ++runningDeliveries;
    // Every road a message takes (a window's command, the queue's due entry, a message sent
    // again) meets here: a value that a recipient would cut at the separator never leaves, and
    // nothing is queued or sent for it. The window or the queue that handed it over keeps it.
    if (const std::optional<int> field = payload::fieldCutAtSeparator(m_order.message)) {
        const QString text =
            QStringLiteral("The message was not sent. ") + payload::separatorNotice(m_order.message, *field);
        QMetaObject::invokeMethod(
            this, [this, text] { refuse(text); }, Qt::QueuedConnection);
        return;
    }
    if (m_order.queueFirst && m_order.queue && m_order.queueDelivery == 0) {
        std::function<void()> recordQueued;
        if (m_order.record)
            recordQueued = [record = m_order.record] { record(true); };
        m_order.queue->queueNow(
            m_order.message, m_order.addresses, this,
            [this](const QueueStore::WriteResult &added, int delivery) { queuedFirst(added, delivery); },
            std::move(recordQueued));
        return;
    }
    // The socket reports nothing from inside Connect(): the outcome comes from the event loop.
    sendNow_Click();
}

void Delivery::queuedFirst(const QueueStore::WriteResult &added, int delivery)
{
    // Stopped meanwhile: the entry stays queued for the next start.
    if (m_ended)
        return;
    if (added) {
        // Its entry leaves the queue when the delivery has ended.
        m_order.queueDelivery = delivery;
    } else if (!m_order.sendUnqueued) {
        // A message the queue cannot hold is refused in the words of the command given: it was
        // to go out now.
        QString text = added.error();
        if (added.kind() == QueueStore::WriteFailure::Refused) {
            const QString now =
                queueFile::refusal(queueFile::fromMessage(m_order.message, QString(),
                                                          queueFile::recipientLine(m_order.addresses)),
                                   queueFile::Command::SendNow);
            if (!now.isEmpty())
                text = now;
        }
        refuse(text);
        return;
    }
    emit queued();
    sendNow_Click();
}

void Delivery::refuse(const QString &text)
{
    if (m_ended)
        return;
    emit notice(text);
    emit refused();
    end();
    finish();
}

bool Delivery::end()
{
    if (m_ended)
        return false;
    m_ended = true;
    return true;
}

void Delivery::done()
{
    if (m_started && !m_done)
        --runningDeliveries;
    m_done = true;
}

void Delivery::stop()
{
    if (!end()) {
        // Ended already, its end's disk work under way: that goes on without it, and nothing
        // more is reported.
        deleteLater();
        return;
    }
    m_serving = false;
    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();
    if (m_order.queue && m_order.queueDelivery != 0)
        m_order.queue->scheduler().deliveryStopped(m_order.queueDelivery);
    done();
    deleteLater();
}

int Delivery::running()
{
    return runningDeliveries;
}

QString Delivery::nameFor(const QString &address) const
{
    const qsizetype row = m_employeeAddresses.indexOf(address);
    return row < 0 ? QString() : m_employeeNames.at(row);
}

void Delivery::sendNow_Click()
{
    if (m_ended)
        return;
    if (m_current >= m_order.addresses.size()) {
        endChain();
        return;
    }
    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();
    winsock->RemoteHost = currentAddress();
    m_serving = true;
    m_connected = false;
    winsock->Connect();
}

void Delivery::winsock_Connect()
{
    if (!m_serving || m_ended)
        return;
    m_connected = true;
    // One send of the whole payload; the sender never reads an answer.
    winsock->SendData(payload::join(m_order.message));
}

void Delivery::winsock_SendComplete()
{
    if (!m_serving || m_ended)
        return;
    // Every byte is with the system, not yet with the recipient: this side ends its stream and
    // the recipient, once it has stored the message, closes in its turn (winsock_Close).
    winsock->endSending();
}

void Delivery::winsock_Close()
{
    if (!m_serving || m_ended)
        return;
    m_serving = false;
    winsock->Close();

    Outcome outcome;
    outcome.address = currentAddress();
    outcome.name = nameFor(outcome.address);
    outcome.delivered = true;
    m_deliveredAddresses.append(outcome.address);
    m_deliveredNames.append(outcome.name);
    // The address leaves the message's entry before anything else happens, so that a stop from
    // here on (one made while the outcome is told included) leaves the message queued only for
    // those not yet served; the next recipient is served once that change is over.
    const bool changing = takeOutOfEntry(outcome.address);
    emit recipientServed(outcome);
    if (!changing)
        serveNext();
}

bool Delivery::takeOutOfEntry(const QString &address)
{
    // The end takes the message's entry out, unless a failed recipient keeps it queued: after
    // the last recipient the entry needs no change of its own then.
    const bool last = m_current + 1 >= m_order.addresses.size();
    if (!m_order.queue || m_order.queueDelivery == 0 || (last && !m_keepEntry))
        return false;
    // A change that fails leaves the entry as it was: the delivery goes on, and the recipient may
    // get the message again from a later start.
    return m_order.queue->recipientServedOnDisk(m_order.queueDelivery, address, this,
                                                [this] { serveNext(); });
}

void Delivery::winsock_Error(int number, const QString &description)
{
    if (!m_serving || m_ended)
        return;
    m_serving = false;
    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();

    Outcome outcome;
    outcome.address = currentAddress();
    outcome.name = nameFor(outcome.address);
    // Once connected, any failure means the recipient did not confirm the whole message.
    outcome.report = m_connected
                         ? notConfirmedReport(outcome.name, outcome.address)
                         : errorReport(m_order.wording, number, description, outcome.name, outcome.address);
    recipientFailed(std::move(outcome));
}

void Delivery::recipientFailed(Outcome outcome)
{
    // The message is kept for this recipient before anything is said, so that the user's
    // window holds an entry of the queue.
    if (!m_order.keepFailed || !m_order.queue || m_order.queueDelivery == 0) {
        tellFailure(outcome);
        return;
    }
    // The last recipient, with no failure before it keeping the message's entry: the end takes
    // that entry out, in the same piece of disk work that keeps the message for this recipient
    // (and only once it is kept), so that a close of the program from here on never leaves the
    // recipient queued twice.
    if (m_current + 1 >= m_order.addresses.size() && !m_keepEntry) {
        m_lastFailure = std::move(outcome);
        endChain();
        return;
    }
    // The message for this recipient alone, due now, kept until the user has decided; the
    // recipient leaves the message's own entry only once this one is in the queue (in the same
    // piece of disk work, so that a close meanwhile never leaves it queued twice).
    m_order.queue->keepFailedOnDisk(m_order.queueDelivery, m_order.message, outcome.address, this,
                                    [this, outcome](const QueueStore::WriteResult &added, int held) mutable {
                                        if (m_ended)
                                            return;
                                        kept(outcome, added, held);
                                        tellFailure(outcome);
                                    });
}

void Delivery::kept(Outcome &outcome, const QueueStore::WriteResult &added, int held)
{
    if (added)
        outcome.held = held;
    else
        m_keepEntry = true;
}

void Delivery::tellFailure(const Outcome &outcome)
{
    emit recipientServed(outcome);
    emit notice(outcome.report);
    serveNext();
}

void Delivery::serveNext()
{
    if (m_ended)
        return;
    if (++m_current >= m_order.addresses.size()) {
        endChain();
        return;
    }
    // The next connection starts from the event loop, not from inside the socket's own event,
    // so a long list never nests one recipient inside the handler of the previous one.
    QMetaObject::invokeMethod(this, &Delivery::sendNow_Click, Qt::QueuedConnection);
}

void Delivery::endChain()
{
    if (!end())
        return;
    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();

    const std::function<Result<QString>()> sentCopy = SaveSentMessage();
    const std::function<void(bool)> record = m_order.record;
    const bool sent = !m_deliveredAddresses.isEmpty();
    SendQueue *queue = m_order.queue;
    if (!queue) {
        if (record)
            record(sent);
        endWritten(sentCopy ? std::optional(sentCopy()) : std::nullopt, QString());
        return;
    }
    // The copy and the record first, then the entry out: a stop in between leaves the message
    // queued (it may go out twice), never without its copy, and never recorded as gone out
    // without being queued or delivered.
    auto copied = std::make_shared<std::optional<Result<QString>>>();
    std::function<void()> beforeTakeOut;
    if (sentCopy || record)
        beforeTakeOut = [sentCopy, copied, record, sent] {
            if (sentCopy)
                *copied = sentCopy();
            if (record)
                record(sent);
        };
    if (m_lastFailure) {
        // The last recipient failed: kept in an entry of its own first, then the copy, and the
        // message's entry goes only when that entry is there (else it stays queued for the
        // recipient, held for this run). Its failure is told once that is over.
        queue->endKeepingOnDisk(
            m_order.queueDelivery, m_order.message, m_lastFailure->address, beforeTakeOut, this,
            [this, copied](const QueueStore::WriteResult &added, int held, const QString &takeOutNotice) {
                Outcome outcome = *m_lastFailure;
                kept(outcome, added, held);
                emit recipientServed(outcome);
                emit notice(outcome.report);
                endWritten(*copied, takeOutNotice);
            });
        return;
    }
    // Every recipient was delivered or has an entry of its own: the message's entry goes. Else
    // it stays queued (held for this run) and goes out again at the next start.
    const int delivery = m_keepEntry ? 0 : m_order.queueDelivery;
    queue->endOnDisk(delivery, beforeTakeOut, this,
                     [this, copied](const QString &takeOutNotice) { endWritten(*copied, takeOutNotice); });
}

void Delivery::endWritten(const std::optional<Result<QString>> &sentCopy, const QString &takeOutNotice)
{
    if (sentCopy && !sentCopy->ok())
        emit notice(QStringLiteral("The Sent copy could not be saved: ") + sentCopy->error());
    if (!takeOutNotice.isEmpty())
        emit notice(takeOutNotice);
    finish();
}

void Delivery::finish()
{
    done();
    emit finished();
    deleteLater();
}

std::function<Result<QString>()> Delivery::SaveSentMessage() const
{
    if (!m_saveSent || m_deliveredAddresses.isEmpty())
        return {};
    // The copy bears the time the delivery ended.
    const QDateTime at = dates::now();
    if (m_order.sentCopy == SentCopy::Reply)
        return [mainDir = m_order.mainDir, name = m_order.replyName, address = m_deliveredAddresses.value(0),
                message = m_order.message,
                at] { return messageFile::saveReplyCopy(mainDir, name, address, message, at); };
    return [mainDir = m_order.mainDir, names = m_deliveredNames, addresses = m_deliveredAddresses,
            message = m_order.message,
            at] { return messageFile::saveSentMessage(mainDir, names, addresses, message, at); };
}

QString Delivery::errorReport(Refusal wording, int number, const QString &description, const QString &name,
                              const QString &address)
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

QString Delivery::notConfirmedReport(const QString &name, const QString &address)
{
    const QString who = name.isEmpty() ? address : name;
    return QStringLiteral("The message to ") + who +
           QStringLiteral(" was not delivered: their computer did not confirm that it received it.");
}

QString Delivery::tooLongReport(const Message &message)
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
