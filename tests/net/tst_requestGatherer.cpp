#include "net/requestGatherer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A sender on a plain socket, so that the test chooses how its stream ends (in order, or by a
// reset) and sees how the gatherer ended the connection (an orderly close, or a reset).
class Peer
{
public:
    enum class End { Open, Closed, Reset };

    explicit Peer(quint16 port, const char *from = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && (::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0 ||
                          ::connect(m_fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
        // The gatherer runs on this thread: a send waits with the event loop running.
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~Peer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    bool ok() const { return m_fd >= 0; }
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                QTest::qWait(5);
                continue;
            }
            if (n <= 0)
                return false;
            sent += n;
        }
        return m_fd >= 0;
    }
    // The orderly end of the stream after the last byte.
    void endStream() { ::shutdown(m_fd, SHUT_WR); }
    // Resets the connection instead (closing with a zero linger time).
    void reset()
    {
        const linger now{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(m_fd);
        m_fd = -1;
    }
    // How the gatherer ended the connection, waiting up to ms with the event loop running;
    // what it sent before comes in *arrived when asked for.
    End end(int ms, QByteArray *arrived = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                if (arrived)
                    arrived->append(buffer, n);
                continue;
            }
            if (n == 0)
                return End::Closed;
            if (errno == ECONNRESET)
                return End::Reset;
            if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || timer.elapsed() > ms)
                return End::Open;
            QTest::qWait(10);
        }
    }

private:
    int m_fd = -1;
};
Q_DECLARE_METATYPE(Peer::End)

// The listener's gathering of requests over real loopback connections: when a request is
// complete, what it holds, and that slow, silent or oversized peers never hold up the others.
class tst_requestGatherer : public QObject
{
    Q_OBJECT

    static GathererLimits limits(int idleMs = 60000, int totalMs = 120000, qint64 maxBytes = 1024 * 1024,
                                 int maxConnections = 0)
    {
        GathererLimits l;
        l.idleMs = idleMs;
        l.totalMs = totalMs;
        l.maxBytes = maxBytes;
        l.maxConnections = maxConnections;
        return l;
    }

    // A connection from a loopback address of the computer (127.0.0.1 unless told).
    static std::unique_ptr<QTcpSocket> connectTo(const RequestGatherer &gatherer,
                                                 const QHostAddress &from = QHostAddress())
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (!from.isNull())
            socket->bind(from);
        socket->connectToHost(QHostAddress::LocalHost, gatherer.LocalPort());
        if (!socket->waitForConnected(10000))
            return nullptr;
        return socket;
    }

    static void send(QTcpSocket &socket, const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
        socket.waitForBytesWritten(5000);
    }

    // Takes requests until one equals last; returns them all.
    static QList<QByteArray> collectUntil(RequestGatherer &gatherer, const QByteArray &last)
    {
        QList<QByteArray> got;
        for (int i = 0; i < 200 && !got.contains(last); ++i) {
            if (!gatherer.hasRequest())
                QTest::qWait(50);
            while (gatherer.hasRequest())
                got.append(gatherer.takeRequest().bytes);
        }
        return got;
    }

    // Lets the event loop run for a while (for tests that check that nothing happens).
    static void idle(int ms) { QTest::qWait(ms); }

