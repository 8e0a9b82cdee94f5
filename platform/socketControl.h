#pragma once
// A TCP socket control with the operations and events the windows rely on: one control per
// window that needs one; a listening control raises ConnectionRequest and any control can
// Accept that request; a connecting control raises Connect, SendComplete, Error and
// PeerClosed. Text travels as Windows-1252 bytes.
//
// Events are delivered from the event loop, never from inside one of the operations below
// (an outcome that is known at once, such as an unreachable network, follows as a queued
// event). A handler may close, reuse or delete its control.
//
// State after an outcome follows the old control: after PeerClosed the state is sckClosing,
// after Error it is sckError; Listen, Connect and Accept need a closed control (State() == 0),
// so a control is closed before it is reused.
//
// A connection request must be accepted while its ConnectionRequest is being handled (by the
// listening control after Close, or by any other closed control); a request nobody takes is
// closed when the handlers return.
//
// A connecting control's connection ends in order (the peer reads the end of the stream) only
// once this side is done with it: after endSending, once the peer's orderly close has been read
// (PeerClosed), or after Close once everything sent has been handed to the system. Ended any
// other way (the program ends, is killed or crashes before that, also after endSending while the
// system still holds bytes not yet sent, a Close whose rest does not go out in time, an error),
// it is reset, so that a peer never takes part of a request for the whole of it.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

// An IPv4 address that arrived in its IPv6-mapped form as the plain IPv4 address; any other
// address unchanged.
QHostAddress plainAddress(const QHostAddress &address);

class SocketControl : public QObject
{
    Q_OBJECT
public:
    // Winsock-style states; only 0 (closed) is relied upon by callers.
    enum StateValue {
        sckClosed = 0,
        sckOpen = 1,
        sckListening = 2,
        sckConnectionPending = 3,
        sckResolvingHost = 4,
        sckHostResolved = 5,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9
    };
    // Error numbers reported through Error() (and by a failed Listen, see lastErrorNumber()).
    enum ErrorNumber {
        errAddressInUse = 10048,
        errConnectionReset = 10054,
        errNotConnected = 10057,
        errTimedOut = 10060,
        errConnectionRefused = 10061,
        errHostNotFound = 11004,
        errOther = 10050, // network down / anything Qt cannot name more closely
        errAccess = 10013,
        errInProgress = 10036,
        errMessageSize = 10040,
        errNotSupported = 10045,
        errAddressNotAvailable = 10049,
        errNoBuffers = 10055,
        errInvalidState = 40020, // an operation the control's state does not allow
    };

    // port: LocalPort of a listener and RemotePort of a connecting control (9001 in the program).
    explicit SocketControl(quint16 port = 9001, QObject *parent = nullptr);
    ~SocketControl() override;

    quint16 LocalPort;
    quint16 RemotePort;
    QString RemoteHost;           // host name or dotted address for the next Connect
    int connectTimeoutMs = 15000; // a connect that takes longer fails with 10060
    // After endSending: a peer that has not closed the connection this long after it fails
    // with 10060 (see endSending).
    int closeTimeoutMs = 60000;

    int State() const;
    // Ends the connection or the listening; what was sent still goes out first (see above).
    void Close();
    // Listens on LocalPort on every IPv4 address. Returns false when that fails (10048 when the
    // port is taken; the number and Qt's description in lastErrorNumber/lastErrorDescription);
    // a failed Listen raises no Error event, so a caller decides at once.
    bool Listen();
    void Accept(qintptr requestID);          // takes a pending connection (from any listening control)
    void Connect();                          // to RemoteHost:RemotePort; Connect or Error follows
    void SendData(const QString &text);      // Windows-1252 bytes; SendComplete follows
    void sendBytes(const QByteArray &bytes); // the same for raw bytes
    // After the last SendComplete: ends this side's sending (the peer reads the end of the
    // stream once it has every byte) and waits for the peer to close in its turn. PeerClosed
    // follows only when the peer closes in order; a reset (10054), any other error, or no close
    // within closeTimeoutMs (10060) is an Error. Whatever the peer sends meanwhile is dropped.
    // Until the peer's close has been read, a Close, the control's deletion or the death of the
    // program resets the connection.
    void endSending();
    void GetData(QString &text);  // everything that has arrived so far, as one string
    QByteArray getBytes();        // the same as raw bytes
    QString remoteHostIP() const; // dotted address of the connected peer ("" when none)

    // A listener that wants no more connections for a while leaves them waiting in the
    // system's backlog; they are announced once accepting resumes.
    void pauseAccepting();
    void resumeAccepting();

    // The last error reported (by Error or by a failed Listen); 0 when none.
    int lastErrorNumber() const;
    QString lastErrorDescription() const;

    // Binding is needed by no one here: LocalIP works on any control, bound or not.
    void Bind() {}
    // The computer's own IPv4 address: the first non-loopback IPv4 address of an interface
    // that is up, or "" when it has none. The program context replaces the lookup.
    QString LocalIP() const;
    static void setLocalIpLookup(std::function<QString()> lookup); // empty function: the real one
    static QString systemLocalIP();

signals:
    void ConnectionRequest(qintptr requestID);
    void DataArrival(qint64 bytesTotal);
    void Connect_(); // the "Connect" event: the connection is made
    void SendComplete();
    void Error(int number, const QString &description);
    void PeerClosed(); // the peer closed the connection

private:
    struct Private;
    Private *d;
    void attachSocket(QTcpSocket *socket);
    void detachSocket(bool graceful);
    void deliver(std::function<void()> event);
    void reportError(int number, const QString &description);
    void onNewConnection();
    void onConnected();
    void onReadyRead();
    void onBytesWritten();
    void onSocketError(int socketError);
    void onDisconnected();
    void onConnectTimeout();
    void onEndReadable();
    void onCloseTimeout();
    void stopEnding();
    void checkAccepted();
    bool takeArrived();
};
