#include "platform/socketControl.h"

#include "platform/legacyText.h"

#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Error numbers. Every socket error is reported with a fixed Winsock number and Qt's
// description of the error:
//
//   while connecting (before the Connect event)
//     ConnectionRefusedError                      10061  connection refused
//     HostNotFoundError                           11004  host not found
//     NetworkError (host or network unreachable,
//       connect timed out by the system),
//     SocketTimeoutError, our own time-out        10060  connection timed out
//   at any time (any other error while connecting too)
//     RemoteHostClosedError with data unsent      10054  connection reset by peer
//       (the peer closing with nothing left to send is the PeerClosed event instead)
//     ConnectionRefusedError                      10061
//     HostNotFoundError                           11004
//     SocketTimeoutError                          10060
//     SocketAccessError                           10013  permission denied
//     SocketResourceError                         10055  no buffer space available
//     DatagramTooLargeError                       10040  message too long
//     NetworkError                                10050  network is down
//     AddressInUseError                           10048  address already in use
//     SocketAddressNotAvailableError              10049  address not available
//     UnsupportedSocketOperationError             10045  operation not supported
//     UnfinishedSocketOperationError              10036  operation in progress
//     OperationError                              40020  invalid operation at current state
//     anything else (proxy, TLS, unknown)         10050
//   an operation the control's state does not allow
//     Listen, Connect or Accept on a control that is not closed,
//     Accept of a request that is no longer pending,
//     SendData or sendBytes without a connection  40020  "Invalid operation at current state"

namespace
{

const int kCloseLingerMs = 30000; // how long a closed connection may take to send what is left

// A connection's end when its descriptor is closed, by Close or by the end of the program (a
// crash or a kill included): a reset (on), or the orderly end after everything the system holds
// of what was sent (off).
void setResetOnClose(int fd, bool on)
{
    const linger value{on ? 1 : 0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

// Connections announced by ConnectionRequest and not yet taken, with the peer's address.
struct PendingRequest {
    QPointer<QTcpSocket> socket;
    QString peerIP;
};
QHash<qintptr, PendingRequest> &pendingRequests()
{
    static QHash<qintptr, PendingRequest> requests;
    return requests;
}
qintptr g_lastRequestId = 0;

std::function<QString()> &localIpLookup()
{
    static std::function<QString()> lookup;
    return lookup;
}

int winsockNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return SocketControl::errConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return SocketControl::errConnectionReset;
    case QAbstractSocket::HostNotFoundError:
        return SocketControl::errHostNotFound;
    case QAbstractSocket::SocketAccessError:
        return SocketControl::errAccess;
    case QAbstractSocket::SocketResourceError:
        return SocketControl::errNoBuffers;
    case QAbstractSocket::SocketTimeoutError:
        return SocketControl::errTimedOut;
    case QAbstractSocket::DatagramTooLargeError:
        return SocketControl::errMessageSize;
    case QAbstractSocket::NetworkError:
        return SocketControl::errOther;
    case QAbstractSocket::AddressInUseError:
        return SocketControl::errAddressInUse;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return SocketControl::errAddressNotAvailable;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return SocketControl::errNotSupported;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return SocketControl::errInProgress;
    case QAbstractSocket::OperationError:
        return SocketControl::errInvalidState;
    default:
        return SocketControl::errOther;
    }
}

int connectErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return SocketControl::errConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return SocketControl::errHostNotFound;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
        return SocketControl::errTimedOut;
    default:
        return winsockNumber(error);
    }
}

QString dottedIPv4(const QHostAddress &address)
{
    return plainAddress(address).toString();
}

QString invalidStateText()
{
    return QStringLiteral("Invalid operation at current state");
}

} // namespace

QHostAddress plainAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

