#pragma once
// The listener's front end: takes the port, accepts every connection, gathers each
// connection's request as its bytes arrive and hands complete requests over one at a time, in
// the order they completed.
//
// A request is complete
//  - at once when the bytes so far are exactly "searchNet" or "closeDorvane";
//  - when the sender ends its stream in order (the end of stream after its last byte).
// Anything else is not known to be whole and is dropped, nothing of it kept, its connection
// reset (so that its sender, which counts only an orderly close as a delivery, sends again):
//  - a connection reset or broken before the end of its stream;
//  - a request still gathering after idleMs without new bytes, or totalMs after the connection
//    was accepted (time the connection was paused, see below, does not count);
//  - a request that grows past maxBytes.
// A connection that ends without a byte is no request.
//
// What gathering costs is bounded by the bytes it holds, not by a number of connections (the
// policy is kept in admission.h; the gatherer asks it):
//  - Connections are held as long as descriptors allow (maxConnections). When they are all in
//    use, a new connection takes the place of the oldest silent connection (one that has sent
//    nothing yet) of the address that holds the most connections, so one address cannot take
//    every place; when the newcomer's own address holds the most, the newcomer is closed.
//  - The bytes of requests still gathering are bounded by maxHeldBytes, and each address's
//    share of them by maxHeldBytes divided among the addresses that are sending (but never
//    less than one whole request). A connection over the bound is not read for a while (the
//    sender waits, as the network makes it); its time limits do not run meanwhile. The oldest
//    connection of each address is always read, so every address's requests go on.
//  - No new connection is taken while maxWaiting complete requests wait to be served; later ones
//    wait in the system's backlog until there is room. While maxWaitingBytes of requests wait,
//    connections are not read beyond their first bytes until the line gets shorter.
//  - Whatever the bounds, a connection's first bytes (Admission::firstBytes, as many as the
//    longest of "searchNet" and "closeDorvane") are read, so that a probe or a close request is
//    answered at once while long requests fill the bounds; a longer request then waits.
//
// Bind() takes the port without accepting anything (a connection is refused), so that a second
// copy of the program can find the port taken before it does anything; Listen() then accepts.
#include "net/admission.h"
#include "platform/listenerLimits.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

class RequestGatherer : public QObject
{
    Q_OBJECT
public:
    using Limits = GathererLimits;
    struct Request {
        quint64 id = 0;    // names the connection for SendData and finish
        QByteArray bytes;  // the request as it arrived
        QHostAddress peer; // the remote address of the accepted connection
    };

    explicit RequestGatherer(quint16 port = 9001, Limits limits = Limits(), QObject *parent = nullptr);
    ~RequestGatherer() override;

    // Takes the port on every IPv4 address of the computer without accepting connections yet:
    // a connection to it is refused. False when that fails; errorNumber() then holds the socket
    // error number (10048: the port is in use, also by another copy that has only taken it so
    // far) and errorText() its text.
    bool Bind();
    // Accepts connections on the port (taking it first when Bind() has not). False when that
    // fails, with errorNumber() and errorText() as for Bind().
    bool Listen();
    // Stops listening, gives the port back and drops every connection and every request not
    // yet taken.
    void Close();
    bool isListening() const { return m_listening; }
    // The port taken (the one the system chose when 0 was asked for).
    quint16 LocalPort() const;
    int errorNumber() const { return m_errorNumber; }
    QString errorText() const { return m_errorText; }

    // Complete requests not yet taken, oldest first.
    bool hasRequest() const { return !m_ready.isEmpty(); }
    // Takes in, without waiting, what has come on the port since the event loop last looked:
    // new connections and their bytes, so that requests already sent need not wait for the
    // next turn of the event loop.
    void takeInArrived();
    Request takeRequest();
    // Sends an answer on the request's connection; SendComplete(id) follows once it has gone
    // out. False (and nothing happens) when the connection is gone.
    bool SendData(quint64 id, const QByteArray &bytes);
    // The request has been served: its connection is closed (an answer still going out is
    // sent first). Every other end of a connection (dropped, or the program ends) resets it, so
    // that a sender never takes it for a delivery.
    void finish(quint64 id);
    // The request could not be served (a message that could not be stored): its connection is
    // reset, so that the sender does not take it for a delivery.
    void refuse(quint64 id);
    // The descriptor of a taken request whose sender has ended its stream and that nothing is
    // watched for any more, or -1. The gatherer leaves such a connection open and untouched until
    // finish(), refuse() or Close(), so that another thread may end this side of the stream
    // (shutdown(SHUT_WR), the orderly close the sender waits for) as soon as the request is
    // served, without waiting for this object's thread; finish() then closes it as usual.
    int endedStreamHandle(quint64 id) const;

    // How many connections are gathering now, how many complete requests wait, and how many
    // connections are known at all (gathering, waiting to be served, or being served).
    int gatheringCount() const { return m_admission.gatheringCount(); }
    int waitingCount() const { return int(m_ready.size()); }
    int connectionCount() const { return int(m_connections.size()) - m_finishing; }
    // The bytes held by requests still gathering, and the most connections held at once.
    qint64 heldBytes() const { return m_admission.heldBytes(); }
    int connectionLimit() const { return m_maxConnections; }

signals:
    // One or more complete requests wait (emitted from the event loop, never from inside a
    // call of this object).
    void requestReady();
    void SendComplete(quint64 id);

private:
    struct Connection;
    enum class Stage { Gathering, Waiting, Taken };

    void setError(int number);
    void onNotified();
    int onEvents(); // the events handled
    void acceptPending();
    void setAccepting(bool on);
    void acceptAgainWhenRoom();
    void startGathering(int fd, const QHostAddress &peer);
    void onConnectionEvent(Connection &c, quint32 events);
    void readRequest(Connection &c, bool peerGone);
    void pause(Connection &c);
    void resumePaused();
    void complete(Connection &c);
    void drop(quint64 id);
    void forgetReady(quint64 id);
    void leaveGathering(Connection &c);
    void closeConnection(Connection &c);
    void watch(Connection &c, quint32 events);
    void arm(Connection &c);
    void writeAnswer(Connection &c);
    void sweep();
    void scheduleSweep(qint64 deadline);
    void announceReady();
    void releaseMemoryWhenIdle();
    Connection *find(quint64 id);
    const Connection *find(quint64 id) const;

    quint16 m_port;
    Limits m_limits;
    int m_maxConnections = 0;
    Admission m_admission;
    int m_listenFd = -1;
    int m_lockFd = -1; // the program-wide claim on the port (see Bind)
    int m_epollFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_sweepTimer = nullptr;
    QTimer *m_acceptTimer = nullptr;
    bool m_listening = false;
    bool m_accepting = false;
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    QList<Request> m_ready;
    QByteArray m_readBuffer;
    quint64 m_nextId = 1;
    int m_finishing = 0; // served connections still sending their answer
    qint64 m_sweepAt = -1;
    bool m_readyAnnounced = false;
    bool m_inPass = false;       // a pass of the event loop over the port is under way
    bool m_readyInPass = false;  // a request completed in it
    qint64 m_returnAskedAt = -1; // when the free memory's return was last asked for
    int m_errorNumber = 0;
    QString m_errorText;
};
