/*
 * Keeps per-connection and per-address counts for the listener without touching sockets. admit()
 * registers a connection and may name one to close; received() and stopGathering() move held bytes
 * into and out of the connection, address and total counts. mayRead() and readAllowance() turn
 * those counts into how much may be read, and resumable() hands paused connections back once their
 * allowance is positive or they no longer gather. queued() and dequeued() track the line that
 * mayRead(), lineHasRoom() and mayAccept() consult.
 */
#include "net/admission.h"

#include <algorithm>

Admission::Admission(const Limits &limits) : m_limits(limits) {}

std::optional<quint64> Admission::admit(quint64 id, const QHostAddress &peer)
{
    m_connections[id] = Connection{peer, 0, true};
    Peer &p = m_peers[peer];
    ++p.connections;
    // The address counts as sending only from its first gathering connection, so m_sendingPeers is
    // raised once per address.
    if (p.gathering.empty())
        ++m_sendingPeers;
    p.gathering.insert(id);
    p.silent.insert(id);
    ++m_gathering;
    // The newcomer is counted before the check, so makeRoom() can pick it.
    if (int(m_connections.size()) > m_limits.maxConnections)
        return makeRoom(id);
    return std::nullopt;
}

// Every place is taken: the address that holds the most connections gives up its oldest silent
// one, unless that is the newcomer's own address (then the newcomer goes).
std::optional<quint64> Admission::makeRoom(quint64 newcomer)
{
    const Peer &own = m_peers[m_connections[newcomer].peer];
    const Peer *most = nullptr;
    for (const Peer &p : std::as_const(m_peers)) {
        // Comparing addresses of entries skips the newcomer's own record; only addresses with a
        // silent connection can give one up.
        if (&p != &own && !p.silent.empty() && (!most || p.connections > most->connections))
            most = &p;
    }
    // Strictly more is needed: on a tie, or with no candidate, the newcomer goes.
    if (most && most->connections > own.connections)
        return *most->silent.begin();
    return newcomer;
}

void Admission::received(quint64 id, qint64 bytes)
{
    const auto it = m_connections.find(id);
    // Bytes after gathering stopped are not held, so they never count against the bounds.
    if (it == m_connections.end() || !it->second.gathering)
        return;
    it->second.held += bytes;
    Peer &p = m_peers[it->second.peer];
    p.held += bytes;
    p.silent.erase(id);
    m_held += bytes;
}

bool Admission::mayRead(quint64 id) const
{
    const auto c = m_connections.find(id);
    if (c == m_connections.end())
        return true;
    if (m_waitingBytes >= m_limits.maxWaitingBytes)
        return false; // the line is full: only first bytes are read
    const auto it = m_peers.constFind(c->second.peer);
    // The lowest id of the address is read whatever its share, so each address always has one
    // request moving.
    if (it == m_peers.cend() || it->gathering.empty() || *it->gathering.begin() == id)
        return true; // the address's oldest request always goes on
    // Example: maxHeldBytes 1000 shared by 4 sending addresses gives 250, unless maxBytes + 1 is
    // larger.
    const qint64 share = std::max(m_limits.maxBytes + 1, m_limits.maxHeldBytes / std::max(1, m_sendingPeers));
    return m_held < m_limits.maxHeldBytes && it->held < share;
}

qint64 Admission::readAllowance(quint64 id) const
{
    if (mayRead(id))
        return m_limits.maxBytes + 1;
    const auto c = m_connections.find(id);
    if (c == m_connections.end() || !c->second.gathering)
        return 0;
    // Example: a connection holding 5 bytes may still read 7 of its first 12.
    return std::max<qint64>(0, firstBytes - c->second.held);
}

void Admission::pause(quint64 id)
{
    if (m_connections.count(id))
        m_paused.insert(id);
}

QList<quint64> Admission::resumable()
{
    QList<quint64> resumed;
    for (auto it = m_paused.begin(); it != m_paused.end();) {
        const auto c = m_connections.find(*it);
        // Connections that are gone or no longer gather are handed back too, so that they leave
        // the paused set.
        if (c != m_connections.end() && c->second.gathering && readAllowance(*it) <= 0) {
            ++it;
            continue;
        }
        resumed << *it;
        it = m_paused.erase(it);
    }
    return resumed;
}

void Admission::stopGathering(quint64 id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->second.gathering)
        return;
    Connection &c = it->second;
    Peer &p = m_peers[c.peer];
    p.gathering.erase(id);
    p.silent.erase(id);
    p.held -= c.held;
    m_held -= c.held;
    c.held = 0;
    c.gathering = false;
    if (p.gathering.empty())
        --m_sendingPeers;
    m_paused.erase(id);
    --m_gathering;
}

void Admission::closed(quint64 id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // Done before the erase, which keeps the iterator valid since stopGathering() erases nothing
    // from m_connections.
    stopGathering(id);
    const QHostAddress peer = it->second.peer;
    m_connections.erase(it);
    Peer &p = m_peers[peer];
    // The address record goes once it has neither connections nor gathering ones.
    if (--p.connections == 0 && p.gathering.empty())
        m_peers.remove(peer);
}

void Admission::clear()
{
    m_connections.clear();
    m_peers.clear();
    m_paused.clear();
    m_gathering = 0;
    m_sendingPeers = 0;
    m_held = 0;
    m_waiting = 0;
    m_waitingBytes = 0;
}

void Admission::queued(qint64 bytes)
{
    ++m_waiting;
    m_waitingBytes += bytes;
}

void Admission::dequeued(qint64 bytes)
{
    --m_waiting;
    m_waitingBytes -= bytes;
}

bool Admission::lineHasRoom() const
{
    return m_waiting < m_limits.maxWaiting && m_waitingBytes < m_limits.maxWaitingBytes;
}

bool Admission::mayAccept() const
{
    return m_waiting < m_limits.maxWaiting;
}
