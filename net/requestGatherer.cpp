#include "net/requestGatherer.h"

#include "platform/freePages.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "store/messagePayload.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// The two requests that are complete as soon as their bytes stand alone.
const QByteArray probeText = payload::searchNetRequest.toLatin1();
const QByteArray closeText = payload::closeDorvaneRequest.toLatin1();

constexpr quint64 listenerKey = 0;          // epoll key of the listening socket
constexpr qint64 readPiece = 64 * 1024;     // bytes read from one connection at a time
constexpr int eventsPerPass = 256;          // epoll events taken per pass
constexpr int passesPerWakeUp = 4;          // passes before the event loop gets its turn again
constexpr int descriptorReserve = 256;      // descriptors left for the rest of the program
constexpr rlim_t descriptorCeiling = 65536; // the most the program asks for
constexpr qint64 returnAskGap = 500;        // ms between two asks to return free memory
constexpr int backlog = 4096;               // the system caps it at its own limit

qint64 now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// The program may hold many connections: the descriptor limit is raised as far as the system
// lets a program raise it by itself.
rlim_t descriptorLimit()
{
    static const rlim_t limit = [] {
        rlimit l{};
        if (::getrlimit(RLIMIT_NOFILE, &l) != 0)
            return rlim_t(1024);
        const rlim_t wanted =
            l.rlim_max == RLIM_INFINITY ? descriptorCeiling : std::min(l.rlim_max, descriptorCeiling);
        if (l.rlim_cur != RLIM_INFINITY && l.rlim_cur < wanted) {
            rlimit raised = l;
            raised.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                l = raised;
        }
        return l.rlim_cur == RLIM_INFINITY ? descriptorCeiling : l.rlim_cur;
    }();
    return limit;
}

QHostAddress addressOf(const sockaddr_storage &address)
{
    return plainAddress(QHostAddress(reinterpret_cast<const sockaddr *>(&address)));
}

// Connections are held as long as descriptors allow, less a reserve for the rest of the program.
int placesFor(const GathererLimits &limits)
{
    if (limits.maxConnections > 0)
        return limits.maxConnections;
    return int(
        std::max<rlim_t>(16, descriptorLimit() - std::min<rlim_t>(descriptorLimit() / 2, descriptorReserve)));
}

Admission::Limits admissionLimits(const GathererLimits &limits)
{
    Admission::Limits a = limits;
    a.maxConnections = placesFor(limits);
    return a;
}

} // namespace

struct RequestGatherer::Connection {
    quint64 id = 0;
    int fd = -1;
    QHostAddress peer;
    QByteArray bytes;
    Stage stage = Stage::Gathering;
    qint64 started = 0;   // when it was accepted (moved on by the time it was not read)
    qint64 lastBytes = 0; // when it last sent something (likewise)
    qint64 pausedAt = 0;
    bool peerClosed = false; // the peer has closed its sending side
    quint32 wanted = 0;      // the epoll events asked for
    quint32 armed = 0;       // the events its one-shot registration waits for now (0: none)
    QByteArray answer;
    qint64 answerSent = 0;
    bool answering = false;
    bool finishing = false; // served: closes once its answer has gone out
    bool served = false;    // finish() was called: the close is an orderly one
    qint64 finishBy = 0;
};

RequestGatherer::RequestGatherer(quint16 port, Limits limits, QObject *parent)
    : QObject(parent), m_port(port), m_limits(limits), m_maxConnections(placesFor(limits)),
      m_admission(admissionLimits(limits))
{
    // The bounds always let a connection be read far enough to tell these two apart.
    Q_ASSERT(probeText.size() <= Admission::firstBytes && closeText.size() <= Admission::firstBytes);
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epollFd >= 0) {
        m_notifier = new QSocketNotifier(m_epollFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &RequestGatherer::onNotified);
    }
    m_sweepTimer = new QTimer(this);
    m_sweepTimer->setSingleShot(true);
    connect(m_sweepTimer, &QTimer::timeout, this, &RequestGatherer::sweep);
    m_acceptTimer = new QTimer(this);
    m_acceptTimer->setSingleShot(true);
    connect(m_acceptTimer, &QTimer::timeout, this, [this] {
        setAccepting(true);
        acceptPending();
    });
}

RequestGatherer::~RequestGatherer()
{
    Close();
    delete m_notifier;
    if (m_epollFd >= 0)
        ::close(m_epollFd);
}

