// The real program while one computer holds 5,000 connections to it open without a word: they
// are held (not refused), and another computer's probe is answered and its messages are stored
// at once. A silent connection that held up the others would hold them for the listener's idle
// limit of 10 s; the limits below sit far under that and far over a healthy run on a busy
// machine.
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/sampleMessage.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::tcpExchange;

namespace
{
constexpr int idleCount = 5000;
constexpr qint64 probeLimitMs = 2000;
constexpr qint64 storeLimitMs = 3000;
const QHostAddress loopback(QHostAddress::LocalHost);

// Connections of this process, closed on every way out of the test.
struct Sockets : std::vector<int> {
    ~Sockets()
    {
        for (int fd : *this)
            ::close(fd);
    }
};
} // namespace

class sys_idleConnections : public QObject
{
    Q_OBJECT
    std::unique_ptr<NetnsPair> net;

private slots:
    void initTestCase()
    {
        // This process holds the 5,000 connections itself.
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        if (limit.rlim_cur < rlim_t(idleCount + 256)) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, idleCount + 1024);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        }
        if (limit.rlim_cur < rlim_t(idleCount + 256))
            QSKIP("this process may not open enough descriptors");
        net = std::make_unique<NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
    }
    void cleanupTestCase() { net.reset(); }

    void othersAreServedMeanwhile()
    {
        QTemporaryDir dir;
        QVERIFY(testSupport::YourDataLines().set(1, "Ann").set(2, "127.0.0.1").writeTo(dir.path()));
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));

        // One computer opens 5,000 connections and says nothing.
        Sockets idle;
        idle.reserve(idleCount);
        QElapsedTimer opening;
        opening.start();
        testSupport::runInNamespace(net->there(), [&] {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(9001);
            to.sin_addr.s_addr = htonl(net->hereAddress().toIPv4Address());
            for (int i = 0; i < idleCount; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0)
                    break;
                idle.push_back(fd);
                if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
                    break;
            }
        });
        QCOMPARE(int(idle.size()), idleCount);
        qInfo("5,000 connections opened in %lld ms", opening.elapsed());

        // Another computer (here: this computer's own address) is heard at once, many times.
        qint64 longest = 0;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto probe = tcpExchange(net->here(), loopback, 9001, "searchNet", false, 10000);
            QCOMPARE(probe.answer, QByteArray("Ann <127.0.0.1>"));
            longest = qMax(longest, timer.elapsed());
        }
        qInfo("longest probe: %lld ms", longest);
        QVERIFY2(longest < probeLimitMs, qPrintable(QString::number(longest)));
        for (int i = 0; i < 3; ++i) {
            QStringList fields = testSupport::sampleFields();
            fields[4] = QStringLiteral("meanwhile %1").arg(i);
            QElapsedTimer timer;
            timer.start();
            const auto sent =
                tcpExchange(net->here(), loopback, 9001, legacy::toCp1252(fields.join("`~`")), true);
            QVERIFY(sent.connected && sent.closedByPeer); // closed once stored
            QVERIFY2(timer.elapsed() < storeLimitMs, qPrintable(QString::number(timer.elapsed())));
        }
        QCOMPARE(QDir(dir.filePath("OldMessages")).entryList({"*.unr"}, QDir::Files).size(), 3);

        // The silent connections were held, not closed: none has been answered or cut off.
        std::vector<pollfd> polls;
        for (int fd : idle)
            polls.push_back(pollfd{fd, POLLIN, 0});
        QCOMPARE(::poll(polls.data(), polls.size(), 0), 0);
        QVERIFY(program.isRunning());
    }
};

QTEST_MAIN(sys_idleConnections)
#include "sys_idleConnections.moc"
