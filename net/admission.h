#pragma once
// What the listener lets each connection take of its room: places for connections, bytes of
// requests still gathering, and places in the line of complete requests waiting to be served.
// Plain bookkeeping, no sockets: the gatherer tells it what happens to its connections and asks
// it what to do next (see requestGatherer.h for the rules as a sender sees them).
//
//  - Places: when more connections are held than maxConnections, the address that holds the
//    most connections gives up its oldest silent one (a connection that has sent nothing yet);
//    when the newcomer's own address holds the most (or no other address has a silent one), the
//    newcomer goes.
//  - Bytes: the bytes held by gathering connections are bounded by maxHeldBytes, and each
//    address's share by maxHeldBytes divided among the addresses that are sending (never less
//    than one whole request, maxBytes + 1). The oldest gathering connection of each address may
//    always be read, so that every address's requests go on. A connection that may not be read
//    is paused until bytes leave.
//  - First bytes: whatever the bounds, every connection may be read up to its first firstBytes
//    bytes, enough to recognise the short requests ("searchNet", "closeDorvane") that are
//    complete at once, so that they are answered while long requests fill the bounds. The places
//    bound what this holds (firstBytes a connection).
//  - Line: no new connection is taken while maxWaiting complete requests wait to be served;
//    while maxWaitingBytes of them wait, no connection is read beyond its first bytes.
#include "platform/listenerLimits.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QtGlobal>

#include <map>
#include <optional>
#include <set>

class Admission
{
public:
    // The listener's limits; maxConnections is the number of places itself (never 0: the caller
    // works out what the descriptors allow). The time limits are the gatherer's.
    using Limits = GathererLimits;

    explicit Admission(const Limits &limits);

    // A connection accepted from peer starts gathering (silent, holding nothing). When that
    // leaves more connections than there are places, the one that has to go to make room: the
    // newcomer itself or another address's oldest silent connection. The caller closes it (and
    // reports closed()).
    std::optional<quint64> admit(quint64 id, const QHostAddress &peer);
    // A gathering connection received bytes: it holds them, and it is no longer silent.
    void received(quint64 id, qint64 bytes);
    // The longest of the requests that are complete at once, read whatever the bounds.
    static constexpr qint64 firstBytes = 12;

    // Whether the bounds let a gathering connection be read now (see the bytes and line rules).
    bool mayRead(quint64 id) const;
    // How many bytes of a gathering connection may be read now: no limit (maxBytes + 1) when
    // mayRead(), else what is left of its first bytes (0: it waits).
    qint64 readAllowance(quint64 id) const;
    // A gathering connection that may not be read waits until resumable() hands it back.
    void pause(quint64 id);
    // The paused connections that may be read again (or no longer gather), oldest first; they
    // are no longer paused.
    QList<quint64> resumable();
    // The connection stopped gathering (its request is complete, or it is dropped): the bytes it
    // held are free. It keeps its place until closed().
    void stopGathering(quint64 id);
    // The connection is gone and gives its place back.
    void closed(quint64 id);
    // Forgets every connection and the whole line.
    void clear();

    // A complete request of that many bytes joins the line; one leaves it.
    void queued(qint64 bytes);
    void dequeued(qint64 bytes);
    // Whether the line takes more: fewer than maxWaiting requests and maxWaitingBytes wait.
    bool lineHasRoom() const;
    // Whether a new connection may be taken: fewer than maxWaiting requests wait.
    bool mayAccept() const;

    int connectionCount() const { return int(m_connections.size()); }
    int gatheringCount() const { return m_gathering; }
    qint64 heldBytes() const { return m_held; }
    int sendingAddresses() const { return m_sendingPeers; }
    bool isPaused(quint64 id) const { return m_paused.count(id) > 0; }

private:
    struct Connection {
        QHostAddress peer;
        qint64 held = 0;
        bool gathering = true;
    };
    struct Peer {
        int connections = 0;
        qint64 held = 0;
        std::set<quint64> gathering; // oldest first
        std::set<quint64> silent;    // gathering, nothing received yet
    };

    std::optional<quint64> makeRoom(quint64 newcomer);

    Limits m_limits;
    std::map<quint64, Connection> m_connections;
    QHash<QHostAddress, Peer> m_peers;
    std::set<quint64> m_paused; // oldest first
    int m_gathering = 0;
    int m_sendingPeers = 0; // addresses with a gathering connection
    qint64 m_held = 0;
    int m_waiting = 0;
    qint64 m_waitingBytes = 0;
};
