#include "net/receiver.h"

#include "net/listenerProtocol.h"
#include "platform/dates.h"
#include "platform/legacyText.h"
#include "settings/announcement.h"
#include "store/messageFile.h"
#include "store/storeGroup.h"
#include "store/windowTextBudget.h"

#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <memory>

#include <sys/socket.h>

// Lives on the receiver's thread: the gatherer, the group that gathers and the one being stored.
class ReceiverWorker : public QObject
{
    friend class Receiver;

public:
    ReceiverWorker(Receiver *owner, const QString &mainDir, quint16 port, GathererLimits limits,
                   Receiver::OwnAddresses ownAddresses)
        : m_owner(owner), m_mainDir(mainDir), m_ownAddresses(std::move(ownAddresses)),
          m_gatherer(new RequestGatherer(port, limits, this))
    {
        connect(m_gatherer, &RequestGatherer::requestReady, this, &ReceiverWorker::serveRequests);
        connect(m_gatherer, &RequestGatherer::SendComplete, this, &ReceiverWorker::winsock_SendComplete);
        // One thread stores the groups, one after the other, so that they are stored in the order
        // they gathered.
        m_store.setMaxThreadCount(1);
        m_store.setExpiryTimeout(-1);
    }
    ~ReceiverWorker() override { m_store.waitForDone(); }

    RequestGatherer *gatherer() const { return m_gatherer; }

    bool listen()
    {
        const bool ok = m_gatherer->Listen();
        m_owner->m_errorNumber = m_gatherer->errorNumber();
        m_owner->m_errorText = m_gatherer->errorText();
        m_owner->m_listening = ok;
        return ok;
    }

    // The group being stored is finished and its connections closed in order (reset when a message
    // could not be stored); the group still gathering is dropped (its senders see a reset), and so
    // is every other connection.
    void shutDown()
    {
        m_stopping = true;
        m_owner->m_listening = false;
        if (m_storing) {
            m_store.waitForDone();
            groupStored();
        }
        m_gathering = Group();
        m_gatherer->Close();
    }

    // A complete request: the probe is answered, a close request from this computer handed over
    // once what came before it is stored, a message joins the gathering group.
    void winsock_DataArrival(const RequestGatherer::Request &request)
    {
        switch (listener::requestKind(request.bytes)) {
        case listener::RequestKind::Probe: {
            // The answer comes from the settings as they are now (read again only when the file
            // changed).
            const auto answer = listener::searchNetAnswer(m_mainDir);
            if (!answer || !m_gatherer->SendData(request.id, *answer))
                m_gatherer->finish(request.id);
            return;
        }
        case listener::RequestKind::CloseRequest:
            m_gatherer->finish(request.id);
            if (!listener::isSameComputer(request.peer,
                                          m_ownAddresses ? m_ownAddresses() : listener::systemAddresses()))
                return;
            // After the messages that came before it.
            if (!m_gathering.arrivals.isEmpty())
                m_gathering.closeAfter = true;
            else if (m_storing)
                m_storing->closeAfter = true;
            else
                m_owner->handOver({Receiver::HandOver()});
            return;
        case listener::RequestKind::Message:
            receiveMessage(request);
            return;
        }
    }

    void winsock_SendComplete(quint64 id) { m_gatherer->finish(id); }

private:
    // A message request taken from the gatherer: its bytes, taken apart and written on the store's
    // thread.
    struct Arrival {
        quint64 id = 0;
        int endedStream = -1; // the connection, when the store's thread may close it (see below)
        QByteArray bytes;
        QDateTime arrived;
        bool isMessage = false; // it reads as a message (known once it is written)
        qsizetype index = -1;   // its file's place in the group
        ReceivedMessage message;
    };
    struct Group {
        QList<Arrival> arrivals;
        std::optional<yourData> settings; // the settings of the pass that took them
        bool closeAfter = false;          // a close request came after these messages
        QList<Result<QString>> results;
        // Whether the arrival is a message that is on the disk under its name.
        bool stored(const Arrival &arrival) const
        {
            return arrival.isMessage && arrival.index >= 0 && arrival.index < results.size() &&
                   results[arrival.index].ok();
        }
    };

    // Requests are taken while the gathering group has room; a few times a pass what has come on
    // the port meanwhile joins it, so that a stream of senders cannot keep the pass from ending.
    void serveRequests()
    {
        if (m_stopping)
            return;
        constexpr int takeInLimit = 4;
        int takeIns = 0;
        const auto requestReady = [&] {
            if (!m_gatherer->hasRequest() && takeIns < takeInLimit) {
                m_gatherer->takeInArrived();
                ++takeIns;
            }
            return m_gatherer->hasRequest();
        };
        // The messages taken in one pass arrived together: one reading of the clock serves them all.
        m_passArrival.reset();
        while (!m_stopping && hasRoom() && requestReady())
            winsock_DataArrival(m_gatherer->takeRequest());
        m_passArrival.reset();
        storeGathered();
    }