struct SocketControl::Private {
    QTcpServer *server = nullptr; // made on the first Listen
    QTcpSocket *socket = nullptr; // the connection, while connecting or connected
    QByteArray arrived;           // received and not yet taken by GetData
    QTimer connectTimer;
    // After endSending: a descriptor of the connection of its own (the Qt socket is gone, so
    // that nothing else reads the peer's end), its notifier and the close time-out.
    int endingFd = -1;
    QSocketNotifier *endNotifier = nullptr;
    QTimer closeTimer;
    QString peerIP;
    int endState = sckClosed; // sckClosing or sckError once the connection has ended
    bool connected = false;   // the connection was made (Connect event or Accept)
    bool sendPending = false; // a send whose SendComplete is still due
    bool paused = false;      // the listener leaves new connections waiting
    int callDepth = 0;        // > 0 while one of the operations runs
    quint64 generation = 0;   // moves on with every Close; stale queued events are dropped
    int lastError = 0;
    QString lastDescription;
};

namespace
{
struct CallGuard {
    explicit CallGuard(int &depth) : depth(depth) { ++depth; }
    ~CallGuard() { --depth; }
    int &depth;
};
} // namespace

SocketControl::SocketControl(quint16 port, QObject *parent)
    : QObject(parent), LocalPort(port), RemotePort(port), d(new Private)
{
    d->connectTimer.setSingleShot(true);
    connect(&d->connectTimer, &QTimer::timeout, this, &SocketControl::onConnectTimeout);
    d->closeTimer.setSingleShot(true);
    connect(&d->closeTimer, &QTimer::timeout, this, &SocketControl::onCloseTimeout);
}

SocketControl::~SocketControl()
{
    // The server and the socket may be in the middle of emitting the signal whose handler
    // deletes this control, so they go later.
    detachSocket(true);
    stopEnding();
    if (d->server) {
        d->server->disconnect(this);
        d->server->close();
        d->server->deleteLater();
    }
    delete d;
}

void SocketControl::deliver(std::function<void()> event)
{
    if (d->callDepth == 0) {
        event();
        return;
    }
    // An outcome found inside an operation is reported from the event loop.
    const quint64 generation = d->generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, event = std::move(event)] {
            if (d->generation == generation)
                event();
        },
        Qt::QueuedConnection);
}

void SocketControl::reportError(int number, const QString &description)
{
    d->lastError = number;
    d->lastDescription = description;
    deliver([this, number, description] { emit Error(number, description); });
}

int SocketControl::State() const
{
    if (d->endingFd >= 0)
        return sckClosing;
    if (d->socket) {
        switch (d->socket->state()) {
        case QAbstractSocket::HostLookupState:
            return sckResolvingHost;
        case QAbstractSocket::ConnectingState:
            return sckConnecting;
        case QAbstractSocket::ConnectedState:
            return sckConnected;
        case QAbstractSocket::ClosingState:
            return sckClosing;
        default:
            return d->connected ? sckConnected : sckConnecting;
        }
    }
    if (d->endState != sckClosed)
        return d->endState;
    if (d->server && d->server->isListening())
        return sckListening;
    return sckClosed;
}

void SocketControl::Close()
{
    CallGuard guard(d->callDepth);
    ++d->generation;
    d->connectTimer.stop();
    if (d->server)
        d->server->close();
    d->paused = false;
    detachSocket(true);
    stopEnding();
    d->arrived.clear();
    d->peerIP.clear();
    d->sendPending = false;
    d->connected = false;
    d->endState = sckClosed;
}

bool SocketControl::Listen()
{
    CallGuard guard(d->callDepth);
    if (State() != sckClosed) {
        d->lastError = errInvalidState;
        d->lastDescription = invalidStateText();
        return false;
    }
    if (!d->server) {
        d->server = new QTcpServer();
        d->server->setProxy(QNetworkProxy::NoProxy);
        connect(d->server, &QTcpServer::newConnection, this, &SocketControl::onNewConnection);
        connect(d->server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
            reportError(winsockNumber(error), d->server->errorString());
        });
    }
    d->paused = false;
    if (!d->server->listen(QHostAddress::AnyIPv4, LocalPort)) {
        d->lastError = winsockNumber(d->server->serverError());
        d->lastDescription = d->server->errorString();
        return false;
    }
    return true;
}

void SocketControl::pauseAccepting()
{
    d->paused = true;
    if (d->server && d->server->isListening())
        d->server->pauseAccepting();
}

