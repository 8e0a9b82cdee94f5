#pragma once
// The listener's front end: accepts every connection on the port, gathers each connection's
// request as its bytes arrive and hands complete requests over one at a time, oldest first.
//
// A request is complete
//  - at once when the bytes so far are exactly "searchNet" or "closeDorvane";
//  - when the peer closes (or breaks) the connection;
//  - after idleMs without new bytes, or totalMs after the connection was accepted; it is then
//    taken as it stands.
// A request that grows past maxBytes is dropped whole and its connection closed. A connection
// that ends without a byte is no request. At most maxGathering connections gather at once,
// and no new connection is taken while maxWaiting complete requests (or maxWaitingBytes of
// them) wait to be served; later ones wait in the system's backlog until there is room.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

struct GathererLimits {
    int idleMs = 10000;            // no new bytes for this long: taken as it stands
    int totalMs = 30000;           // this long after the connection came: taken as it stands
    qint64 maxBytes = 1024 * 1024; // a longer request is dropped whole
    int maxGathering = 64;         // connections gathering at once
    int maxWaiting = 256;          // complete requests waiting to be served
    qint64 maxWaitingBytes = 32 * 1024 * 1024; // their bytes in all
};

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

    // Listens on every IPv4 address of the computer. False when that fails; ErrorNumber()
    // then holds the socket error number (10048: the port is in use) and ErrorText() its text.
    bool Listen();
    // Stops listening and drops every connection and every request not yet taken.
    void Close();
    bool isListening() const;
    // The port listened on (the one the system chose when 0 was asked for).
    quint16 LocalPort() const;
    int ErrorNumber() const { return m_errorNumber; }
    QString ErrorText() const { return m_errorText; }

    // Complete requests not yet taken, oldest first.
    bool hasRequest() const { return !m_ready.isEmpty(); }
    Request takeRequest();
    // Sends an answer on the request's connection; SendComplete(id) follows once it has gone
    // out. False (and nothing happens) when the connection is gone.
    bool SendData(quint64 id, const QByteArray &bytes);
    // The request has been served: its connection is closed (an answer still going out is
    // sent first).
    void finish(quint64 id);

    // How many connections are gathering now, and how many are known at all (gathering,
    // waiting to be served, or being served).
    int gatheringCount() const { return m_gathering; }
    int waitingCount() const { return int(m_ready.size()); }
    int connectionCount() const { return int(m_connections.size()); }

signals:
    // One or more complete requests wait (emitted from the event loop, never from inside a
    // call of this object).
    void requestReady();
    void SendComplete(quint64 id);

private:
    struct Connection;
    void acceptPending();
    bool hasRoom() const;
    void startGathering(QTcpSocket *socket);
    void onReadyRead(quint64 id);
    void onEnded(quint64 id);
    void complete(Connection &c);
    void drop(quint64 id);
    void leaveGathering(Connection &c);
    void announceReady();
    Connection *find(quint64 id);

    quint16 m_port;
    Limits m_limits;
    QTcpServer *m_server = nullptr;
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    QList<Request> m_ready;
    quint64 m_nextId = 1;
    int m_gathering = 0;
    qint64 m_waitingBytes = 0;
    bool m_readyAnnounced = false;
    int m_errorNumber = 0;
    QString m_errorText;
};