void RequestGatherer::setError(int number)
{
    switch (number) {
    case EADDRINUSE:
        m_errorNumber = SocketControl::errAddressInUse;
        break;
    case EACCES:
    case EPERM:
        m_errorNumber = SocketControl::errAccess;
        break;
    default:
        m_errorNumber = SocketControl::errOther;
        break;
    }
    m_errorText = legacy::systemError(number);
}

bool RequestGatherer::Bind()
{
    if (m_listenFd >= 0)
        return true;
    m_errorNumber = 0;
    m_errorText.clear();
    if (m_epollFd < 0) {
        setError(errno);
        return false;
    }
    descriptorLimit();
    // The port itself may be bound by two sockets that are not listening yet; a name of the
    // computer's own (an abstract local socket, gone with the process) is what makes the claim
    // of a copy of this program exclusive until it listens.
    if (m_port != 0) {
        const int lock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        const QByteArray claim = "dorvane-listener-" + QByteArray::number(m_port);
        std::memcpy(name.sun_path + 1, claim.constData(), size_t(claim.size()));
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + claim.size());
        if (lock < 0 || ::bind(lock, reinterpret_cast<const sockaddr *>(&name), length) != 0) {
            setError(errno);
            if (lock >= 0)
                ::close(lock);
            return false;
        }
        m_lockFd = lock;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Until it has been served, a connection that ends (the program stops or ends, or drops it)
    // is reset, not closed: a sender never takes an end of the program for a delivery. Accepted
    // connections take this from the listening socket; finish() makes a served one close in order.
    const linger reset{1, 0};
    // Connections of an earlier run that the system still keeps for a while do not hold the port.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        setError(errno);
        if (fd >= 0)
            ::close(fd);
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
        return false;
    }
    m_listenFd = fd;
    return true;
}

bool RequestGatherer::Listen()
{
    if (m_listening)
        return true;
    if (!Bind())
        return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = listenerKey;
    if (::listen(m_listenFd, backlog) != 0 ||
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &event) != 0) {
        setError(errno);
        Close();
        return false;
    }
    m_listening = true;
    m_accepting = true;
    return true;
}

void RequestGatherer::Close()
{
    m_sweepTimer->stop();
    m_acceptTimer->stop();
    for (auto &entry : m_connections) {
        if (entry.second->fd >= 0)
            ::close(entry.second->fd); // leaves the epoll set with it
    }
    m_connections.clear();
    m_admission.clear();
    m_ready.clear();
    m_finishing = 0;
    m_sweepAt = -1;
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_listenFd = m_lockFd = -1;
    m_listening = m_accepting = false;
}

quint16 RequestGatherer::LocalPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (m_listenFd >= 0 && ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        return ntohs(address.sin_port);
    return m_port;
}

const RequestGatherer::Connection *RequestGatherer::find(quint64 id) const
{
    auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

RequestGatherer::Connection *RequestGatherer::find(quint64 id)
{
    return const_cast<Connection *>(std::as_const(*this).find(id));
}

int RequestGatherer::onEvents()
{
    epoll_event events[eventsPerPass];
    int handled = 0;
    for (int pass = 0; pass < passesPerWakeUp; ++pass) {
        const int n = ::epoll_wait(m_epollFd, events, eventsPerPass, 0);
        handled += std::max(n, 0);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == listenerKey) {
                acceptPending();
            } else if (Connection *c = find(events[i].data.u64)) {
                // The event disarmed the connection's registration; it is armed again once the
                // event has been handled, when something more is wanted of it.
                const quint64 id = c->id;
                c->armed = 0;
                onConnectionEvent(*c, events[i].events);
                if (Connection *still = find(id))
                    arm(*still);
            }
        }
        if (n < eventsPerPass)
            break;
    }
    return handled;
}

void RequestGatherer::takeInArrived()
{
    // A connection accepted in one pass is read in the next, and its end seen in the one after;
    // a pass that finds nothing ends it (nothing more has come).
    for (int pass = 0; pass < 3 && m_listening; ++pass) {
        if (onEvents() == 0)
            break;
    }
}

void RequestGatherer::setAccepting(bool on)
{
    if (!m_listening || on == m_accepting)
        return;
    epoll_event event{};
    event.events = on ? quint32(EPOLLIN) : 0u;
    event.data.u64 = listenerKey;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, m_listenFd, &event);
    m_accepting = on;
}

