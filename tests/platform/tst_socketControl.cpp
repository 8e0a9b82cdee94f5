/*
 * Tests SocketControl over real TCP sockets inside a private network namespace, which initTestCase
 * enters before any other test runs. Helpers in the anonymous namespace pick free ports, build raw
 * listening sockets with a chosen backlog and receive buffer, and wrap a listener that accepts
 * every request into a control of its own. Each test wires lambdas to the control's signals
 * (ConnectionRequest, Connect_, DataArrival, SendComplete, PeerClosed, Error) and then waits in
 * the event loop with QTRY macros, so every expectation is met through events rather than blocking
 * calls. One test starts this same executable again as a child process that plays the sender,
 * marked by an environment variable.
 */
#include "common/fakePeer.h"
#include "common/privateNetwork.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"

#include <QFile>
#include <QNetworkProxy>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

// The socket control on real TCP. The whole test runs in a private network namespace of its
// own: loopback with the extra addresses 10.0.0.1 and 10.0.0.12, and no route anywhere else.
namespace
{

// Listens on port 0 so the system picks a free port, then returns it; the probe server closes when
// it goes out of scope, leaving the port free for the caller. Returns 0 if listening fails.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::AnyIPv4, 0))
        return 0;
    return probe.serverPort();
}

// Byte i has the value i, so every value from 0 to 255 appears exactly once; repeating this block
// gives large payloads whose arrival can be checked byte for byte, including zero and high bytes.
QByteArray allByteValues()
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

