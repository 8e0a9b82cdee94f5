/*
 * Runs a TCP listener whose connections live in a map keyed by id: each one first gathers bytes,
 * then becomes a Request in the ready list, then may be answered and finished. Signals and timers
 * find the connection by id, never by pointer, so a handler that fires after the entry is erased
 * does nothing. Room is judged by m_gathering, the ready list's length and m_waitingBytes;
 * acceptPending pauses or resumes the server by it, and steps that free room schedule
 * acceptPending again from the event loop.
 */
#include "exchange/requestGatherer.h"

#include "platform/socketControl.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace
{
const QByteArray probeText = QByteArrayLiteral("searchNet");
const QByteArray closeText = QByteArrayLiteral("closeDorvane");
} // namespace

// gathering: still collecting bytes and counted in m_gathering; taken: its request has left
// m_ready; answering: an answer was written and SendComplete is still owed.
struct RequestGatherer::Connection {
    quint64 id = 0;
    QPointer<QTcpSocket> socket;
    QByteArray bytes;
    QHostAddress peer;
    QTimer idle;
    QTimer total;
    bool gathering = true;
    bool taken = false;
    bool answering = false;
};

RequestGatherer::RequestGatherer(quint16 port, Limits limits, QObject *parent)
    : QObject(parent), m_port(port), m_limits(limits)
{
}

RequestGatherer::~RequestGatherer()
{
    Close();
}

bool RequestGatherer::Listen()
{
    if (m_server && m_server->isListening())
        return true;
    m_errorNumber = 0;
    m_errorText.clear();
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &RequestGatherer::acceptPending);
    }
    if (m_server->listen(QHostAddress::AnyIPv4, m_port))
        return true;
    m_errorNumber = SocketControl::errorNumber(m_server->serverError());
    m_errorText = m_server->errorString();
    return false;
}