    // The gathering group takes another request: it is not full and no close request waits
    // behind it.
    bool hasRoom() const
    {
        return !m_gathering.closeAfter && m_gathering.arrivals.size() < Receiver::groupLimit;
    }

    // The message joins the gathering group with the time of its arrival; it is taken apart and
    // written on the store's thread, so that a large one does not hold up the probes behind it.
    void receiveMessage(const RequestGatherer::Request &request)
    {
        Arrival arrival;
        arrival.id = request.id;
        arrival.endedStream = m_gatherer->endedStreamHandle(request.id);
        arrival.bytes = request.bytes;
        if (!m_passArrival)
            m_passArrival = dates::now();
        arrival.arrived = *m_passArrival;
        m_gathering.arrivals << std::move(arrival);
        m_nextGroupWaits = true;
    }

    // On the store's thread: each message of the group taken apart and written (stored as read in
    // the "folder" style; a request that is no message is left out), then the group stored:
    // written, synced, named and the folder synced. When no further messages wait to be stored,
    // the sender of each stored message then sees the end of this side's stream at once, from this
    // thread, without waiting for the receiver's thread to wake up and close the connection (which
    // it does afterwards, as for any served request). When more wait, this thread goes on to them
    // and leaves the closing to the receiver's thread, which is awake then: on a busy port the
    // store's thread sets the pace. A message that could not be stored is left for the receiver's
    // thread to reset.
    static void storeGroup(Group &group, const QString &mainDir, const std::atomic_bool &nextGroupWaits)
    {
        messageFile::StoreGroup files(messageFile::StoreGroup::Waiting::Unnamed);
        // The style's one decision: a message that has just arrived and is stored is filed as read
        // at once in the "folder" style.
        const bool asRead =
            group.settings && announcement::decide(group.settings->notifyStyle, true, true).fileAsRead;
        for (Arrival &arrival : group.arrivals) {
            auto message = listener::receivedMessage(legacy::fromCp1252(arrival.bytes));
            arrival.bytes = QByteArray();
            if (!message)
                continue;
            arrival.isMessage = true;
            arrival.message.message = messageFile::stampedNow(std::move(*message), arrival.arrived);
            arrival.message.settings = group.settings;
            arrival.message.asRead = asRead;
            arrival.index =
                messageFile::addNewMessage(files, mainDir, arrival.message.message, asRead, arrival.arrived);
        }
        group.results = files.commit();
        if (nextGroupWaits)
            return;
        for (const Arrival &arrival : std::as_const(group.arrivals)) {
            if (arrival.endedStream >= 0 && group.stored(arrival))
                ::shutdown(arrival.endedStream, SHUT_WR);
        }
    }

    // The gathering group goes to the store's thread unless a group is being stored; it goes there
    // when that one is stored.
    void storeGathered()
    {
        if (m_storing || m_stopping)
            return;
        // The windows are behind: the group waits until they have taken what was handed over.
        if (m_owner->m_handedOver.load() > Receiver::handOverLimit)
            return;
        if (m_gathering.arrivals.isEmpty()) {
            if (m_gathering.closeAfter) {
                m_gathering.closeAfter = false;
                m_owner->handOver({Receiver::HandOver()});
            }
            return;
        }
        m_storing = std::make_unique<Group>(std::move(m_gathering));
        m_gathering = Group();
        m_nextGroupWaits = false;
        // The settings as they are now (read again only when the file changed).
        const Result<yourData> settings = loadYourData(m_mainDir);
        m_storing->settings = settings ? std::optional<yourData>(*settings) : std::nullopt;
        Group *storing = m_storing.get();
        QPointer<ReceiverWorker> self(this);
        m_store.start([storing, self, this, mainDir = m_mainDir] {
            storeGroup(*storing, mainDir, m_nextGroupWaits);
            QMetaObject::invokeMethod(
                this,
                [self, storing, this] {
                    if (self && m_storing.get() == storing)
                        groupStored();
                },
                Qt::QueuedConnection);
        });
    }