// Accepting stopped for a full line starts again once the line has room.
void RequestGatherer::acceptAgainWhenRoom()
{
    if (m_listening && !m_accepting && m_admission.mayAccept() && !m_acceptTimer->isActive()) {
        setAccepting(true);
        QTimer::singleShot(0, this, &RequestGatherer::acceptPending);
    }
}

void RequestGatherer::acceptPending()
{
    while (m_listening && m_accepting) {
        // A long line of requests not yet served leaves further connections in the backlog.
        if (!m_admission.mayAccept()) {
            setAccepting(false);
            return;
        }
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory for now: try again shortly.
                setAccepting(false);
                m_acceptTimer->start(100);
            }
            return;
        }
        startGathering(fd, addressOf(address));
    }
}

// A connection's registration is one-shot: each event disarms it, so that a request read whole
// (or a connection waiting with nothing more to watch) costs no change of the epoll set; it is
// armed again only when more is wanted.
void RequestGatherer::watch(Connection &c, quint32 events)
{
    c.wanted = events;
    arm(c);
}

void RequestGatherer::arm(Connection &c)
{
    if (c.fd < 0 || c.armed == c.wanted)
        return;
    epoll_event event{};
    event.events = c.wanted == 0 ? 0u : c.wanted | quint32(EPOLLONESHOT);
    event.data.u64 = c.id;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, c.fd, &event);
    c.armed = c.wanted;
}

void RequestGatherer::startGathering(int fd, const QHostAddress &peer)
{
    auto owned = std::make_unique<Connection>();
    Connection &c = *owned;
    c.id = m_nextId++;
    c.fd = fd;
    c.peer = peer;
    c.started = c.lastBytes = now();
    c.wanted = c.armed = EPOLLIN | EPOLLRDHUP;
    epoll_event event{};
    event.events = c.wanted | EPOLLONESHOT;
    event.data.u64 = c.id;
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        ::close(fd);
        return;
    }
    m_connections.emplace(c.id, std::move(owned));
    const std::optional<quint64> outOfRoom = m_admission.admit(c.id, peer);
    scheduleSweep(c.started + std::min(m_limits.idleMs, m_limits.totalMs));
    // Every place is taken: a connection gives up its place (see admission.h).
    if (outOfRoom)
        drop(*outOfRoom);
}

void RequestGatherer::onConnectionEvent(Connection &c, quint32 events)
{
    const bool gone = events & (EPOLLHUP | EPOLLERR);
    if (c.stage == Stage::Gathering) {
        readRequest(c, gone);
        return;
    }
    if ((events & EPOLLOUT) && c.answering)
        writeAnswer(c);
    if (gone) {
        // The connection broke. A request still waiting keeps its bytes; one being served needs
        // nothing more from it.
        if (c.stage == Stage::Taken)
            drop(c.id);
        else
            closeConnection(c);
        return;
    }
    if (events & EPOLLRDHUP) {
        // The peer ended its side of the stream: a prober may do that after its probe and still
        // read the answer to the end. The connection stays until the request has been served
        // (finish() then closes it in order), waiting or taken alike.
        c.peerClosed = true;
        watch(c, c.answering ? quint32(EPOLLOUT) : 0u);
    }
}

void RequestGatherer::readRequest(Connection &c, bool peerGone)
{
    // A connection that broke is read at once whatever the bounds: only an orderly end of its
    // stream before the break makes its request whole.
    // Otherwise the bounds say how much may be read: everything, or what is left of the first
    // bytes that tell a probe or a close request (see admission.h).
    qint64 allowance = peerGone ? m_limits.maxBytes + 1 : m_admission.readAllowance(c.id);
    if (allowance <= 0) {
        pause(c);
        return;
    }
    const quint64 id = c.id;
    for (;;) {
        // Read into one buffer of the gatherer's and kept at the size that came, so that a
        // request holds no more memory than its bytes.
        const qint64 room = std::min({readPiece, m_limits.maxBytes + 1 - c.bytes.size(), allowance});
        if (m_readBuffer.size() < readPiece)
            m_readBuffer.resize(readPiece);
        const qint64 asked = std::max<qint64>(room, 1);
        const ssize_t n = ::recv(c.fd, m_readBuffer.data(), size_t(asked), 0);
        if (n > 0) {
            c.bytes.append(m_readBuffer.constData(), n);
            m_admission.received(id, n);
            c.lastBytes = now();
            if (c.bytes.size() > m_limits.maxBytes) {
                drop(id);
                return;
            }
            if (c.bytes == probeText || c.bytes == closeText) {
                complete(c);
                return;
            }
            if (peerGone)
                continue;
            // A full piece: more on the next event, so that every connection gets its turn. A
            // short one took all there was; one more read tells at once whether the stream has
            // ended after it (a request mostly arrives whole with its end), instead of on the
            // next event.
            allowance -= n;
            if (n == asked || allowance <= 0)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !peerGone)
            return;
        if (n == 0) {
            // The sender ended its stream in order: the request is whole.
            c.peerClosed = true;
            if (c.bytes.isEmpty())
                drop(id);
            else
                complete(c);
            return;
        }
        // Reset or broken before the end of the stream: what came may be cut short, and the
        // sender, which saw a failure, sends it again. Nothing is kept.
        drop(id);
        return;
    }
}