// Runs the ip tool with the given arguments and succeeds only if it finishes within 10 seconds,
// exits normally and returns code 0.
bool runIp(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

// The largest send buffer the system gives a TCP socket (third number of tcp_wmem).
qint64 maxSendBuffer()
{
    // The file holds three numbers (minimum, default, maximum), for example "4096 16384 4194304",
    // which gives 4194304. If the file cannot be read or does not hold three fields, 4 MiB is used
    // instead.
    QFile f(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (!f.open(QIODevice::ReadOnly))
        return 4 * 1024 * 1024;
    // simplified turns the tabs and the trailing newline into single spaces, so splitting on ' '
    // yields exactly the three fields.
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    return parts.size() == 3 ? parts[2].toLongLong() : 4 * 1024 * 1024;
}

// A listening socket made by hand, for what QTcpServer cannot set before listening: a small
// receive buffer (inherited by accepted connections) and the backlog.
int rawListener(int backlog, int receiveBuffer, quint16 *port)
{
    // Returns the descriptor, which the caller must close or hand over, or -1 on any failure;
    // *port is written only on success.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // A receiveBuffer of 0 or less keeps the system default. The option is set before listen so
    // that accepted connections inherit it.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname reads back the port the system chose; on failure of any of the three calls the
    // socket is closed so no descriptor leaks.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// A listener whose every request is accepted by a control of its own.
struct AcceptingListener {
    // Listens on the port given to the constructor; the lambda below turns each of its requests
    // into a new accepted control.
    SocketControl listener;
    // Each control lives on the heap, so a reference taken to one (as the tests do with front())
    // stays valid when later requests grow the vector.
    std::vector<std::unique_ptr<SocketControl>> accepted;
    explicit AcceptingListener(quint16 port) : listener(port)
    {
        // The listener is the context object, so the connection ends when the listener is
        // destroyed and the captured this is never used after that.
        QObject::connect(&listener, &SocketControl::ConnectionRequest, &listener, [this](qintptr id) {
            accepted.push_back(std::make_unique<SocketControl>());
            accepted.back()->Accept(id);
        });
    }
};

// Set in the environment of a copy of this test that plays a sending program (see
// deathBeforeTheEndResets): the port it sends to.
const char senderChildPort[] = "TST_SOCKETCONTROL_SENDER_PORT";

} // namespace

class tst_socketControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A copy playing a sender stays in the namespace of the test that started it.
        if (qEnvironmentVariableIsSet(senderChildPort))
            return;
        QString error;
        QVERIFY2(testSupport::enterPrivateNetwork({"10.0.0.1", "10.0.0.12"}, &error), qPrintable(error));
    }

    // Each row holds the port on a different address; Listen must fail on all three, so a holder
    // on any of these addresses blocks the control.
    void listenOnTakenPort_data()
    {
        QTest::addColumn<QString>("holderAddress");
        QTest::newRow("held on every address") << "0.0.0.0";
        QTest::newRow("held on loopback") << "127.0.0.1";
        QTest::newRow("held on an own address") << "10.0.0.12";
    }
    // Checks that a failed Listen leaves the control closed and raises no Error, that Listen works
    // once the port is released, and that Close releases it again at once.
    void listenOnTakenPort()
    {
        QFETCH(QString, holderAddress);
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress(holderAddress), 0));
        SocketControl control(holder.serverPort());
        QSignalSpy errors(&control, &SocketControl::Error);
        QVERIFY(!control.Listen());
        QCOMPARE(control.lastErrorNumber(), int(SocketControl::errAddressInUse));
        QVERIFY(!control.lastErrorDescription().isEmpty());
        QCOMPARE(control.State(), int(SocketControl::sckClosed));
        // Runs the event loop briefly so a queued Error, if one were posted, would reach the spy
        // before the count is checked.
        QTest::qWait(20);
        QCOMPARE(errors.count(), 0); // a failed Listen is told by its result only

        holder.close();
        QVERIFY(control.Listen());
        QCOMPARE(control.State(), int(SocketControl::sckListening));
        control.Close();
        QCOMPARE(control.State(), int(SocketControl::sckClosed));
        QVERIFY(control.Listen()); // the port is free again at once after Close
    }

    // Maps each way of failing to the error number expected; a missing route and a peer that never
    // answers both end as a timeout.
    void connectErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("number");
        QTest::newRow("closed port") << "refused" << int(SocketControl::errConnectionRefused);
        QTest::newRow("unresolvable name") << "noname" << int(SocketControl::errHostNotFound);
        QTest::newRow("no host given") << "empty" << int(SocketControl::errHostNotFound);
        QTest::newRow("network unreachable") << "unreachable" << int(SocketControl::errTimedOut);
        QTest::newRow("never answers") << "silent" << int(SocketControl::errTimedOut);
    }
    // Port 1 is the constructor's port, which Connect uses when RemotePort is not set, as in the
    // other tests; the refused and silent cases override it.
    void connectErrors()
    {
        QFETCH(QString, kind);
        QFETCH(int, number);
        SocketControl control(1);
        QTcpServer closed;
        // A value of -1 means no raw listener was made, so there is nothing to close at the end.
        int silentFd = -1;
        // The filler sockets must stay alive to the end of the test; destroying them would empty
        // the backlog and let the control connect.
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        if (kind == "refused") {
            control.RemotePort = freePort();
            control.RemoteHost = "127.0.0.1";
        } else if (kind == "noname") {
            control.RemoteHost = "nosuchhost.invalid";
        } else if (kind == "empty") {
            control.RemoteHost.clear();
        } else if (kind == "unreachable") {
            control.RemoteHost = "10.77.0.1"; // no route to it in this namespace
        } else {
            // A listener whose backlog is full drops further connection attempts unanswered.
            quint16 port = 0;
            // Backlog 1 and never accepted: the two filler connections complete and stay queued,
            // which fills the listener so the control's attempt gets no answer.
            silentFd = rawListener(1, 0, &port);
            QVERIFY(silentFd >= 0);
            for (int i = 0; i < 2; ++i) {
                fillers.push_back(std::make_unique<QTcpSocket>());
                fillers.back()->connectToHost(QHostAddress::LocalHost, port);
                QVERIFY(fillers.back()->waitForConnected(5000));
            }
            control.RemoteHost = "127.0.0.1";
            control.RemotePort = port;
            // Shortens the control's own connect timeout so the silent case ends well inside the
            // 30-second wait below.
            control.connectTimeoutMs = 1500;
        }
        QSignalSpy errors(&control, &SocketControl::Error);
        QSignalSpy connects(&control, &SocketControl::Connect_);
        control.Connect();
        // The count is checked right after Connect returns: Error must arrive later through the
        // event loop, never from inside Connect itself.
        QCOMPARE(errors.count(), 0); // never from inside the operation
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 30000);
        QCOMPARE(errors.at(0).at(0).toInt(), number);
        QVERIFY(!errors.at(0).at(1).toString().isEmpty());
        QCOMPARE(control.lastErrorNumber(), number);
        QCOMPARE(connects.count(), 0);
        // After a failure the state stays sckError until Close, and Close must not cause a second
        // Error, which the short wait below checks.
        QCOMPARE(control.State(), int(SocketControl::sckError));
        control.Close();
        QCOMPARE(control.State(), int(SocketControl::sckClosed));
        QTest::qWait(50);
        QCOMPARE(errors.count(), 1);
        // The fillers are destroyed with the vector when the function returns; only the raw
        // descriptor needs closing by hand.
        if (silentFd >= 0)
            ::close(silentFd);
    }

    // Crosses the text API with the byte API on both ends; every combination must deliver all 256
    // byte values unchanged.
    void bytesArriveUnchanged_data()
    {
        QTest::addColumn<bool>("sendText");
        QTest::addColumn<bool>("readText");
        QTest::newRow("SendData, GetData") << true << true;
        QTest::newRow("SendData, getBytes") << true << false;
        QTest::newRow("sendBytes, GetData") << false << true;
        QTest::newRow("sendBytes, getBytes") << false << false;
    }
    // The listener and the sender share the port (one listens on it, the other connects to it);
    // the receiver takes the accepted connection.
    void bytesArriveUnchanged()
    {
        QFETCH(bool, sendText);
        QFETCH(bool, readText);
        const QByteArray bytes = allByteValues();
        const quint16 port = freePort();
        SocketControl listener(port), receiver(port), sender(port);
        QByteArray received;
        QString receivedText;
        bool peerClosed = false;
        connect(&listener, &SocketControl::ConnectionRequest, &receiver,
                [&](qintptr id) { receiver.Accept(id); });
        // Each DataArrival reports the total waiting; a single read must return exactly that much,
        // so the reads drain everything that was reported.
        connect(&receiver, &SocketControl::DataArrival, &receiver, [&](qint64 total) {
            QVERIFY(total > 0);
            if (readText) {
                QString text;
                receiver.GetData(text);
                // The text read must have one character per byte received.
                QCOMPARE(text.size(), total);
                receivedText += text;
            } else {
                const QByteArray part = receiver.getBytes();
                QCOMPARE(part.size(), total);
                received += part;
            }
        });
        connect(&receiver, &SocketControl::PeerClosed, &receiver, [&] { peerClosed = true; });
        connect(&sender, &SocketControl::Connect_, &sender, [&] {
            // The text form comes from legacy::fromCp1252; the final comparison in the
            // byte-reading rows requires the bytes sent to be the original ones, so the text path
            // must reproduce each byte.
            if (sendText)
                sender.SendData(legacy::fromCp1252(bytes));
            else
                sender.sendBytes(bytes);
        });
        // Closing only after SendComplete means the receiver sees all the data before PeerClosed.
        connect(&sender, &SocketControl::SendComplete, &sender, [&] { sender.Close(); });
        QVERIFY(listener.Listen());
        sender.RemoteHost = "127.0.0.1";
        sender.Connect();
        QTRY_VERIFY_WITH_TIMEOUT(peerClosed, 10000);
        if (readText)
            QCOMPARE(receivedText, legacy::fromCp1252(bytes));
        else
            QCOMPARE(received, bytes);
        // After the peer's close the receiver stays in sckClosing until it closes itself, and
        // nothing remains to read.
        QCOMPARE(receiver.State(), int(SocketControl::sckClosing));
        QCOMPARE(receiver.getBytes(), QByteArray());
    }

    // Checks that SendComplete waits until the data has really left, not just until it has been
    // handed to the control.
    void sendCompleteOnlyAfterEverythingIsWritten()
    {
        // More than the system can hold in its buffers, so the sender must wait for the reader.
        const qint64 bufferLimit = maxSendBuffer();
        // With a limit of 4194304 this is (3 × 4194304 + 1048576) / 256 = 53248 repeats, or
        // 13631488 bytes, more than the buffers on both sides can hold.
        QByteArray pattern = allByteValues().repeated(int((3 * bufferLimit + (1 << 20)) / 256));
        const QString text = legacy::fromCp1252(pattern);

        quint16 port = 0;
        // A 32 KiB receive buffer on the accepted side keeps the kernel from taking much of the
        // text before the reader reads it; QTcpServer then takes over the listening descriptor.
        const int fd = rawListener(8, 32 * 1024, &port);
        QVERIFY(fd >= 0);
        QTcpServer server;
        QVERIFY(server.setSocketDescriptor(fd));
        QByteArray received;
        qint64 receivedAtComplete = -1;
        QTcpSocket *reader = nullptr;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            reader = server.nextPendingConnection();
            // Caps what Qt pulls from the kernel ahead of readAll at 64 KiB, so little data sits
            // in user space on the receiving side.
            reader->setReadBufferSize(64 * 1024);
            connect(reader, &QTcpSocket::readyRead, reader, [&] { received += reader->readAll(); });
        });

        SocketControl sender(port);
        QSignalSpy completes(&sender, &SocketControl::SendComplete);
        connect(&sender, &SocketControl::Connect_, &sender, [&] { sender.SendData(text); });
        // Records how much had been read when SendComplete fired; the bound check below uses this.
        connect(&sender, &SocketControl::SendComplete, &sender,
                [&] { receivedAtComplete = received.size(); });
        sender.RemoteHost = "127.0.0.1";
        sender.Connect();
        // Waits up to 60 seconds for all bytes to arrive, then for exactly one SendComplete.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), pattern.size(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(completes.count(), 1, 10000);
        // When SendComplete came, at most what the system buffers hold was still on its way.
        QVERIFY2(pattern.size() - receivedAtComplete <= bufferLimit + (1 << 20),
                 qPrintable(QString("%1 of %2 bytes not yet read at SendComplete")
                                .arg(pattern.size() - receivedAtComplete)
                                .arg(pattern.size())));
        // The size check above already passed; this confirms the content and order.
        QVERIFY(received == pattern);
    }

    void peerCloseIsReported_data()
    {
        QTest::addColumn<bool>("clientCloses");
        QTest::newRow("accepted side sees the client close") << true;
        QTest::newRow("connecting side sees the server close") << false;
    }
    // One side sends "bye" and closes after SendComplete; the other must see the data and then
    // PeerClosed, with no Error and in that order.
    void peerCloseIsReported()
    {
        QFETCH(bool, clientCloses);
        const quint16 port = freePort();
        AcceptingListener listener(port);
        SocketControl client(port);
        QVERIFY(listener.listener.Listen());
        client.RemoteHost = "127.0.0.1";
        QSignalSpy connected(&client, &SocketControl::Connect_);
        client.Connect();
        QTRY_COMPARE(connected.count(), 1);
        // The client may report Connect_ before the listener's request has been accepted, so the
        // accepted control is waited for separately.
        QTRY_COMPARE(listener.accepted.size(), size_t(1));
        SocketControl &server = *listener.accepted.front();

        SocketControl &closer = clientCloses ? client : server;
        SocketControl &other = clientCloses ? server : client;
        QStringList events;
        connect(&other, &SocketControl::DataArrival, &other, [&] {
            QString text;
            other.GetData(text);
            events << "data:" + text;
        });
        connect(&other, &SocketControl::PeerClosed, &other, [&] { events << "closed"; });
        connect(&other, &SocketControl::Error, &other, [&](int n) { events << QString("error %1").arg(n); });
        // Close only after SendComplete, so "bye" is handed over in full before the close.
        connect(&closer, &SocketControl::SendComplete, &closer, [&] { closer.Close(); });
        closer.SendData("bye");
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events, QStringList({"data:bye", "closed"}));
        // The side that saw the peer close stays in sckClosing until its own Close.
        QCOMPARE(other.State(), int(SocketControl::sckClosing));
        other.Close();
        QCOMPARE(other.State(), int(SocketControl::sckClosed));
    }

    // Three times the largest send buffer cannot be written at once, so much of it is still inside
    // the control when Close is called.
    void closeRightAfterSendingStillDelivers()
    {
        // Closing before SendComplete does not throw away what was handed over.
        const QByteArray bytes = allByteValues().repeated(int(3 * maxSendBuffer() / 256));
        const quint16 port = freePort();
        SocketControl listener(port), receiver(port), sender(port);
        QByteArray received;
        bool closed = false;
        connect(&listener, &SocketControl::ConnectionRequest, &receiver,
                [&](qintptr id) { receiver.Accept(id); });
        connect(&receiver, &SocketControl::DataArrival, &receiver, [&] { received += receiver.getBytes(); });
        connect(&receiver, &SocketControl::PeerClosed, &receiver, [&] { closed = true; });
        connect(&sender, &SocketControl::Connect_, &sender, [&] {
            sender.sendBytes(bytes);
            // Close comes right after sendBytes in the same handler, before any SendComplete could
            // fire.
            sender.Close();
        });
        QVERIFY(listener.Listen());
        sender.RemoteHost = "127.0.0.1";
        sender.Connect();
        // PeerClosed on the receiver marks the end; all bytes must have arrived before it, in
        // order.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 60000);
        QCOMPARE(received.size(), bytes.size());
        QVERIFY(received == bytes);
        // The sender reports sckClosed at once even though it went on delivering after Close.
        QCOMPARE(sender.State(), int(SocketControl::sckClosed));
    }

    void peerResetWhileSendingIsAnError()
    {
        // The reader goes away with most of a large text unsent: no SendComplete, but 10054.
        quint16 port = 0;
        // Small receive buffer so the large text cannot all fit on the reader's side before it
        // aborts.
        const int fd = rawListener(8, 32 * 1024, &port);
        QVERIFY(fd >= 0);
        QTcpServer server;
        QVERIFY(server.setSocketDescriptor(fd));
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *reader = server.nextPendingConnection();
            // With a read buffer of 1024, the first readyRead comes after little data, and the
            // abort then resets the connection.
            reader->setReadBufferSize(1024);
            connect(reader, &QTcpSocket::readyRead, reader, [reader] { reader->abort(); });
        });
        SocketControl sender(port);
        QSignalSpy completes(&sender, &SocketControl::SendComplete);
        QSignalSpy errors(&sender, &SocketControl::Error);
        connect(&sender, &SocketControl::Connect_, &sender,
                [&] { sender.sendBytes(allByteValues().repeated(int(3 * maxSendBuffer() / 256))); });
        sender.RemoteHost = "127.0.0.1";
        sender.Connect();
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 30000);
        // A reset while sending must be an Error with errConnectionReset, never SendComplete, and
        // leaves the state in sckError.
        QCOMPARE(errors.at(0).at(0).toInt(), int(SocketControl::errConnectionReset));
        QCOMPARE(completes.count(), 0);
        QCOMPARE(sender.State(), int(SocketControl::sckError));
    }

    // After the last byte the sender ends its side and waits for the peer's close: only an
    // orderly close is PeerClosed; a reset after reading everything, or a peer that never
    // closes, is an Error. Large texts too (sent while the peer is still reading).
    void endSendingTellsAnOrderlyCloseFromAReset_data()
    {
        // ending holds a FakePeer::Ending stored as int; expectedError 0 means PeerClosed is the
        // expected second event.
        QTest::addColumn<int>("ending");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expectedError"); // 0: PeerClosed
        using Ending = testSupport::FakePeer::Ending;
        QTest::newRow("closes in order") << int(Ending::Close) << 300 << 0;
        // 3 << 20 is 3145728 bytes, large enough that the peer is still reading while the control
        // sends.
        QTest::newRow("closes in order, large") << int(Ending::Close) << (3 << 20) << 0;
        QTest::newRow("resets after reading")
            << int(Ending::Reset) << 300 << int(SocketControl::errConnectionReset);
        QTest::newRow("resets after reading, large")
            << int(Ending::Reset) << (3 << 20) << int(SocketControl::errConnectionReset);
        // A peer that holds the connection open makes the control give up after closeTimeoutMs
        // with errTimedOut.
        QTest::newRow("never closes") << int(Ending::Hold) << 300 << int(SocketControl::errTimedOut);
    }
    void endSendingTellsAnOrderlyCloseFromAReset()
    {
        QFETCH(int, ending);
        QFETCH(int, size);
        QFETCH(int, expectedError);
        // FakePeer ends each connection in the manner chosen by the row; it listens on a port
        // chosen by the system.
        testSupport::FakePeer peer{testSupport::FakePeer::Ending(ending)};
        QVERIFY(peer.listen(QStringLiteral("127.0.0.1"), 0));
        SocketControl sender(peer.port());
        // Bounds the wait for the peer's close after endSending, so the holding row ends in 1.5
        // seconds.
        sender.closeTimeoutMs = 1500;
        QStringList events;
        connect(&sender, &SocketControl::Connect_, &sender,
                [&] { sender.sendBytes(allByteValues().repeated(size / 256 + 1).left(size)); });
        connect(&sender, &SocketControl::SendComplete, &sender, [&] {
            events << "complete";
            // endSending puts the control in sckClosing at once, before the peer has answered.
            sender.endSending();
            QCOMPARE(sender.State(), int(SocketControl::sckClosing));
        });
        connect(&sender, &SocketControl::PeerClosed, &sender, [&] { events << "closed"; });
        connect(&sender, &SocketControl::Error, &sender,
                [&](int n) { events << QString("error %1").arg(n); });
        sender.RemoteHost = "127.0.0.1";
        sender.Connect();
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 30000);
        QCOMPARE(events.first(), QStringLiteral("complete"));
        QCOMPARE(events.last(),
                 expectedError == 0 ? QStringLiteral("closed") : QString("error %1").arg(expectedError));
        // The peer must have recorded exactly one received text of the full size, even in the
        // reset rows, because it resets only after reading everything.
        QCOMPARE(peer.received().size(), 1);
        QCOMPARE(peer.received().first().size(), size);
        // An orderly close leaves sckClosing; a reset or a timeout leaves sckError.
        QCOMPARE(sender.State(),
                 int(expectedError == 0 ? SocketControl::sckClosing : SocketControl::sckError));
        // Nothing more follows; the control can be used again once closed.
        QTest::qWait(200);
        QCOMPARE(events.size(), 2);
        sender.Close();
        QCOMPARE(sender.State(), int(SocketControl::sckClosed));
    }

    // A sending program that dies (SIGKILL) before it has ended its side leaves its peer a
    // reset, never an orderly end after part of the text, whatever the system still held of it:
    // the stream has no length, so an orderly end is the only sign that the text is whole. The
    // same when it died while a Close was still sending the rest. Once its side is ended (or
    // closed with everything handed over) the end stays orderly, and the text is whole.
    void deathBeforeTheEndResets_data()
    {
        // size is large in the first two rows, so much of the text is still unsent when the child
        // dies; reset tells which end the reader must see.
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("reset"); // else an orderly end after the whole text
        const int large = int(3 * maxSendBuffer());
        QTest::newRow("while sending") << "sending" << large << true;
        QTest::newRow("while a close sends the rest") << "closing" << large << true;
        QTest::newRow("after ending its side") << "ended" << 300 << false;
        QTest::newRow("after a close with everything sent") << "closed" << 300 << false;
    }
    // The same function runs in two roles: the test starts a copy of itself for the current row,
    // which takes the sending branch below because of the environment variable.
    void deathBeforeTheEndResets()
    {
        QFETCH(QString, moment);
        QFETCH(int, size);
        QFETCH(bool, reset);
        const QByteArray text = allByteValues().repeated(size / 256 + 1).left(size);
        // The child's branch; it never returns normally and always ends killed or with QFAIL.
        if (qEnvironmentVariableIsSet(senderChildPort)) {
            // The sending program: says "ready" at the moment asked for, then waits to be killed.
            SocketControl sender(quint16(qEnvironmentVariableIntValue(senderChildPort)));
            bool ready = false;
            // In the two large rows the reader reads nothing, so SendComplete cannot arrive and
            // readiness is set here; the closing row also calls Close while much is unsent.
            connect(&sender, &SocketControl::Connect_, &sender, [&] {
                sender.sendBytes(text);
                if (moment == "closing")
                    sender.Close();
                ready = moment == "sending" || moment == "closing";
            });
            // In the small rows everything is handed over, and the child then either ends its side
            // or closes before saying ready.
            connect(&sender, &SocketControl::SendComplete, &sender, [&] {
                if (moment == "ended")
                    sender.endSending();
                else
                    sender.Close();
                ready = true;
            });
            sender.RemoteHost = "127.0.0.1";
            sender.Connect();
            QTRY_VERIFY_WITH_TIMEOUT(ready, 30000);
            // Gives the system time to take what it can of the text before the parent is told to
            // kill.
            QTest::qWait(200); // what the system takes of the text is with it
            // stdout is a pipe here, so it is fully buffered; without the flush the parent would
            // never see the line.
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
            // The parent kills the child long before this wait ends; reaching QFAIL means it did
            // not.
            QTest::qWait(60000);
            QFAIL("the sending program was not killed");
        }

        // A reader that reads nothing until the sender has died: a large text is still on its way.
        quint16 port = 0;
        // Small receive buffer so only a little of the large text can reach the reader's side
        // before the kill.
        const int listener = rawListener(8, 32 * 1024, &port);
        QVERIFY(listener >= 0);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(senderChildPort), QString::number(port));
        child.setProcessEnvironment(environment);
        child.setReadChannel(QProcess::StandardOutput);
        // QtTest takes "function:tag" as the argument, so the child runs only this function with
        // the same data row.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("deathBeforeTheEndResets:") +
                                                              QString::fromLatin1(QTest::currentDataTag())});
        QVERIFY(child.waitForStarted(30000));
        QByteArray said;
        // Reads until the child says ready, exits, or stays silent for 60 seconds; the check after
        // accept reports what it said if ready never came.
        while (!said.contains("ready\n") && child.state() == QProcess::Running &&
               child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        // Accepted only now, so nothing was read from the connection while the child was sending;
        // the connection has been waiting in the backlog.
        const int connection = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        QVERIFY2(said.contains("ready\n"), said.constData());
        QVERIFY(connection >= 0);
        // On Unix, QProcess::kill sends SIGKILL, so the child gets no chance to end its side.
        child.kill();
        QVERIFY(child.waitForFinished(30000));

        // Each recv gives up after 30 seconds, so a reader that stalls fails the check below
        // instead of hanging.
        const timeval wait{30, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        QByteArray received;
        char buffer[64 * 1024];
        ssize_t n = 0;
        // Reads until the orderly end (0) or an error (-1); data that arrived before a reset may
        // still be read first.
        while ((n = ::recv(connection, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, n);
        const int error = n < 0 ? errno : 0;
        ::close(connection);
        // Only an orderly end or a reset is an acceptable ending; a receive timeout or any other
        // error fails here.
        QVERIFY2(n == 0 || error == ECONNRESET, qPrintable(QString::fromLocal8Bit(std::strerror(error))));
        // Whether a reset occurred must match the row; the message reports how much arrived before
        // the end.
        QVERIFY2((n < 0) == reset, qPrintable(QStringLiteral("%1 after %2 of %3 bytes")
                                                  .arg(n < 0 ? "a reset" : "an orderly end")
                                                  .arg(received.size())
                                                  .arg(text.size())));
        // An orderly end is only correct if the whole text, byte for byte, came before it.
        if (!reset)
            QVERIFY(received == text);
    }

    // endSending on a control that never connected must raise errInvalidState, and only through
    // the event loop.
    void endSendingWithoutAConnectionIsAnError()
    {
        SocketControl sender;
        QSignalSpy errors(&sender, &SocketControl::Error);
        sender.endSending();
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), int(SocketControl::errInvalidState));
    }

    void acceptingARequest_data()
    {
        QTest::addColumn<bool>("sameControl");
        QTest::newRow("the listener itself, after Close") << true;
        QTest::newRow("a second control; the listener goes on") << false;
    }
    // Either the listener closes and takes the request itself, or a second control takes it while
    // the listener goes on listening.
    void acceptingARequest()
    {
        QFETCH(bool, sameControl);
        const quint16 port = freePort();
        SocketControl listener(port), second(port);
        SocketControl *taker = sameControl ? &listener : &second;
        connect(&listener, &SocketControl::ConnectionRequest, &listener, [&](qintptr id) {
            if (sameControl)
                listener.Close();
            taker->Accept(id);
        });
        QVERIFY(listener.Listen());
        SocketControl client(port);
        client.RemoteHost = "10.0.0.1";
        QSignalSpy connected(&client, &SocketControl::Connect_);
        QSignalSpy arrived(taker, &SocketControl::DataArrival);
        client.Connect();
        QTRY_COMPARE(connected.count(), 1);
        client.SendData("hello");
        QTRY_COMPARE(arrived.count(), 1);
        // The five bytes of "hello" arrive in one DataArrival and are read whole.
        QCOMPARE(taker->getBytes(), QByteArray("hello"));
        QCOMPARE(taker->State(), int(SocketControl::sckConnected));
        QCOMPARE(taker->remoteHostIP(), QString("10.0.0.1")); // from 10.0.0.1 to itself
        QCOMPARE(client.remoteHostIP(), QString("10.0.0.1"));

        // Only a listener that goes on listening takes a second connection.
        SocketControl another(port);
        another.RemoteHost = "127.0.0.1";
        QSignalSpy anotherConnected(&another, &SocketControl::Connect_);
        QSignalSpy anotherErrors(&another, &SocketControl::Error);
        another.Connect();
        if (sameControl) {
            QCOMPARE(listener.State(), int(SocketControl::sckConnected));
            QTRY_COMPARE(anotherErrors.count(), 1);
            QCOMPARE(anotherErrors.at(0).at(0).toInt(), int(SocketControl::errConnectionRefused));
        } else {
            QCOMPARE(listener.State(), int(SocketControl::sckListening));
            QTRY_COMPARE(anotherConnected.count(), 1);
        }
    }

    void remoteHostIPOfAnotherAddress()
    {
        const quint16 port = freePort();
        AcceptingListener listener(port);
        QVERIFY(listener.listener.Listen());
        QTcpSocket client;
        // Without NoProxy, QTcpSocket could use an application proxy and the bind address would
        // not reach the listener.
        client.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(client.bind(QHostAddress("10.0.0.12")));
        client.connectToHost(QHostAddress("10.0.0.1"), port);
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE(listener.accepted.size(), size_t(1));
        QCOMPARE(listener.accepted.front()->remoteHostIP(), QString("10.0.0.12"));
        listener.accepted.front()->Close();
        // After Close the control reports no remote address.
        QCOMPARE(listener.accepted.front()->remoteHostIP(), QString());
    }

    // A ConnectionRequest whose handler does not call Accept is closed by the control: the client
    // sees PeerClosed, the handler ran exactly once, and the listener keeps listening.
    void aRequestNobodyTakesIsClosed()
    {
        const quint16 port = freePort();
        SocketControl listener(port);
        int requests = 0;
        connect(&listener, &SocketControl::ConnectionRequest, &listener, [&] { ++requests; });
        QVERIFY(listener.Listen());
        SocketControl client(port);
        client.RemoteHost = "127.0.0.1";
        QSignalSpy closed(&client, &SocketControl::PeerClosed);
        client.Connect();
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(requests, 1);
        QCOMPARE(listener.State(), int(SocketControl::sckListening));
    }

    // The nested event loop in the handler lets the client's data and close reach the system
    // before Accept; the taker must still report both, data first.
    void dataBeforeTheAcceptIsKept()
    {
        // A request taken later in its handler's turn still gets what the peer sent and its close.
        const quint16 port = freePort();
        SocketControl listener(port), taker(port);
        connect(&listener, &SocketControl::ConnectionRequest, &listener, [&](qintptr id) {
            QTest::qWait(300); // the peer sends and closes before the request is taken
            taker.Accept(id);
        });
        QVERIFY(listener.Listen());
        QTcpSocket client;
        client.setProxy(QNetworkProxy::NoProxy);
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        client.write("early");
        QVERIFY(client.waitForBytesWritten(5000));
        client.disconnectFromHost();
        QStringList events;
        // The signals are connected before the event loop runs again, so nothing sent earlier is
        // missed.
        connect(&taker, &SocketControl::DataArrival, &taker, [&] { events << taker.getBytes(); });
        connect(&taker, &SocketControl::PeerClosed, &taker, [&] { events << "closed"; });
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events, QStringList({"early", "closed"}));
    }

    void operationsInTheWrongState_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("SendData while closed") << "send";
        QTest::newRow("Accept of no pending request") << "accept";
        QTest::newRow("Connect while connecting") << "connect";
    }
    // Each operation on a control in the wrong state raises a single errInvalidState, through the
    // event loop, never synchronously.
    void operationsInTheWrongState()
    {
        QFETCH(QString, operation);
        SocketControl control(freePort());
        QSignalSpy errors(&control, &SocketControl::Error);
        // Declared outside the branch so that, in the connect row, something keeps listening for
        // the whole test.
        QTcpServer holder; // something to connect to that answers
        if (operation == "send") {
            control.SendData("x");
        } else if (operation == "accept") {
            // An id that no ConnectionRequest has given.
            control.Accept(987654);
        } else {
            QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
            control.RemoteHost = "127.0.0.1";
            control.RemotePort = holder.serverPort();
            control.Connect();
            // The second Connect comes while the first is still in progress; the first must not
            // produce an Error of its own.
            control.Connect();
        }
        QCOMPARE(errors.count(), 0);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), int(SocketControl::errInvalidState));
        QTest::qWait(50);
        QCOMPARE(errors.count(), 1);
    }

    // A second Listen fails at once and is reported by its result and lastErrorNumber; the control
    // keeps listening.
    void listenWhileListening()
    {
        SocketControl control(freePort());
        QVERIFY(control.Listen());
        QVERIFY(!control.Listen());
        QCOMPARE(control.lastErrorNumber(), int(SocketControl::errInvalidState));
        QCOMPARE(control.State(), int(SocketControl::sckListening));
    }

    // While accepting is paused, the system's backlog completes the client connections but no
    // ConnectionRequest is raised; resuming delivers all three.
    void pausedListenerLeavesConnectionsWaiting()
    {
        const quint16 port = freePort();
        AcceptingListener listener(port);
        QVERIFY(listener.listener.Listen());
        listener.listener.pauseAccepting();
        QTcpSocket clients[3];
        for (QTcpSocket &client : clients) {
            client.setProxy(QNetworkProxy::NoProxy);
            client.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(client.waitForConnected(5000)); // the system's backlog takes it
        }
        // 200 ms in the event loop is enough for a request to show up if pausing did not hold it
        // back.
        QTest::qWait(200);
        QCOMPARE(listener.accepted.size(), size_t(0));
        listener.listener.resumeAccepting();
        QTRY_COMPARE(listener.accepted.size(), size_t(3));
        for (const auto &accepted : listener.accepted)
            QCOMPARE(accepted->State(), int(SocketControl::sckConnected));
    }

    // One row for each signal; the handler of that signal deletes the control that raised it, and
    // nothing must crash afterwards.
    void deletingTheControlInAHandler_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("ConnectionRequest") << "request";
        QTest::newRow("Connect") << "connect";
        QTest::newRow("SendComplete") << "sendComplete";
        QTest::newRow("DataArrival") << "data";
        QTest::newRow("PeerClosed") << "peerClosed";
        QTest::newRow("Error") << "error";
    }
    // The guards turn null when their control is deleted, which is how each wait below sees that
    // the deletion happened and how the cleanup avoids deleting twice.
    void deletingTheControlInAHandler()
    {
        QFETCH(QString, event);
        const quint16 port = freePort();
        auto *listener = new SocketControl(port);
        QPointer<SocketControl> listenerGuard(listener);
        auto *server = new SocketControl(port);
        auto *client = new SocketControl(port);
        QPointer<SocketControl> serverGuard(server), clientGuard(client);
        client->RemoteHost = "127.0.0.1";

        QPointer<SocketControl> victim;
        // The request is accepted before the listener is deleted, so the connection goes on for
        // the later rows.
        connect(listener, &SocketControl::ConnectionRequest, listener, [&](qintptr id) {
            server->Accept(id);
            if (event == "request")
                delete listener;
        });
        // Returning right after the delete keeps the handler from using the deleted control.
        connect(client, &SocketControl::Connect_, client, [&] {
            if (event == "connect") {
                delete client;
                return;
            }
            client->SendData("some text");
        });
        // In the peerClosed row the client closes after sending, so the server sees PeerClosed and
        // deletes itself there.
        connect(client, &SocketControl::SendComplete, client, [&] {
            if (event == "sendComplete")
                delete client;
            else if (event == "peerClosed")
                client->Close();
        });
        // Any Error deletes the client; in the error row it is the refused Connect.
        connect(client, &SocketControl::Error, client, [&] { delete client; });
        connect(server, &SocketControl::DataArrival, server, [&] {
            if (event == "data")
                delete server;
        });
        // Deletes the server whenever its peer closes, including as cleanup in other rows.
        connect(server, &SocketControl::PeerClosed, server, [&] { delete server; });

        // No Listen in this row, so Connect is refused and the Error handler deletes the client.
        if (event == "error") {
            client->Connect(); // nothing listens yet: refused
            QTRY_VERIFY(!clientGuard);
        } else {
            QVERIFY(listener->Listen());
            client->Connect();
            if (event == "request")
                QTRY_VERIFY(!listenerGuard);
            else if (event == "connect" || event == "sendComplete")
                QTRY_VERIFY(!clientGuard);
            else
                QTRY_VERIFY(!serverGuard);
        }
        QTest::qWait(100); // let deferred deletions and pending socket work run
        // Deletes whatever is still alive; deleting the null pointer of a guard already cleared
        // does nothing.
        delete listenerGuard.data();
        delete serverGuard.data();
        delete clientGuard.data();
        QTest::qWait(20);
    }

    // The lookup is static and shared by all controls, so it is reset to empty at the end to bring
    // back the system lookup for later tests.
    void localIpLookup()
    {
        SocketControl control;
        SocketControl::setLocalIpLookup([] { return QStringLiteral("10.0.0.1"); });
        QCOMPARE(control.LocalIP(), QString("10.0.0.1"));
        SocketControl::setLocalIpLookup({});
        QCOMPARE(control.LocalIP(), SocketControl::systemLocalIP());
    }

    // Adds a veth pair inside the namespace, gives dv0 an address, and follows what systemLocalIP
    // reports as the link goes up and is deleted.
    void systemLocalIP()
    {
        // Only loopback (with its extra addresses): no address of its own.
        QCOMPARE(SocketControl::systemLocalIP(), QString());
        QVERIFY(runIp({"link", "add", "dv0", "type", "veth", "peer", "name", "dv1"}));
        QVERIFY(runIp({"addr", "add", "10.0.0.5/24", "dev", "dv0"}));
        // An interface that is down does not count.
        QCOMPARE(SocketControl::systemLocalIP(), QString());
        QVERIFY(runIp({"link", "set", "dv0", "up"}));
        QVERIFY(runIp({"link", "set", "dv1", "up"}));
        // QTRY because the link may take a moment to come up before the address counts.
        QTRY_COMPARE(SocketControl::systemLocalIP(), QString("10.0.0.5"));
        // Deleting one end of a veth pair removes both ends, and the address with them.
        QVERIFY(runIp({"link", "del", "dv0"}));
        QTRY_COMPARE(SocketControl::systemLocalIP(), QString());
    }
};

// Runs the tests with a QCoreApplication, needing no GUI; the moc include is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_socketControl)
#include "tst_socketControl.moc"