    // The group being stored is stored: each connection is closed in order (reset when its message
    // could not be stored) and each message handed to the windows, in the order stored. A request
    // that was no message is closed: nothing was stored, shown or played.
    void groupStored()
    {
        const std::unique_ptr<Group> group = std::move(m_storing);
        if (!m_stopping) {
            for (const Arrival &arrival : std::as_const(group->arrivals)) {
                if (arrival.isMessage)
                    m_owner->m_handedOver += WindowTextBudget::cost(arrival.message.message);
            }
            // The next group goes to the disk at once, while these connections are closed and
            // their messages handed over (a close request waiting alone goes after them, below).
            if (!m_gathering.arrivals.isEmpty())
                storeGathered();
        }
        QList<Receiver::HandOver> handOver;
        for (Arrival &arrival : group->arrivals) {
            if (!arrival.isMessage) {
                m_gatherer->finish(arrival.id);
                continue;
            }
            if (group->stored(arrival)) {
                arrival.message.outfile = group->results[arrival.index].value();
                m_gatherer->finish(arrival.id);
            } else {
                // The sender of a message that could not be stored does not take it for delivered.
                const bool known = arrival.index >= 0 && arrival.index < group->results.size();
                arrival.message.error = known ? group->results[arrival.index].error() : QString();
                m_gatherer->refuse(arrival.id);
            }
            if (!m_stopping)
                handOver << std::move(arrival.message);
        }
        if (group->closeAfter && !m_stopping)
            handOver << Receiver::HandOver();
        if (m_stopping)
            return;
        m_owner->handOver(std::move(handOver));
        storeGathered();
        // Requests held back while the gathering group was full are taken now.
        if (m_gatherer->hasRequest())
            serveRequests();
    }

    Receiver *m_owner;
    QString m_mainDir;
    Receiver::OwnAddresses m_ownAddresses;
    RequestGatherer *m_gatherer;
    // The windows have taken enough of the messages handed over: a group that waited is stored.
    void resumeStoring()
    {
        if (m_storing || m_stopping)
            return;
        storeGathered();
        if (m_gatherer->hasRequest())
            serveRequests();
    }

    std::optional<QDateTime> m_passArrival; // the time of arrival of the pass under way
    QThreadPool m_store;
    Group m_gathering;
    std::unique_ptr<Group> m_storing;
    bool m_stopping = false;
    // Messages gather for the next group while one is being stored (read by the store's thread).
    std::atomic_bool m_nextGroupWaits{false};
};

Receiver::Receiver(const QString &mainDir, quint16 port, GathererLimits limits, OwnAddresses ownAddresses,
                   QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ReceivedMessage>();
    m_worker = new ReceiverWorker(this, mainDir, port, limits, std::move(ownAddresses));
}

Receiver::~Receiver()
{
    stop();
    delete m_worker;
}

void Receiver::handOver(QList<HandOver> items)
{
    if (items.isEmpty())
        return;
    bool wake = false;
    {
        const std::lock_guard lock(m_handOverMutex);
        // The windows' thread is woken once for what comes while it has not yet begun to take
        // the queue.
        wake = m_handOverQueue.isEmpty();
        m_handOverQueue.append(std::move(items));
    }
    if (wake)
        QMetaObject::invokeMethod(this, &Receiver::deliverHandedOver, Qt::QueuedConnection);
}

void Receiver::deliverHandedOver()
{
    // One at a time from the shared queue, so that a receiver of the signals that waits in an
    // event loop of its own never sees a later hand-over before an earlier one.
    qint64 cost = 0;
    for (;;) {
        HandOver next;
        {
            const std::lock_guard lock(m_handOverMutex);
            if (m_handOverQueue.isEmpty())
                break;
            next = m_handOverQueue.takeFirst();
        }
        if (next) {
            cost += WindowTextBudget::cost(next->message);
            emit messageReceived(*next);
        } else {
            emit closeRequested();
        }
    }
    // The messages count as taken once the windows' thread has come to what it was handed now
    // (receivers that queue their own calls have run them by then).
    if (cost > 0)
        QMetaObject::invokeMethod(
            this, [this, cost] { handOverTaken(cost); }, Qt::QueuedConnection);
}

void Receiver::handOverTaken(qint64 cost)
{
    const qint64 before = m_handedOver.fetch_sub(cost);
    if (before > handOverLimit && before - cost <= handOverLimit && m_thread)
        QMetaObject::invokeMethod(
            m_worker,
            [worker = QPointer<ReceiverWorker>(m_worker)] {
                if (worker)
                    worker->resumeStoring();
            },
            Qt::QueuedConnection);
}

bool Receiver::Bind()
{
    RequestGatherer *gatherer = m_worker->gatherer();
    const bool ok = gatherer->Bind();
    m_errorNumber = gatherer->errorNumber();
    m_errorText = gatherer->errorText();
    m_port = ok ? gatherer->LocalPort() : 0;
    return ok;
}

bool Receiver::Listen()
{
    if (m_thread)
        return m_listening;
    if (!Bind())
        return false;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("receiver"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
    bool ok = false;
    QMetaObject::invokeMethod(
        m_worker, [this, &ok] { ok = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    m_port = m_worker->gatherer()->LocalPort();
    return ok;
}

void Receiver::stop()
{
    if (!m_thread) {
        m_worker->gatherer()->Close();
        return;
    }
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->shutDown();
            // Back to the thread that made it, which deletes it.
            m_worker->moveToThread(thread());
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_listening = false;
}