void RequestGatherer::pause(Connection &c)
{
    if (m_admission.isPaused(c.id))
        return;
    c.pausedAt = now();
    m_admission.pause(c.id);
    watch(c, 0);
}

void RequestGatherer::resumePaused()
{
    const QList<quint64> resumed = m_admission.resumable();
    for (const quint64 id : resumed) {
        Connection *c = find(id);
        if (!c)
            continue;
        // The time it was not read does not count against its limits.
        const qint64 waited = now() - c->pausedAt;
        c->started += waited;
        c->lastBytes += waited;
        watch(*c, EPOLLIN | EPOLLRDHUP);
        scheduleSweep(std::min(c->lastBytes + m_limits.idleMs, c->started + m_limits.totalMs));
    }
}

void RequestGatherer::leaveGathering(Connection &c)
{
    if (c.stage != Stage::Gathering)
        return;
    m_admission.stopGathering(c.id);
    c.stage = Stage::Taken;
}

// Requests of up to a mebibyte each come and go; once nothing is held any more, the memory they
// took goes back to the system instead of staying with the program.
void RequestGatherer::releaseMemoryWhenIdle()
{
    if (m_admission.heldBytes() > 0 || !m_ready.isEmpty())
        return;
    // The return comes a second after it was asked for and takes whatever is free by then: asked
    // again only once half of that has passed, not for every connection (each ask wakes the
    // application's thread).
    const qint64 t = now();
    if (m_returnAskedAt >= 0 && t - m_returnAskedAt < returnAskGap)
        return;
    m_returnAskedAt = t;
    freePages::returnSoon();
}

void RequestGatherer::complete(Connection &c)
{
    leaveGathering(c);
    c.stage = Stage::Waiting;
    c.bytes.squeeze();
    m_ready.append(Request{c.id, c.bytes, c.peer});
    m_admission.queued(c.bytes.size());
    c.bytes.clear();
    // A prober still connected is watched for leaving before its answer.
    watch(c, c.peerClosed ? 0u : quint32(EPOLLRDHUP));
    announceReady();
    resumePaused();
}

void RequestGatherer::closeConnection(Connection &c)
{
    if (c.fd >= 0) {
        if (c.served) {
            // Served: an orderly close, after anything still going out.
            const linger orderly{0, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &orderly, sizeof orderly);
        }
        ::close(c.fd);
        c.fd = -1;
    }
    c.wanted = c.armed = 0;
    c.answering = false;
}

void RequestGatherer::drop(quint64 id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    leaveGathering(c);
    if (c.finishing)
        --m_finishing;
    m_admission.closed(id);
    closeConnection(c);
    m_connections.erase(it);
    resumePaused();
    releaseMemoryWhenIdle();
    acceptAgainWhenRoom();
}

// Time limits: one timer for all connections, at the earliest deadline (but not more often than
// a small part of the shortest limit).
void RequestGatherer::scheduleSweep(qint64 deadline)
{
    deadline = std::max(deadline, now() + 1);
    if (m_sweepTimer->isActive() && m_sweepAt <= deadline)
        return; // an earlier sweep comes anyway
    m_sweepAt = deadline;
    m_sweepTimer->start(int(std::max<qint64>(0, deadline - now())));
}

