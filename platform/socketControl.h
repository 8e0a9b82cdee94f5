#pragma once
// A TCP socket control with the operations and events the windows rely on: one control per
// window that needs one; a listening control raises ConnectionRequest and any control can
// Accept that request; a connecting control raises Connect, SendComplete, Error and
// PeerClosed. Text travels as Windows-1252 bytes.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

class SocketControl : public QObject {
    Q_OBJECT
public:
    // Winsock-style states; only 0 (closed) is relied upon by callers.
    enum StateValue {
        sckClosed = 0, sckOpen = 1, sckListening = 2, sckConnectionPending = 3,
        sckResolvingHost = 4, sckHostResolved = 5, sckConnecting = 6, sckConnected = 7,
        sckClosing = 8, sckError = 9
    };
    // Error numbers reported through Error().
    enum ErrorNumber {
        errAddressInUse = 10048, errConnectionReset = 10054, errNotConnected = 10057,
        errTimedOut = 10060, errConnectionRefused = 10061, errHostNotFound = 11004,
        errOther = 10050, // network down / anything Qt cannot name more closely
    };

    // port: LocalPort of a listener and RemotePort of a connecting control (9001 in the program).
    explicit SocketControl(quint16 port = 9001, QObject *parent = nullptr);
    ~SocketControl() override;

    quint16 LocalPort;
    quint16 RemotePort;
    QString RemoteHost;          // host name or dotted address for the next Connect
    int connectTimeoutMs = 15000; // a connect that takes longer fails with 10060

    int State() const;
    void Close();                 // ends the connection or the listening
    void Listen();                // listens on LocalPort on every address; 10048 when taken
    void Accept(qintptr requestID); // takes a pending connection (from any listening control)
    void Connect();               // to RemoteHost:RemotePort; Connect or Error follows
    void SendData(const QString &text);      // Windows-1252 bytes; SendComplete follows
    void SendBytes(const QByteArray &bytes); // the same for raw bytes
    void GetData(QString &text);  // everything that has arrived so far, as one string
    QByteArray GetBytes();        // the same as raw bytes
    QString RemoteHostIP() const; // dotted address of the connected peer ("" when none)

    // The computer's own IPv4 address: the first non-loopback IPv4 address of an interface
    // that is up, or "" when it has none. Tests replace the lookup.
    QString LocalIP() const;
    static void setLocalIpLookup(std::function<QString()> lookup); // empty function: the real one
    static QString systemLocalIP();

signals:
    void ConnectionRequest(qintptr requestID);
    void DataArrival(qint64 bytesTotal);
    void Connect_();              // the "Connect" event: the connection is made
    void SendComplete();
    void Error(int number, const QString &description);
    void PeerClosed();            // the peer closed the connection

private:
    struct Private;
    Private *d;
};