private slots:
    void commandsAreCompleteAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("probe") << QByteArray("searchNet");
        QTest::newRow("close request") << QByteArray("closeDorvane");
    }
    void commandsAreCompleteAtOnce()
    {
        QFETCH(QByteArray, bytes);
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        auto client = connectTo(gatherer);
        QVERIFY(client);
        send(*client, bytes);
        // Complete while the peer still holds the connection open.
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
        const auto request = gatherer.takeRequest();
        QCOMPARE(request.bytes, bytes);
        QCOMPARE(request.peer, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(gatherer.gatheringCount(), 0);
    }

    // What has come on the port is taken in on request, without the event loop: the connection
    // is accepted and read, and the complete request waits; the signal still comes only from the
    // event loop.
    void arrivedRequestsAreTakenInWithoutTheEventLoop()
    {
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        QSignalSpy ready(&gatherer, &RequestGatherer::requestReady);
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(s >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(gatherer.LocalPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::send(s, "a message", 9, MSG_NOSIGNAL), ssize_t(9));
        ::close(s);
        QVERIFY(!gatherer.hasRequest());
        gatherer.takeInArrived();
        QVERIFY(gatherer.hasRequest());
        QCOMPARE(ready.count(), 0);
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(gatherer.takeRequest().bytes, QByteArray("a message"));
    }

    void answerGoesOutThenConnectionCloses()
    {
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        QSignalSpy sent(&gatherer, &RequestGatherer::SendComplete);
        auto client = connectTo(gatherer);
        QVERIFY(client);
        send(*client, "searchNet");
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        const auto request = gatherer.takeRequest();
        gatherer.SendData(request.id, "Ann <10.0.0.1>");
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 10000);
        QCOMPARE(sent.at(0).at(0).toULongLong(), request.id);
        QByteArray answer;
        connect(client.get(), &QTcpSocket::readyRead, this, [&]() { answer += client->readAll(); });
        gatherer.finish(request.id);
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        answer += client->readAll();
        QCOMPARE(answer, QByteArray("Ann <10.0.0.1>"));
    }

    // A probe served as the listener serves it (answered once it was taken, at once or a moment
    // later, and finished once the answer has gone out) gets its whole answer and then an orderly
    // close, whether its sender keeps its side open or ends it (and reads to the end): right after
    // the probe, or while the probe is being served. Several probes in a row, as a search sends
    // them.
    void probeGetsItsAnswerThenAnOrderlyClose_data()
    {
        QTest::addColumn<int>("senderEnds"); // 0 never, 1 right after the probe, 2 once it was taken
        QTest::addColumn<int>("answerAfterMs");
        QTest::newRow("sender keeps its side open") << 0 << 0;
        QTest::newRow("sender keeps its side open, answer later") << 0 << 30;
        QTest::newRow("sender ends its side after the probe") << 1 << 0;
        QTest::newRow("sender ends its side after the probe, answer later") << 1 << 30;
        QTest::newRow("sender ends its side while the probe is served") << 2 << 30;
    }
    void probeGetsItsAnswerThenAnOrderlyClose()
    {
        QFETCH(int, senderEnds);
        QFETCH(int, answerAfterMs);
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        std::unique_ptr<Peer> peer;
        connect(&gatherer, &RequestGatherer::requestReady, &gatherer, [&] {
            while (gatherer.hasRequest()) {
                const auto request = gatherer.takeRequest();
                if (senderEnds == 2)
                    peer->endStream();
                const auto answer = [&gatherer, request] {
                    if (request.bytes != "searchNet" || !gatherer.SendData(request.id, "Ann <10.0.0.1>"))
                        gatherer.finish(request.id);
                };
                if (answerAfterMs == 0)
                    answer();
                else
                    QTimer::singleShot(answerAfterMs, &gatherer, answer);
            }
        });
        connect(&gatherer, &RequestGatherer::SendComplete, &gatherer,
                [&gatherer](quint64 id) { gatherer.finish(id); });
        constexpr int probes = 10;
        QStringList wrong;
        for (int i = 0; i < probes; ++i) {
            peer = std::make_unique<Peer>(gatherer.LocalPort());
            QVERIFY(peer->ok() && peer->send("searchNet"));
            if (senderEnds == 1)
                peer->endStream();
            QByteArray answer;
            const Peer::End seen = peer->end(10000, &answer);
            if (seen != Peer::End::Closed || answer != "Ann <10.0.0.1>")
                wrong << QStringLiteral("probe %1: %2 after \"%3\"")
                             .arg(i)
                             .arg(seen == Peer::End::Reset  ? "a reset"
                                  : seen == Peer::End::Open ? "no end"
                                                            : "an orderly close")
                             .arg(QString::fromLatin1(answer));
        }
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 probes: ").arg(wrong.size()).arg(probes) +
                            wrong.join(QStringLiteral("; "))));
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.connectionCount(), 0, 10000);
    }

    // Anything but the two commands waits for the peer to close, also when it begins like one.
    void otherRequestsWaitForTheClose_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::newRow("probe with more") << QList<QByteArray>{"searchNetX"};
        QTest::newRow("probe in other case") << QList<QByteArray>{"searchnet"};
        QTest::newRow("probe with a blank") << QList<QByteArray>{"searchNet "};
        QTest::newRow("message in pieces")
            << QList<QByteArray>{"Ann`~`10.0.0.1`~`1", "`~`0`~`Sub", "ject`~`rest"};
    }
    void otherRequestsWaitForTheClose()
    {
        QFETCH(QList<QByteArray>, pieces);
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        auto client = connectTo(gatherer);
        QVERIFY(client);
        QByteArray all;
        for (const QByteArray &piece : pieces) {
            send(*client, piece);
            all += piece;
            idle(150);
            QVERIFY(!gatherer.hasRequest());
        }
        client->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        QCOMPARE(gatherer.takeRequest().bytes, all);
        QVERIFY(!gatherer.hasRequest());
    }

    // A peer that stops sending, or sends for too long, has sent no request known to be whole:
    // nothing of it is taken, and its connection is reset, never closed in order (its sender
    // would take that for a delivery).
    void timeLimitsDropTheRequest_data()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<int>("pause");
        QTest::newRow("no new bytes") << 300 << 120000 << 0;
        QTest::newRow("too long in all") << 60000 << 600 << 100;
    }
    void timeLimitsDropTheRequest()
    {
        QFETCH(int, idleMs);
        QFETCH(int, totalMs);
        QFETCH(int, pause);
        RequestGatherer gatherer(0, limits(idleMs, totalMs));
        QVERIFY(gatherer.Listen());
        Peer peer(gatherer.LocalPort());
        QVERIFY(peer.ok());
        // Keep trickling bytes (when pause > 0) until the gatherer gives up.
        Peer::End end = Peer::End::Open;
        for (int i = 0; i < 400 && end == Peer::End::Open; ++i) {
            if (i == 0)
                QVERIFY(peer.send("x"));
            else if (pause > 0)
                (void)peer.send("x"); // fails once the gatherer has given up
            end = peer.end(pause > 0 ? pause : 50);
        }
        QCOMPARE(end, Peer::End::Reset);
        QCOMPARE(gatherer.gatheringCount(), 0);
        QCOMPARE(gatherer.connectionCount(), 0);
        // A later sender shows that the dropped request was not handed over before it.
        Peer marker(gatherer.LocalPort());
        QVERIFY(marker.ok() && marker.send("marker"));
        marker.endStream();
        QCOMPARE(collectUntil(gatherer, "marker"), QList<QByteArray>{"marker"});
    }

    // A request ends only at its sender's orderly end of stream: a connection reset before it
    // hands over nothing, whatever had come and however it came (read already or not, in one
    // piece or several, or held back by the bounds). Each case runs many rounds on one gatherer;
    // whole requests sent after them are the only ones taken.
    void cutOffRequestsAreNeverTaken_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces"); // sent before the reset
        QTest::addColumn<bool>("readFirst");           // the gatherer has read them when it comes
        QTest::addColumn<bool>("heldBack");            // an older sender holds every byte of the bound
        const QByteArray message = "Ann`~`10.0.0.1`~`1`~`0`~`Budget`~`Carl`~`Acme`~`A-17`~`555-1234`~`12`~`"
                                   "555-9999`~`1`~`0`~`0`~`0`~`0`~`0`~`1`~`Line one\r\nLine two";
        const QByteArray half = message.left(message.size() / 2);
        QTest::newRow("half a message, read") << QList<QByteArray>{half} << true << false;
        QTest::newRow("half a message, reset at once") << QList<QByteArray>{half} << false << false;
        QTest::newRow("half a message, held back") << QList<QByteArray>{half} << false << true;
        QTest::newRow("every byte of a message, read") << QList<QByteArray>{message} << true << false;
        QTest::newRow("every byte of a message, reset at once")
            << QList<QByteArray>{message} << false << false;
        QTest::newRow("a message in pieces, read")
            << QList<QByteArray>{message.left(20), message.mid(20, 30), message.mid(50, 40)} << true << false;
        QTest::newRow("the start of a probe, read") << QList<QByteArray>{"search"} << true << false;
        QTest::newRow("nothing") << QList<QByteArray>{} << false << false;
        QTest::newRow("600 KiB, reset at once")
            << QList<QByteArray>{QByteArray(600 * 1024, 'a')} << false << false;
    }
    void cutOffRequestsAreNeverTaken()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, readFirst);
        QFETCH(bool, heldBack);
        constexpr int rounds = 25;
        GathererLimits l = limits();
        l.maxHeldBytes = 64 * 1024;
        RequestGatherer gatherer(0, l);
        QVERIFY(gatherer.Listen());
        std::unique_ptr<Peer> blocker;
        const QByteArray blocking(l.maxHeldBytes, 'b');
        if (heldBack) {
            blocker = std::make_unique<Peer>(gatherer.LocalPort());
            QVERIFY(blocker->ok() && blocker->send(blocking));
            QTRY_COMPARE_WITH_TIMEOUT(gatherer.heldBytes(), l.maxHeldBytes, 10000);
        }
        for (int round = 0; round < rounds; ++round) {
            Peer peer(gatherer.LocalPort());
            QVERIFY(peer.ok());
            qint64 size = 0;
            for (const QByteArray &piece : pieces) {
                QVERIFY(peer.send(piece));
                size += piece.size();
                if (readFirst)
                    QTRY_COMPARE_WITH_TIMEOUT(gatherer.heldBytes(), size, 10000);
            }
            if (heldBack)
                QTRY_COMPARE_WITH_TIMEOUT(gatherer.connectionCount(), 2, 10000);
            peer.reset();
        }
        QList<QByteArray> expected;
        if (blocker) {
            blocker->endStream();
            expected << blocking;
        }
        Peer whole(gatherer.LocalPort());
        QVERIFY(whole.ok() && whole.send("whole"));
        whole.endStream();
        expected << "whole";
        QCOMPARE(collectUntil(gatherer, "whole"), expected);
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.connectionCount(), int(expected.size()), 10000);
        QCOMPARE(gatherer.heldBytes(), 0);
        idle(100);
        QVERIFY(!gatherer.hasRequest());
    }

    // How a whole request ends for its sender: an orderly close once it has been served, a
    // reset when it could not be; a sender that leaves after its end of stream still has its
    // request taken (it was whole).
    void wholeRequestsAndHowTheirSendersSeeTheEnd_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("leaveFirst"); // the sender resets once its request is complete
        QTest::addColumn<bool>("served");     // finish(), else refuse()
        QTest::addColumn<Peer::End>("seen");
        QTest::newRow("served") << QByteArray("a message") << false << true << Peer::End::Closed;
        QTest::newRow("not served") << QByteArray("a message") << false << false << Peer::End::Reset;
        QTest::newRow("at the size limit, served")
            << QByteArray(4096, 'm') << false << true << Peer::End::Closed;
        QTest::newRow("sender left after its end")
            << QByteArray("a message") << true << true << Peer::End::Open;
    }
    void wholeRequestsAndHowTheirSendersSeeTheEnd()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, leaveFirst);
        QFETCH(bool, served);
        QFETCH(Peer::End, seen);
        RequestGatherer gatherer(0, limits(60000, 120000, 4096));
        QVERIFY(gatherer.Listen());
        Peer peer(gatherer.LocalPort());
        QVERIFY(peer.ok() && peer.send(bytes));
        peer.endStream();
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        if (leaveFirst) {
            peer.reset();
            idle(200);
        } else {
            // Nothing ends the connection before the request has been served.
            QCOMPARE(peer.end(200), Peer::End::Open);
        }
        const auto request = gatherer.takeRequest();
        QCOMPARE(request.bytes, bytes);
        if (served)
            gatherer.finish(request.id);
        else
            gatherer.refuse(request.id);
        if (!leaveFirst)
            QCOMPARE(peer.end(10000), seen);
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.connectionCount(), 0, 10000);
    }

    // The stream of a taken request whose sender ended its own may be ended from another thread
    // (the store's, once the message is on the disk): the sender sees the orderly close at once,
    // and finish() afterwards still closes in order, never with a reset. A request whose
    // connection is still wanted (a probe being answered) or not yet taken gives no handle.
    void endedStreamEndsFromAnotherThread_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("senderEnds");
        QTest::addColumn<bool>("handleGiven");
        QTest::newRow("message ended by its sender") << QByteArray("a message") << true << true;
        QTest::newRow("probe, its sender waiting for the answer")
            << QByteArray("searchNet") << false << false;
    }
    void endedStreamEndsFromAnotherThread()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, senderEnds);
        QFETCH(bool, handleGiven);
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        Peer peer(gatherer.LocalPort());
        QVERIFY(peer.ok() && peer.send(bytes));
        if (senderEnds)
            peer.endStream();
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        QCOMPARE(gatherer.endedStreamHandle(1), -1); // not yet taken
        const auto request = gatherer.takeRequest();
        const int handle = gatherer.endedStreamHandle(request.id);
        QCOMPARE(handle >= 0, handleGiven);
        QCOMPARE(gatherer.endedStreamHandle(request.id + 1), -1);
        if (!handleGiven) {
            gatherer.finish(request.id);
            return;
        }
        std::thread([handle] { ::shutdown(handle, SHUT_WR); }).join();
        QCOMPARE(peer.end(10000), Peer::End::Closed);
        gatherer.finish(request.id);
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.connectionCount(), 0, 10000);
        QCOMPARE(peer.end(200), Peer::End::Closed);
    }

    // Time a connection is held back by the bounds (not read, its sender waiting on the network)
    // does not count against its time limits: senders held back for longer than the idle limit,
    // and sending for longer in all than the total limit (but not counting the time held back),
    // still have their requests taken whole.
    void pausedTimeDoesNotCount()
    {
        constexpr int idleMs = 1500, totalMs = 4000, tickMs = 250;
        constexpr int blockerEndsAt = 2500; // the held-back senders wait this long
        constexpr int heldBackEndAt = 5500; // longer than totalMs, shorter than it and the wait
        GathererLimits l = limits(idleMs, totalMs, 256 * 1024);
        l.maxHeldBytes = 64 * 1024;
        RequestGatherer gatherer(0, l);
        QVERIFY(gatherer.Listen());
        // The oldest connection of the address fills the bound and goes on sending.
        Peer blocker(gatherer.LocalPort());
        QByteArray blockerSent(l.maxHeldBytes, 'b');
        QVERIFY(blocker.ok() && blocker.send(blockerSent));
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.heldBytes(), l.maxHeldBytes, 10000);
        // Later connections of the same address are held back beyond their first bytes.
        constexpr int heldBackCount = 4;
        std::vector<std::unique_ptr<Peer>> heldBack;
        std::vector<QByteArray> heldBackSent(heldBackCount);
        for (int i = 0; i < heldBackCount; ++i) {
            heldBack.push_back(std::make_unique<Peer>(gatherer.LocalPort()));
            QVERIFY(heldBack.back()->ok());
        }
        QElapsedTimer clock;
        clock.start();
        bool blockerEnded = false;
        QList<QByteArray> got;
        while (clock.elapsed() < heldBackEndAt) {
            if (!blockerEnded && clock.elapsed() >= blockerEndsAt) {
                blocker.endStream();
                blockerEnded = true;
            }
            if (!blockerEnded) {
                QVERIFY(blocker.send("b"));
                blockerSent += 'b';
            }
            for (int i = 0; i < heldBackCount; ++i) {
                const QByteArray piece = QByteArray(100, char('0' + i));
                QVERIFY2(heldBack[size_t(i)]->send(piece), "a held-back sender was cut off");
                heldBackSent[size_t(i)] += piece;
            }
            // Nothing of the held-back senders' bytes but their first is read meanwhile.
            if (!blockerEnded)
                QVERIFY(gatherer.heldBytes() <= blockerSent.size() + heldBackCount * Admission::firstBytes);
            QTest::qWait(tickMs);
            while (gatherer.hasRequest()) {
                const auto request = gatherer.takeRequest();
                got << request.bytes;
                gatherer.finish(request.id);
            }
        }
        for (auto &peer : heldBack)
            peer->endStream();
        for (int i = 0; i < 100 && got.size() < heldBackCount + 1; ++i) {
            QTest::qWait(50);
            while (gatherer.hasRequest()) {
                const auto request = gatherer.takeRequest();
                got << request.bytes;
                gatherer.finish(request.id);
            }
        }
        QCOMPARE(got.size(), heldBackCount + 1);
        QCOMPARE(got.first(), blockerSent);
        for (int i = 0; i < heldBackCount; ++i)
            QVERIFY2(got.contains(heldBackSent[size_t(i)]), qPrintable(QString::number(i)));
        for (auto &peer : heldBack)
            QCOMPARE(peer->end(10000), Peer::End::Closed);
    }

    void silentOrEmptyConnectionsAreNoRequests()
    {
        RequestGatherer gatherer(0, limits(300));
        QVERIFY(gatherer.Listen());
        auto silent = connectTo(gatherer);
        QVERIFY(silent);
        auto empty = connectTo(gatherer);
        QVERIFY(empty);
        empty->disconnectFromHost();
        // Meanwhile another sender is served at once.
        auto sender = connectTo(gatherer);
        QVERIFY(sender);
        send(*sender, "hello");
        sender->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        QCOMPARE(gatherer.takeRequest().bytes, QByteArray("hello"));
        // The silent peer is let go after the idle limit, without a request.
        QTRY_COMPARE_WITH_TIMEOUT(silent->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(gatherer.gatheringCount(), 0);
        idle(100);
        QVERIFY(!gatherer.hasRequest());
    }

    void sizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("at the limit") << 4096 << true;
        QTest::newRow("one byte over") << 4097 << false;
        QTest::newRow("far over") << 100000 << false;
    }
    void sizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, taken);
        RequestGatherer gatherer(0, limits(60000, 120000, 4096));
        QVERIFY(gatherer.Listen());
        auto big = connectTo(gatherer);
        QVERIFY(big);
        big->write(QByteArray(size, 'a'));
        if (!taken) {
            // Cut off as soon as it passes the limit, without waiting for the peer to close.
            QTRY_COMPARE_WITH_TIMEOUT(big->state(), QAbstractSocket::UnconnectedState, 10000);
        } else {
            big->waitForBytesWritten(5000);
            idle(300);
            QCOMPARE(big->state(), QAbstractSocket::ConnectedState);
            big->disconnectFromHost();
        }
        // A later small request shows when the big one has been dealt with.
        auto marker = connectTo(gatherer);
        QVERIFY(marker);
        send(*marker, "marker");
        marker->disconnectFromHost();
        const QList<QByteArray> got = collectUntil(gatherer, "marker");
        QCOMPARE(got.contains(QByteArray(size, 'a')), taken);
        QCOMPARE(got.size(), taken ? 2 : 1);
        QCOMPARE(gatherer.gatheringCount(), 0);
    }

    // Complete requests are handed over in the order they completed, not the order of arrival.
    void requestsComeInTheOrderTheyCompleted()
    {
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        auto a = connectTo(gatherer);
        auto b = connectTo(gatherer);
        auto c = connectTo(gatherer);
        QVERIFY(a && b && c);
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.gatheringCount(), 3, 10000);
        send(*a, "first");
        send(*b, "second");
        send(*c, "third");
        for (QTcpSocket *s : {c.get(), a.get(), b.get()}) {
            s->disconnectFromHost();
            QTRY_COMPARE_WITH_TIMEOUT(s->state(), QAbstractSocket::UnconnectedState, 10000);
            idle(100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.gatheringCount(), 0, 10000);
        QStringList order;
        while (gatherer.hasRequest())
            order << QString::fromLatin1(gatherer.takeRequest().bytes);
        QCOMPARE(order, QStringList({"third", "first", "second"}));
    }

    // Silent connections hold no place others need: when every place is taken, the address that
    // holds the most connections gives up its oldest silent one to a newcomer from another
    // address; a newcomer from that address itself is closed.
    void placesAreSharedBetweenAddresses()
    {
        RequestGatherer gatherer(0, limits(60000, 120000, 1024 * 1024, 4));
        QVERIFY(gatherer.Listen());
        const QHostAddress other(QStringLiteral("127.0.0.2"));
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 4; ++i) {
            silent.push_back(connectTo(gatherer));
            QVERIFY(silent.back());
        }
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.gatheringCount(), 4, 10000);
        auto newcomer = connectTo(gatherer, other);
        QVERIFY(newcomer);
        send(*newcomer, "from another address");
        newcomer->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        const auto request = gatherer.takeRequest();
        QCOMPARE(request.bytes, QByteArray("from another address"));
        QCOMPARE(request.peer, other);
        QTRY_COMPARE_WITH_TIMEOUT(silent.front()->state(), QAbstractSocket::UnconnectedState, 10000);
        for (size_t i = 1; i < silent.size(); ++i)
            QCOMPARE(silent[i]->state(), QAbstractSocket::ConnectedState);
        gatherer.finish(request.id);
        // Four places, three silent ones of 127.0.0.1: one more of them fits, the next is closed.
        silent.push_back(connectTo(gatherer));
        QVERIFY(silent.back());
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.gatheringCount(), 4, 10000);
        auto oneTooMany = connectTo(gatherer);
        QVERIFY(oneTooMany);
        QTRY_COMPARE_WITH_TIMEOUT(oneTooMany->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(gatherer.gatheringCount(), 4);
        for (size_t i = 1; i < silent.size(); ++i)
            QCOMPARE(silent[i]->state(), QAbstractSocket::ConnectedState);
    }

    // A newcomer that finds every place taken costs a place only to an address that would still
    // hold more connections than the newcomer's own address with it; an address at that share
    // or below it keeps every connection, and the newcomer is closed instead.
    void onlyAnAddressOverItsShareGivesUpAPlace_data()
    {
        // Silent connections held by 127.0.0.1 (the newcomer's address), 127.0.0.2 and
        // 127.0.0.3 when the newcomer comes; every place is taken. loser: the address whose
        // oldest connection is closed (1: the newcomer itself).
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<int>("loser");
        QTest::newRow("another address over its share") << QList<int>{0, 2, 0} << 2;
        QTest::newRow("another address at its share") << QList<int>{1, 2, 0} << 1;
        QTest::newRow("another address below its share") << QList<int>{2, 2, 0} << 1;
        QTest::newRow("one over its share, one at it") << QList<int>{1, 3, 2} << 2;
        QTest::newRow("two at their share") << QList<int>{1, 2, 2} << 1;
    }
    void onlyAnAddressOverItsShareGivesUpAPlace()
    {
        QFETCH(QList<int>, held);
        QFETCH(int, loser);
        const int places = std::accumulate(held.cbegin(), held.cend(), 0);
        RequestGatherer gatherer(0, limits(60000, 120000, 1024 * 1024, places));
        QVERIFY(gatherer.Listen());
        // Per address, its connections oldest first.
        std::vector<std::vector<std::unique_ptr<QTcpSocket>>> byAddress(held.size());
        for (qsizetype a = 0; a < held.size(); ++a) {
            const QHostAddress from(QStringLiteral("127.0.0.%1").arg(a + 1));
            for (int i = 0; i < held[a]; ++i) {
                byAddress[size_t(a)].push_back(connectTo(gatherer, from));
                QVERIFY(byAddress[size_t(a)].back());
                // One at a time, so that the gatherer's order is the order above.
                QTRY_COMPARE_WITH_TIMEOUT(gatherer.connectionCount(),
                                          std::accumulate(held.cbegin(), held.cbegin() + a, 0) + i + 1,
                                          10000);
            }
        }
        byAddress[0].push_back(connectTo(gatherer, QHostAddress(QStringLiteral("127.0.0.1"))));
        QVERIFY(byAddress[0].back());
        QTcpSocket *closed =
            loser == 1 ? byAddress[0].back().get() : byAddress[size_t(loser - 1)].front().get();
        QTRY_COMPARE_WITH_TIMEOUT(closed->state(), QAbstractSocket::UnconnectedState, 10000);
        idle(200);
        QCOMPARE(gatherer.connectionCount(), places);
        for (const auto &sockets : byAddress) {
            for (const auto &socket : sockets) {
                if (socket.get() != closed)
                    QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
            }
        }
    }

    // The bytes of requests still gathering stay bounded: connections beyond the bound wait
    // unread (their senders held back by the network) and go on as earlier requests complete;
    // another address's request goes through meanwhile; nothing is lost or cut.
    void heldBytesAreBounded()
    {
        GathererLimits l = limits(60000, 120000, 256 * 1024);
        l.maxHeldBytes = 256 * 1024;
        RequestGatherer gatherer(0, l);
        QVERIFY(gatherer.Listen());
        const int count = 12;
        const qsizetype size = 200 * 1024;
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        qint64 mostHeld = 0;
        for (int i = 0; i < count; ++i) {
            peers.push_back(connectTo(gatherer));
            QVERIFY(peers.back());
            peers.back()->write(QByteArray(size, char('a' + i)));
        }
        // Everything is written as far as the network takes it; nothing is closed yet.
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(25);
            mostHeld = qMax(mostHeld, gatherer.heldBytes());
        }
        QVERIFY(gatherer.heldBytes() > 0);
        QVERIFY2(mostHeld <= l.maxHeldBytes + l.maxBytes + 64 * 1024, qPrintable(QString::number(mostHeld)));
        QVERIFY(!gatherer.hasRequest());
        // Another address is heard at once.
        auto other = connectTo(gatherer, QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(other);
        send(*other, "searchNet");
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        const auto probe = gatherer.takeRequest();
        QCOMPARE(probe.bytes, QByteArray("searchNet"));
        gatherer.finish(probe.id);
        // The senders finish one after the other; every request arrives whole.
        QList<QByteArray> got;
        for (auto &peer : peers)
            peer->disconnectFromHost();
        for (int i = 0; i < 400 && got.size() < count; ++i) {
            QTest::qWait(25);
            mostHeld = qMax(mostHeld, gatherer.heldBytes());
            while (gatherer.hasRequest()) {
                const auto request = gatherer.takeRequest();
                got << request.bytes;
                gatherer.finish(request.id);
            }
        }
        QCOMPARE(got.size(), count);
        for (const QByteArray &bytes : std::as_const(got)) {
            QCOMPARE(bytes.size(), size);
            QCOMPARE(bytes.count(bytes.at(0)), size);
        }
        QVERIFY2(mostHeld <= l.maxHeldBytes + l.maxBytes + 64 * 1024, qPrintable(QString::number(mostHeld)));
    }

    // Bind() takes the port without accepting: a connection is refused, and a second gatherer
    // of a program on the same port finds it taken, until Close() gives it back.
    void bindRefusesUntilListen()
    {
        quint16 port = 0;
        {
            RequestGatherer probe(0, limits());
            QVERIFY(probe.Bind());
            port = probe.LocalPort();
        }
        RequestGatherer first(port, limits());
        QVERIFY(first.Bind());
        QVERIFY(!first.isListening());
        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!refused.waitForConnected(5000));
        QCOMPARE(refused.error(), QAbstractSocket::ConnectionRefusedError);
        RequestGatherer second(port, limits());
        QVERIFY(!second.Bind());
        QCOMPARE(second.errorNumber(), 10048);
        QVERIFY(!second.Listen());
        QCOMPARE(second.errorNumber(), 10048);
        QVERIFY(first.Listen());
        auto client = connectTo(first);
        QVERIFY(client);
        send(*client, "searchNet");
        QTRY_VERIFY_WITH_TIMEOUT(first.hasRequest(), 10000);
        first.Close();
        QVERIFY(second.Listen());
    }

    // Complete requests that nobody takes fill a bounded line: beyond it by count, further
    // connections wait in the backlog; beyond it by bytes, they are taken but not read beyond
    // their first bytes. Each is taken, whole and in order, once the line gets shorter.
    void waitingLineIsBounded_data()
    {
        QTest::addColumn<int>("maxWaiting");
        QTest::addColumn<qint64>("maxWaitingBytes");
        QTest::addColumn<int>("admitted");
        QTest::addColumn<bool>("backlog"); // the others wait in the backlog (else: at their first bytes)
        QTest::newRow("by count") << 2 << qint64(1 << 20) << 2 << true;
        QTest::newRow("by bytes") << 100 << qint64(40) << 3 << false; // 17 bytes each: 51 >= 40
    }
    void waitingLineIsBounded()
    {
        QFETCH(int, maxWaiting);
        QFETCH(qint64, maxWaitingBytes);
        QFETCH(int, admitted);
        QFETCH(bool, backlog);
        GathererLimits l = limits();
        l.maxWaiting = maxWaiting;
        l.maxWaitingBytes = maxWaitingBytes;
        RequestGatherer gatherer(0, l);
        QVERIFY(gatherer.Listen());
        QList<QByteArray> sent;
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < 5; ++i) {
            auto peer = connectTo(gatherer);
            QVERIFY(peer);
            sent << QByteArray("message number ") + QByteArray::number(i) + "!";
            send(*peer, sent.last());
            peer->disconnectFromHost();
            peers.push_back(std::move(peer));
            // One at a time, each complete before the next comes, so that the order of
            // completion is the order of sending and the line is full when the rest come.
            if (i < admitted)
                QTRY_COMPARE_WITH_TIMEOUT(gatherer.waitingCount(), i + 1, 10000);
        }
        idle(300);
        const int others = int(sent.size()) - admitted;
        QCOMPARE(gatherer.waitingCount(), admitted);
        QCOMPARE(gatherer.connectionCount(), backlog ? admitted : admitted + others);
        QCOMPARE(gatherer.heldBytes(), backlog ? 0 : others * Admission::firstBytes);
        QList<QByteArray> got;
        for (int i = 0; i < 100 && got.size() < sent.size(); ++i) {
            while (gatherer.hasRequest())
                got << gatherer.takeRequest().bytes;
            QTest::qWait(20);
        }
        QCOMPARE(got.mid(0, admitted), sent.mid(0, admitted));
        std::sort(got.begin(), got.end());
        QCOMPARE(got, sent);
    }

    // While long requests fill the bounds (the bytes gathering, or the line of complete requests),
    // a new connection is still read as far as its first bytes: a probe or a close request is
    // taken at once, a longer request (one that starts like a probe too) waits unread beyond
    // them. Once the bounds have room, every request arrives whole.
    void firstBytesAreReadWhateverTheBounds_data()
    {
        QTest::addColumn<bool>("lineFull"); // else: the bytes gathering are at their bound
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("probe, gathering full") << false << QByteArray("searchNet") << true;
        QTest::newRow("close request, gathering full") << false << QByteArray("closeDorvane") << true;
        QTest::newRow("probe, line full") << true << QByteArray("searchNet") << true;
        QTest::newRow("close request, line full") << true << QByteArray("closeDorvane") << true;
        QTest::newRow("long request starting like a probe, gathering full")
            << false << QByteArray("searchNet and then a message") << false;
        QTest::newRow("long request starting like a probe, line full")
            << true << QByteArray("searchNet and then a message") << false;
    }
    void firstBytesAreReadWhateverTheBounds()
    {
        QFETCH(bool, lineFull);
        QFETCH(QByteArray, first);
        QFETCH(bool, atOnce);
        GathererLimits l = limits();
        l.maxHeldBytes = 64 * 1024;
        l.maxWaitingBytes = 64 * 1024;
        RequestGatherer gatherer(0, l);
        QVERIFY(gatherer.Listen());
        QList<QByteArray> expected;
        std::vector<std::unique_ptr<Peer>> fillers;
        // Two complete requests nobody takes fill the line; or the address's oldest connection
        // holds the whole bound of bytes gathering.
        for (int i = 0; i < (lineFull ? 2 : 1); ++i) {
            fillers.push_back(std::make_unique<Peer>(gatherer.LocalPort()));
            expected << QByteArray(lineFull ? l.maxWaitingBytes / 2 : l.maxHeldBytes, char('a' + i));
            QVERIFY(fillers.back()->ok() && fillers.back()->send(expected.last()));
            if (lineFull) {
                fillers.back()->endStream();
                QTRY_COMPARE_WITH_TIMEOUT(gatherer.waitingCount(), i + 1, 10000);
            }
        }
        if (!lineFull)
            QTRY_COMPARE_WITH_TIMEOUT(gatherer.heldBytes(), l.maxHeldBytes, 10000);
        const qint64 filled = gatherer.heldBytes();
        const int waiting = gatherer.waitingCount();
        // A long request from the same address, whole and ended, waits beyond its first bytes.
        Peer longer(gatherer.LocalPort());
        const QByteArray longRequest(1000, 'l');
        QVERIFY(longer.ok() && longer.send(longRequest));
        longer.endStream();
        expected << longRequest;
        Peer quick(gatherer.LocalPort());
        QVERIFY(quick.ok() && quick.send(first));
        expected << first;
        if (atOnce) {
            QTRY_COMPARE(gatherer.waitingCount(), waiting + 1);
            if (!lineFull)
                QCOMPARE(gatherer.takeRequest().bytes, first);
        } else {
            quick.endStream();
        }
        idle(300);
        QCOMPARE(gatherer.waitingCount(), atOnce && lineFull ? waiting + 1 : waiting);
        QCOMPARE(gatherer.heldBytes(), filled + (atOnce ? 1 : 2) * Admission::firstBytes);
        // The bounds get room: the line's requests are taken, or the oldest request ends.
        if (!lineFull)
            fillers.front()->endStream();
        QList<QByteArray> got;
        if (atOnce && !lineFull)
            got << first;
        for (int i = 0; i < 200 && got.size() < expected.size(); ++i) {
            while (gatherer.hasRequest()) {
                const auto request = gatherer.takeRequest();
                got << request.bytes;
                gatherer.finish(request.id);
            }
            QTest::qWait(25);
        }
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(got, expected);
        QCOMPARE(longer.end(10000), Peer::End::Closed);
    }

    // Nothing is kept for connections that are over: served ones, and a prober that left
    // before its answer.
    void finishedConnectionsAreForgotten()
    {
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        QSignalSpy sent(&gatherer, &RequestGatherer::SendComplete);
        auto message = connectTo(gatherer);
        auto prober = connectTo(gatherer);
        auto leaver = connectTo(gatherer);
        QVERIFY(message && prober && leaver);
        send(*message, "text");
        message->disconnectFromHost();
        send(*prober, "searchNet");
        send(*leaver, "searchNet");
        const QList<QByteArray> got = collectUntil(gatherer, "text");
        QCOMPARE(got.size(), 3);
        QCOMPARE(gatherer.connectionCount(), 3);
        // takeRequest order follows completion; serve each by what it holds.
        // (collectUntil took them all; ids are 1, 2, 3 in accepting order.)
        gatherer.finish(1);
        QVERIFY(gatherer.SendData(2, "answer"));
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 10000);
        gatherer.finish(2);
        // It leaves for good by a reset: a prober that only ended its side may still read its
        // answer (see probeGetsItsAnswerThenAnOrderlyClose).
        const linger reset{1, 0};
        ::setsockopt(int(leaver->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        leaver->abort();
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.connectionCount(), 0, 10000);
        QVERIFY(!gatherer.SendData(3, "too late"));
        gatherer.finish(3); // nothing left to do
        QCOMPARE(gatherer.connectionCount(), 0);
    }

    void secondListenerOnThePortFails()
    {
        RequestGatherer first(0, limits());
        QVERIFY(first.Listen());
        RequestGatherer second(first.LocalPort(), limits());
        QVERIFY(!second.Listen());
        QCOMPARE(second.errorNumber(), 10048);
        QVERIFY(!second.errorText().isEmpty());
        first.Close();
        QVERIFY(!first.isListening());
        QVERIFY(second.Listen());
    }

    void closeDropsEverything()
    {
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        const quint16 port = gatherer.LocalPort();
        auto a = connectTo(gatherer);
        QVERIFY(a);
        send(*a, "searchNet");
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        auto b = connectTo(gatherer);
        QVERIFY(b);
        QTRY_COMPARE_WITH_TIMEOUT(gatherer.gatheringCount(), 1, 10000);
        gatherer.Close();
        QVERIFY(!gatherer.hasRequest());
        QCOMPARE(gatherer.gatheringCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(a->state(), QAbstractSocket::UnconnectedState, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(b->state(), QAbstractSocket::UnconnectedState, 10000);
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!late.waitForConnected(3000));
    }

    // A served connection whose answer was still going out when the gatherer closed is
    // forgotten with the rest: the count starts from nothing when it listens again.
    void closeForgetsAnswersGoingOut()
    {
        RequestGatherer gatherer(0, limits());
        QVERIFY(gatherer.Listen());
        auto client = connectTo(gatherer);
        QVERIFY(client);
        client->setReadBufferSize(1); // takes next to nothing of the answer
        send(*client, "searchNet");
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        const auto request = gatherer.takeRequest();
        // Far more than the connection holds on its way: the answer is still going out.
        QVERIFY(gatherer.SendData(request.id, QByteArray(64 * 1024 * 1024, 'a')));
        gatherer.finish(request.id);
        QCOMPARE(gatherer.connectionCount(), 0);
        gatherer.Close();
        QCOMPARE(gatherer.connectionCount(), 0);
        QVERIFY(gatherer.Listen());
        auto next = connectTo(gatherer);
        QVERIFY(next);
        send(*next, "searchNet");
        QTRY_VERIFY_WITH_TIMEOUT(gatherer.hasRequest(), 10000);
        QCOMPARE(gatherer.connectionCount(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_requestGatherer)
#include "tst_requestGatherer.moc"