void SocketControl::resumeAccepting()
{
    if (!d->paused)
        return;
    d->paused = false;
    if (d->server && d->server->isListening()) {
        d->server->resumeAccepting();
        // Connections that came in while paused are announced from the event loop.
        if (d->server->hasPendingConnections())
            QMetaObject::invokeMethod(this, &SocketControl::onNewConnection, Qt::QueuedConnection);
    }
}

void SocketControl::onNewConnection()
{
    QPointer<SocketControl> self(this);
    while (self && !d->paused && d->server && d->server->isListening() &&
           d->server->hasPendingConnections()) {
        QPointer<QTcpSocket> socket = d->server->nextPendingConnection();
        if (!socket)
            break;
        const qintptr id = ++g_lastRequestId;
        pendingRequests().insert(id, PendingRequest{socket, dottedIPv4(socket->peerAddress())});
        emit ConnectionRequest(id);
        // A request nobody took is closed.
        QPointer<QTcpSocket> left = pendingRequests().take(id).socket;
        if (left) {
            left->abort();
            left->deleteLater();
        }
    }
    // Taking a pending connection switches Qt's accepting back on.
    if (self && d->paused && d->server && d->server->isListening())
        d->server->pauseAccepting();
}

void SocketControl::Accept(qintptr requestID)
{
    CallGuard guard(d->callDepth);
    if (State() != sckClosed || !pendingRequests().value(requestID).socket) {
        reportError(errInvalidState, invalidStateText());
        return;
    }
    const PendingRequest request = pendingRequests().take(requestID);
    QTcpSocket *socket = request.socket;
    socket->setParent(nullptr);
    d->connected = true;
    d->peerIP = request.peerIP;
    attachSocket(socket);
    // What arrived or happened before the request was taken is reported from the event loop.
    QMetaObject::invokeMethod(this, &SocketControl::checkAccepted, Qt::QueuedConnection);
}