void RequestGatherer::sweep()
{
    m_sweepAt = -1;
    const qint64 t = now();
    QList<quint64> expired, lingered;
    qint64 next = -1;
    auto consider = [&next](qint64 at) { next = next < 0 ? at : std::min(next, at); };
    for (const auto &entry : m_connections) {
        const Connection &c = *entry.second;
        if (c.finishing) {
            if (t >= c.finishBy)
                lingered << c.id;
            else
                consider(c.finishBy);
            continue;
        }
        if (c.stage != Stage::Gathering || m_admission.isPaused(c.id))
            continue;
        const qint64 due = std::min(c.lastBytes + m_limits.idleMs, c.started + m_limits.totalMs);
        if (t >= due)
            expired << c.id;
        else
            consider(due);
    }
    // A request over its time is not known to be whole: it is dropped, and its sender, which sees
    // a reset, sends it again.
    for (quint64 id : std::as_const(expired)) {
        if (Connection *c = find(id); c && c->stage == Stage::Gathering)
            drop(id);
    }
    for (quint64 id : std::as_const(lingered))
        drop(id);
    if (next >= 0) {
        const qint64 gap = std::clamp<qint64>(std::min(m_limits.idleMs, m_limits.totalMs) / 10, 5, 100);
        scheduleSweep(std::max(next, t + gap));
    }
}

RequestGatherer::Request RequestGatherer::takeRequest()
{
    if (m_ready.isEmpty())
        return {};
    Request request = m_ready.takeFirst();
    m_admission.dequeued(request.bytes.size());
    if (Connection *c = find(request.id))
        c->stage = Stage::Taken;
    // Bytes left the line: connections held back by it go on.
    resumePaused();
    acceptAgainWhenRoom();
    return request;
}

// A pass of the event loop over the port: what completed in it is announced at its end, once,
// without another turn of the event loop.
void RequestGatherer::onNotified()
{
    m_inPass = true;
    onEvents();
    m_inPass = false;
    if (m_readyInPass) {
        m_readyInPass = false;
        if (!m_ready.isEmpty())
            emit requestReady();
    }
}

void RequestGatherer::announceReady()
{
    if (m_inPass) {
        m_readyInPass = true;
        return;
    }
    if (m_readyAnnounced)
        return;
    m_readyAnnounced = true;
    QTimer::singleShot(0, this, [this]() {
        m_readyAnnounced = false;
        if (!m_ready.isEmpty())
            emit requestReady();
    });
}

bool RequestGatherer::SendData(quint64 id, const QByteArray &bytes)
{
    Connection *c = find(id);
    if (!c || c->fd < 0 || c->finishing)
        return false;
    c->answer = bytes;
    c->answerSent = 0;
    c->answering = true;
    writeAnswer(*c);
    return true;
}

void RequestGatherer::writeAnswer(Connection &c)
{
    while (c.answerSent < c.answer.size()) {
        const ssize_t n = ::send(c.fd, c.answer.constData() + c.answerSent,
                                 size_t(c.answer.size() - c.answerSent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.answerSent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(c, EPOLLOUT | (c.peerClosed ? 0u : quint32(EPOLLRDHUP)));
            return;
        }
        // The peer is gone: nothing more goes out.
        c.answerSent = c.answer.size();
        break;
    }
    watch(c, c.peerClosed ? 0u : quint32(EPOLLRDHUP));
    c.answering = false;
    c.answer.clear();
    const quint64 id = c.id;
    if (c.finishing) {
        drop(id);
        return;
    }
    QTimer::singleShot(0, this, [this, id] {
        if (find(id))
            emit SendComplete(id);
    });
}

void RequestGatherer::forgetReady(quint64 id)
{
    for (qsizetype i = 0; i < m_ready.size(); ++i) {
        if (m_ready[i].id == id) {
            m_admission.dequeued(m_ready[i].bytes.size());
            m_ready.removeAt(i);
            resumePaused();
            return;
        }
    }
}

void RequestGatherer::refuse(quint64 id)
{
    forgetReady(id);
    drop(id);
}

int RequestGatherer::endedStreamHandle(quint64 id) const
{
    // Nothing armed: no event of the connection can reach this object's thread, which alone
    // would close it before finish(), refuse() or Close().
    const Connection *c = find(id);
    if (!c || c->stage != Stage::Taken || !c->peerClosed || c->answering || c->armed != 0)
        return -1;
    return c->fd;
}

void RequestGatherer::finish(quint64 id)
{
    Connection *c = find(id);
    if (!c)
        return;
    c->served = true;
    forgetReady(id);
    if (c->answering && c->fd >= 0) {
        // Let the answer go out, then close; a peer that takes nothing is cut off later.
        leaveGathering(*c);
        c->finishing = true;
        ++m_finishing;
        c->finishBy = now() + m_limits.idleMs;
        scheduleSweep(c->finishBy);
        return;
    }
    drop(id);
}