void RequestGatherer::Close()
{
    if (m_server)
        m_server->close();
    for (auto &entry : m_connections) {
        if (QTcpSocket *socket = entry.second->socket) {
            // Handlers are disconnected before abort, so the aborted socket's signals cannot reach
            // onEnded while the map is being cleared.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
    m_connections.clear();
    m_ready.clear();
    m_waitingBytes = 0;
    m_gathering = 0;
}

bool RequestGatherer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 RequestGatherer::LocalPort() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : m_port;
}

RequestGatherer::Request RequestGatherer::takeRequest()
{
    if (m_ready.isEmpty())
        return {};
    // Only a take that turns a full gatherer into one with room schedules acceptPending; a take
    // with room to spare leaves the server as it is.
    const bool wasFull = !hasRoom();
    Request request = m_ready.takeFirst();
    m_waitingBytes -= request.bytes.size();
    if (Connection *c = find(request.id))
        c->taken = true;
    if (wasFull && hasRoom())
        QTimer::singleShot(0, this, &RequestGatherer::acceptPending);
    return request;
}

RequestGatherer::Connection *RequestGatherer::find(quint64 id)
{
    auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void RequestGatherer::acceptPending()
{
    if (!m_server)
        return;
    // hasRoom is checked before each accept because startGathering raises m_gathering by one each
    // time.
    while (hasRoom() && m_server->hasPendingConnections()) {
        if (QTcpSocket *socket = m_server->nextPendingConnection())
            startGathering(socket);
    }
    // A full house, or a long line of requests not yet served, leaves further connections in
    // the system's backlog.
    if (!hasRoom())
        m_server->pauseAccepting();
    else
        m_server->resumeAccepting();
}

bool RequestGatherer::hasRoom() const
{
    return m_gathering < m_limits.maxGathering && m_ready.size() < m_limits.maxWaiting &&
           m_waitingBytes < m_limits.maxWaitingBytes;
}

void RequestGatherer::startGathering(QTcpSocket *socket)
{
    auto owned = std::make_unique<Connection>();
    Connection &c = *owned;
    c.id = m_nextId++;
    c.socket = socket;
    c.peer = plainAddress(socket->peerAddress());
    // With the gatherer as parent, the socket goes with the gatherer even when no handler deletes
    // it.
    socket->setParent(this);
    const quint64 id = c.id;
    m_connections.emplace(id, std::move(owned));
    ++m_gathering;

    c.idle.setSingleShot(true);
    c.idle.setInterval(m_limits.idleMs);
    c.total.setSingleShot(true);
    c.total.setInterval(m_limits.totalMs);
    // Both timers share this handler: the idle timer restarts on each read, the total timer never
    // does. A connection that has left gathering, or has been erased, is ignored.
    auto timedOut = [this, id]() {
        if (Connection *conn = find(id); conn && conn->gathering) {
            if (conn->bytes.isEmpty())
                drop(id); // a peer that never said anything
            else
                complete(*conn);
        }
    };
    connect(&c.idle, &QTimer::timeout, this, timedOut);
    connect(&c.total, &QTimer::timeout, this, timedOut);
    connect(socket, &QTcpSocket::readyRead, this, [this, id]() { onReadyRead(id); });
    connect(socket, &QTcpSocket::disconnected, this, [this, id]() { onEnded(id); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, id]() { onEnded(id); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, id]() {
        Connection *conn = find(id);
        if (conn && conn->answering && conn->socket && conn->socket->bytesToWrite() == 0) {
            conn->answering = false;
            emit SendComplete(id);
        }
    });
    c.idle.start();
    c.total.start();
    // Bytes (or the peer's close) may have come before the socket was taken.
    if (socket->bytesAvailable() > 0)
        onReadyRead(id);
    // The onReadyRead above may have completed or dropped the connection, so it is looked up again
    // before a closed peer is handled.
    if (Connection *again = find(id);
        again && again->socket && again->socket->state() != QAbstractSocket::ConnectedState)
        onEnded(id);
}

void RequestGatherer::onReadyRead(quint64 id)
{
    Connection *c = find(id);
    if (!c || !c->gathering || !c->socket)
        return;
    c->bytes += c->socket->readAll();
    if (c->bytes.size() > m_limits.maxBytes) {
        drop(id);
        return;
    }
    // Only the whole gathered text counts: "searchNet" completes at once, while "searchNetX" waits
    // for a close or a timer.
    if (c->bytes == probeText || c->bytes == closeText) {
        complete(*c);
        return;
    }
    c->idle.start();
}

void RequestGatherer::onEnded(quint64 id)
{
    Connection *c = find(id);
    if (!c)
        return;
    if (c->gathering) {
        if (c->socket)
            c->bytes += c->socket->readAll();
        if (c->bytes.isEmpty() || c->bytes.size() > m_limits.maxBytes) {
            // drop erases the entry that c refers to, so nothing may touch c after it.
            drop(id);
            return;
        }
        complete(*c);
    }
    // The connection is gone. A request still waiting keeps its bytes; one being served needs
    // nothing more from it.
    if (c->socket) {
        c->socket->disconnect(this);
        c->socket->deleteLater();
        c->socket = nullptr;
    }
    c->answering = false;
    // A connection whose request still waits stays in the map without a socket, so finish can
    // still find and erase it.
    if (c->taken)
        m_connections.erase(id);
}

void RequestGatherer::leaveGathering(Connection &c)
{
    if (!c.gathering)
        return;
    // The gathering flag keeps m_gathering from being lowered twice when drop, complete or finish
    // meet the same connection.
    c.gathering = false;
    c.idle.stop();
    c.total.stop();
    --m_gathering;
    // Accepting again happens from the event loop, outside the caller's handler.
    QTimer::singleShot(0, this, &RequestGatherer::acceptPending);
}

void RequestGatherer::complete(Connection &c)
{
    leaveGathering(c);
    m_ready.append(Request{c.id, c.bytes, c.peer});
    m_waitingBytes += c.bytes.size();
    c.bytes.clear();
    announceReady();
}

void RequestGatherer::drop(quint64 id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    leaveGathering(c);
    if (c.socket) {
        c.socket->disconnect(this);
        c.socket->abort();
        c.socket->deleteLater();
    }
    m_connections.erase(it);
}

void RequestGatherer::announceReady()
{
    if (m_readyAnnounced)
        return;
    m_readyAnnounced = true;
    // Requests completed in one pass give one signal; the list is checked again because
    // takeRequest may have emptied it before the call.
    QTimer::singleShot(0, this, [this]() {
        m_readyAnnounced = false;
        if (!m_ready.isEmpty())
            emit requestReady();
    });
}

bool RequestGatherer::SendData(quint64 id, const QByteArray &bytes)
{
    Connection *c = find(id);
    if (!c || !c->socket || c->socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // answering is set before the write so the bytesWritten handler can emit SendComplete once the
    // socket's buffer is empty; the result is true only when every byte was accepted for writing.
    c->answering = true;
    return c->socket->write(bytes) == bytes.size();
}

void RequestGatherer::finish(quint64 id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    leaveGathering(c);
    if (QTcpSocket *socket = c.socket) {
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
            // Let the answer go out, then close; a peer that takes nothing is cut off later.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The cut-off timer has the socket as its context, so it never fires if the socket is
            // deleted first on disconnect.
            QTimer::singleShot(m_limits.idleMs, socket, [socket]() {
                socket->abort();
                socket->deleteLater();
            });
            socket->disconnectFromHost();
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    // The entry is erased at once; the socket, no longer connected to this object, finishes on its
    // own.
    m_connections.erase(it);
}