void SocketControl::checkAccepted()
{
    if (!d->socket)
        return;
    if (d->socket->bytesAvailable() > 0) {
        QPointer<SocketControl> self(this);
        onReadyRead();
        if (!self)
            return;
    }
    if (d->socket && d->socket->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

void SocketControl::Connect()
{
    CallGuard guard(d->callDepth);
    if (State() != sckClosed) {
        reportError(errInvalidState, invalidStateText());
        return;
    }
    auto *socket = new QTcpSocket();
    socket->setProxy(QNetworkProxy::NoProxy);
    d->connected = false;
    attachSocket(socket);
    d->connectTimer.start(qMax(0, connectTimeoutMs));
    socket->connectToHost(RemoteHost, RemotePort, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

void SocketControl::attachSocket(QTcpSocket *socket)
{
    d->socket = socket;
    d->endState = sckClosed;
    d->sendPending = false;
    connect(socket, &QTcpSocket::connected, this, &SocketControl::onConnected);
    connect(socket, &QTcpSocket::readyRead, this, &SocketControl::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &SocketControl::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, &SocketControl::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { onSocketError(int(error)); });
}

void SocketControl::detachSocket(bool graceful)
{
    QTcpSocket *socket = d->socket;
    if (!socket)
        return;
    d->socket = nullptr;
    d->connectTimer.stop();
    socket->disconnect(this);
    // The socket may be emitting the signal that brought us here: it goes later.
    const auto endInOrder = [socket] {
        setResetOnClose(int(socket->socketDescriptor()), false);
        socket->abort();
        socket->deleteLater();
    };
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        if (socket->bytesToWrite() == 0) {
            endInOrder();
            return;
        }
        // What was sent goes out before the connection ends in order; until the system holds its
        // last byte, a program that ends meanwhile (or a send that takes too long) resets the
        // connection, so that the peer never takes part of it for the whole.
        connect(socket, &QAbstractSocket::bytesWritten, socket, [socket, endInOrder] {
            if (socket->bytesToWrite() == 0)
                QMetaObject::invokeMethod(socket, endInOrder, Qt::QueuedConnection);
        });
        // Nobody reads any more: whatever the peer sends meanwhile is dropped.
        connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
        QTimer::singleShot(kCloseLingerMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        return;
    }
    socket->abort();
    socket->deleteLater();
}

bool SocketControl::takeArrived()
{
    if (!d->socket)
        return false;
    const QByteArray bytes = d->socket->readAll();
    if (bytes.isEmpty())
        return false;
    d->arrived += bytes;
    return true;
}

void SocketControl::onConnected()
{
    d->connectTimer.stop();
    d->connected = true;
    if (d->socket) {
        d->peerIP = dottedIPv4(d->socket->peerAddress());
        // Nothing has been sent yet. From here until this side has ended its sending (endSending)
        // or has closed with everything sent handed to the system (Close), the end of the
        // program, a kill or a crash included, resets the connection: the stream has no length,
        // so the peer takes an orderly end for the end of the whole request.
        setResetOnClose(int(d->socket->socketDescriptor()), true);
    }
    deliver([this] { emit Connect_(); });
}

void SocketControl::onReadyRead()
{
    if (!takeArrived())
        return;
    deliver([this] { emit DataArrival(d->arrived.size()); });
}

void SocketControl::onBytesWritten()
{
    if (!d->socket || !d->sendPending || d->socket->bytesToWrite() > 0)
        return;
    d->sendPending = false;
    deliver([this] { emit SendComplete(); });
}

void SocketControl::onSocketError(int socketError)
{
    if (!d->socket)
        return;
    const auto error = QAbstractSocket::SocketError(socketError);
    const QString description = d->socket->errorString();
    if (!d->connected) {
        d->endState = sckError;
        detachSocket(false);
        reportError(connectErrorNumber(error), description);
        return;
    }
    const bool unsent = d->sendPending || d->socket->bytesToWrite() > 0;
    const bool gotData = takeArrived();
    const bool peerEnded = error == QAbstractSocket::RemoteHostClosedError && !unsent;
    d->endState = peerEnded ? sckClosing : sckError;
    d->sendPending = false;
    detachSocket(false);
    QPointer<SocketControl> self(this);
    if (gotData) {
        deliver([this] { emit DataArrival(d->arrived.size()); });
        if (!self)
            return;
    }
    if (peerEnded)
        deliver([this] { emit PeerClosed(); });
    else
        reportError(winsockNumber(error), description);
}

void SocketControl::onDisconnected()
{
    // The connection ended without an error report (the peer closed it before it was taken).
    if (!d->socket)
        return;
    onSocketError(int(QAbstractSocket::RemoteHostClosedError));
}

void SocketControl::onConnectTimeout()
{
    if (!d->socket || d->connected)
        return;
    d->endState = sckError;
    detachSocket(false);
    reportError(errTimedOut, QStringLiteral("Connection timed out"));
}

void SocketControl::SendData(const QString &text)
{
    sendBytes(legacy::toCp1252(text));
}

void SocketControl::sendBytes(const QByteArray &bytes)
{
    CallGuard guard(d->callDepth);
    if (!d->socket || !d->connected || d->socket->state() != QAbstractSocket::ConnectedState) {
        reportError(errInvalidState, invalidStateText());
        return;
    }
    if (bytes.isEmpty()) {
        // Nothing to write: complete as soon as what went before is out.
        if (d->socket->bytesToWrite() == 0)
            deliver([this] { emit SendComplete(); });
        else
            d->sendPending = true;
        return;
    }
    if (d->socket->write(bytes) != bytes.size()) {
        reportError(winsockNumber(d->socket->error()), d->socket->errorString());
        return;
    }
    d->sendPending = true;
}

void SocketControl::endSending()
{
    CallGuard guard(d->callDepth);
    QTcpSocket *socket = d->socket;
    if (!socket || !d->connected || socket->state() != QAbstractSocket::ConnectedState || d->sendPending ||
        socket->bytesToWrite() > 0) {
        reportError(errInvalidState, invalidStateText());
        return;
    }
    // Qt reads an orderly end and a reset alike as "remote host closed", so the end is read
    // here: the connection goes on in a descriptor of its own, and the Qt socket is dropped
    // (closing one of two descriptors leaves the connection as it is).
    const int fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        reportError(errOther, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    takeArrived();
    d->arrived.clear();
    detachSocket(false);
    d->endingFd = fd;
    // Every byte is with the system, not yet with the peer: the system may still hold much of it
    // (seconds of a slow link). Until the peer's orderly close has been read, the end of the
    // program (a kill or a crash included) still resets the connection, so that what had not
    // left dies with it and the peer never takes the rest of the stream for a whole request.
    if (::shutdown(fd, SHUT_WR) != 0) {
        const int error = errno;
        stopEnding();
        d->endState = sckError;
        reportError(error == ECONNRESET || error == EPIPE ? errConnectionReset : errOther,
                    QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    d->endNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(d->endNotifier, &QSocketNotifier::activated, this, &SocketControl::onEndReadable);
    d->closeTimer.start(qMax(0, closeTimeoutMs));
    // The peer may have closed already: look at once (from the event loop).
    const quint64 generation = d->generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (d->generation == generation)
                onEndReadable();
        },
        Qt::QueuedConnection);
}

void SocketControl::stopEnding()
{
    d->closeTimer.stop();
    if (d->endNotifier) {
        d->endNotifier->setEnabled(false);
        d->endNotifier->deleteLater();
        d->endNotifier = nullptr;
    }
    if (d->endingFd >= 0) {
        ::close(d->endingFd);
        d->endingFd = -1;
    }
}

void SocketControl::onEndReadable()
{
    if (d->endingFd < 0)
        return;
    char buffer[4096];
    int error = 0;
    for (;;) {
        const ssize_t n = ::recv(d->endingFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            continue; // the peer has nothing to say to a sender: dropped
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // not yet
        error = n < 0 ? errno : 0;
        break;
    }
    // The end of the stream: in order only when no error is pending (a reset is reported by
    // recv, or left as the socket's error).
    if (error == 0) {
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(d->endingFd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0)
            error = pending;
    }
    if (error == 0) {
        // The peer has read everything and closed in its turn: the connection ends in order.
        setResetOnClose(d->endingFd, false);
    }
    stopEnding();
    if (error == 0) {
        d->endState = sckClosing;
        deliver([this] { emit PeerClosed(); });
        return;
    }
    d->endState = sckError;
    if (error == ECONNRESET || error == EPIPE)
        reportError(errConnectionReset, QStringLiteral("The connection was reset by the peer"));
    else
        reportError(errOther, QString::fromLocal8Bit(std::strerror(error)));
}

void SocketControl::onCloseTimeout()
{
    if (d->endingFd < 0)
        return;
    stopEnding();
    d->endState = sckError;
    reportError(errTimedOut, QStringLiteral("The peer did not close the connection in time"));
}

void SocketControl::GetData(QString &text)
{
    text = legacy::fromCp1252(getBytes());
}

QByteArray SocketControl::getBytes()
{
    if (d->socket)
        takeArrived();
    QByteArray bytes;
    bytes.swap(d->arrived);
    return bytes;
}

QString SocketControl::remoteHostIP() const
{
    return d->peerIP;
}

int SocketControl::lastErrorNumber() const
{
    return d->lastError;
}

QString SocketControl::lastErrorDescription() const
{
    return d->lastDescription;
}

QString SocketControl::LocalIP() const
{
    const auto &lookup = localIpLookup();
    return lookup ? lookup() : systemLocalIP();
}

void SocketControl::setLocalIpLookup(std::function<QString()> lookup)
{
    localIpLookup() = std::move(lookup);
}

QString SocketControl::systemLocalIP()
{
    // The system's own list (getifaddrs) rather than QNetworkInterface: the same interfaces in the
    // same order, without the netlink reader of Qt's that start-up would otherwise page in.
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return QString();
    QString found;
    for (const ifaddrs *entry = list; entry && found.isEmpty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK))
            continue;
        const QHostAddress address(entry->ifa_addr);
        if (!address.isLoopback())
            found = address.toString();
    }
    ::freeifaddrs(list);
    return found;
}
