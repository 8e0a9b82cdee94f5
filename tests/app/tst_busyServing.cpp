// Serving while the windows or the disk are busy: probes are answered, and the windows keep
// answering, while many large messages get their windows and while every sync of the disk takes
// a long time; no message is lost, and none is closed in order or announced before it is on the
// disk. The limits guard against the listener waiting for windows or the windows for the disk,
// which costs seconds here; tight figures are the benchmark's.
#include "app/frmServer.h"
#include "common/netns.h"
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "messages/frmServerWindow.h"
#include "platform/Form.h"
#include "platform/legacyText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using testSupport::ServerHarness;
using testSupport::tcpExchange;

namespace
{
// Under the sanitizers every step of the program takes a few times as long: the limits and the
// slow disk's syncs grow with it, the faults still cost several times the limits.
#if defined(__SANITIZE_ADDRESS__)
constexpr int slower = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int slower = 3;
#else
constexpr int slower = 1;
#endif
#else
constexpr int slower = 1;
#endif

const QString S = QStringLiteral("`~`");
const QHostAddress loopback(QHostAddress::LocalHost);

QStringList fieldsFrom(int sender, const QString &text)
{
    return {"Bob",      QStringLiteral("127.0.0.%1").arg(sender),
            "0",        "0",
            "Budget",   "Carl",
            "Acme",     "A-17",
            "555-1234", "12",
            "555-9999", "1",
            "0",        "0",
            "0",        "0",
            "0",        "1",
            text};
}

QByteArray request(int sender, const QString &text)
{
    return legacy::toCp1252(fieldsFrom(sender, text).join(S));
}

QList<frmServerWindow *> shownMessageWindows()
{
    QList<frmServerWindow *> out;
    for (Form *form : Form::forms()) {
        if (auto *window = qobject_cast<frmServerWindow *>(form); window && window->isVisible())
            out << window;
    }
    return out;
}

QStringList unreadFiles(const QString &dir)
{
    return QDir(QDir(dir).filePath("OldMessages")).entryList({"*.unr"}, QDir::Files);
}

// Probes on a thread of its own every 20 ms until told to stop; the longest answer, -1 when one
// went unanswered.
class Prober
{
public:
    Prober(quint16 port, QByteArray answer) : m_port(port), m_answer(std::move(answer))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                QElapsedTimer took;
                took.start();
                const auto probe = tcpExchange(QString(), loopback, m_port, "searchNet", false, 30000);
                const qint64 ms = took.elapsed();
                if (probe.answer != m_answer)
                    m_unanswered = true;
                m_longest = std::max<qint64>(m_longest, ms);
                ++m_count;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Prober() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 longest() const { return m_unanswered ? -1 : qint64(m_longest); }
    int count() const { return m_count; }

private:
    quint16 m_port;
    QByteArray m_answer;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_unanswered{false};
    std::atomic<qint64> m_longest{0};
    std::atomic_int m_count{0};
    std::thread m_thread;
};

// A disk whose every sync takes syncMs; what the received folder holds when its sync is asked
// for is on the disk under its names once that sync returns.
struct SlowDisk {
    static inline std::atomic<int> syncMs{700};
    static inline std::mutex mutex;
    static inline QString folder;
    static inline QSet<QString> durable;
    static inline std::atomic<int> syncs{0};

    static bool isDurable(const QString &name)
    {
        const std::lock_guard lock(mutex);
        return durable.contains(name);
    }
    static int sync(int fd, legacy::SyncKind kind)
    {
        QStringList names;
        const bool received = kind == legacy::SyncKind::Folder &&
                              QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget() ==
                                  QFileInfo(folder).canonicalFilePath();
        if (received)
            names = QDir(folder).entryList({"*.unr", "*.mes"}, QDir::Files);
        ++syncs;
        std::this_thread::sleep_for(std::chrono::milliseconds(syncMs.load()));
        const int result = kind == legacy::SyncKind::Data ? ::fdatasync(fd) : ::fsync(fd);
        if (result != 0)
            return errno;
        const std::lock_guard lock(mutex);
        for (const QString &name : std::as_const(names))
            durable.insert(name);
        return 0;
    }
};

// Whether the message of this sender is on the disk under its name.
bool senderDurable(int sender)
{
    const QString part = QStringLiteral("-127.0.0.%1.unr").arg(sender);
    const std::lock_guard lock(SlowDisk::mutex);
    for (const QString &name : std::as_const(SlowDisk::durable)) {
        if (name.endsWith(part))
            return true;
    }
    return false;
}

// Notes the messages announced as windows before their files were on the disk.
class AnnouncedTooEarly : public QObject
{
public:
    QStringList early;
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *window = qobject_cast<frmServerWindow *>(watched)) {
                ++shown;
                const QString name = QFileInfo(window->outfile).fileName();
                if (!SlowDisk::isDurable(name))
                    early << name;
            }
        }
        return false;
    }
};

} // namespace

class tst_busyServing : public QObject
{
    Q_OBJECT
private slots:
    // 64 messages of a line of 1,000,000 characters arrive together in the "popUp" style: each
    // gets its window, while probes are answered at once.
    void probeAnsweredWhileWindowsAreMade()
    {
        constexpr int senders = 64;
        // A probe may wait while the windows take what was handed over (the listener's bound of
        // messages held in memory): up to 2.2 s seen on a busy machine, 3 to 7 s under the
        // sanitizers, where a window of a 1,000,000-character line takes far longer to make. The
        // limit only guards against the probe waiting for the windows (30 s when it did).
        constexpr qint64 probeLimitMs = slower == 1 ? 10000 : 20000;
        ServerHarness harness;
        harness.writeSettings("Ann", "10.0.0.1", "popUp");
        frmServer *server = harness.start();
        QVERIFY(server);
        const quint16 port = harness.port();
        QVERIFY(port != 0);
        const QString text(1000000, u'x');

        std::atomic_int delivered{0};
        std::vector<std::thread> threads;
        for (int k = 0; k < senders; ++k) {
            threads.emplace_back([&, k] {
                if (tcpExchange(QString(), loopback, port, request(k + 1, text), true, 120000).closedByPeer)
                    ++delivered;
            });
        }
        QTest::qWait(100);
        auto prober = std::make_unique<Prober>(port, "Ann <10.0.0.1>");
        const bool allShown = QTest::qWaitFor(
            [&] { return delivered == senders && shownMessageWindows().size() == senders; }, 120000);
        QTest::qWait(200);
        prober->stop();
        for (std::thread &t : threads)
            t.join();
        qInfo("longest probe while 64 windows of 1,000,000 characters were made: %lld ms (%d probes)",
              prober->longest(), prober->count());
        QVERIFY(allShown);
        QCOMPARE(int(delivered), senders);
        QCOMPARE(unreadFiles(harness.dir()).size(), senders);
        QVERIFY2(prober->longest() >= 0 && prober->longest() < probeLimitMs,
                 qPrintable(QString::number(prober->longest())));
    }

    // Every sync of the disk takes 0.7 s and eight senders come a quarter-second apart: probes are
    // answered and the windows' event loop runs meanwhile, never waiting for a sync; each message is
    // on the disk under its name before its sender sees the orderly close and before its window is
    // shown.
    void slowDiskHoldsUpNeitherProbesNorWindows()
    {
        constexpr int senders = 8;
        constexpr int syncMs = 700 * slower;
        // Neither a probe nor the windows wait as long as one sync.
        constexpr qint64 limitMs = syncMs;
        ServerHarness harness;
        harness.writeSettings("Ann", "10.0.0.1", "popUp");
        frmServer *server = harness.start();
        QVERIFY(server);
        const quint16 port = harness.port();
        const QString received = QDir(harness.dir()).filePath("OldMessages");

        SlowDisk::syncMs = syncMs;
        SlowDisk::durable.clear();
        SlowDisk::folder = received;
        legacy::setSyncFunction(&SlowDisk::sync);
        const auto realSyncs = qScopeGuard([] { legacy::setSyncFunction(nullptr); });
        AnnouncedTooEarly announced;
        qApp->installEventFilter(&announced);
        const auto noFilter = qScopeGuard([&] { qApp->removeEventFilter(&announced); });

        testSupport::Ticker ticker;
        auto prober = std::make_unique<Prober>(port, "Ann <10.0.0.1>");
        std::atomic_int delivered{0};
        std::mutex closedMutex;
        QStringList closedEarly;
        std::vector<std::thread> threads;
        for (int k = 0; k < senders; ++k) {
            threads.emplace_back([&, k] {
                std::this_thread::sleep_for(std::chrono::milliseconds(250 * k));
                const auto sent =
                    tcpExchange(QString(), loopback, port, request(k + 1, "Hello"), true, 60000);
                if (!sent.closedByPeer)
                    return;
                ++delivered;
                // Its file is on the disk under its name now.
                if (!senderDurable(k + 1)) {
                    const std::lock_guard lock(closedMutex);
                    closedEarly << QString::number(k + 1);
                }
            });
        }
        const bool allShown = QTest::qWaitFor(
            [&] { return delivered == senders && shownMessageWindows().size() == senders; }, 60000);
        const qint64 longestGap = ticker.longestGap();
        prober->stop();
        for (std::thread &t : threads)
            t.join();
        qInfo("with syncs of %d ms: longest probe %lld ms (%d probes), longest pause of the windows %lld ms",
              syncMs, prober->longest(), prober->count(), longestGap);
        QVERIFY(allShown);
        QCOMPARE(int(delivered), senders);
        QCOMPARE(unreadFiles(harness.dir()).size(), senders);
        QVERIFY2(closedEarly.isEmpty(), qPrintable(closedEarly.join(' ')));
        QCOMPARE(announced.shown, senders);
        QVERIFY2(announced.early.isEmpty(), qPrintable(announced.early.join(' ')));
        QVERIFY2(prober->longest() >= 0 && prober->longest() < limitMs,
                 qPrintable(QString::number(prober->longest())));
        QVERIFY2(longestGap < limitMs, qPrintable(QString::number(longestGap)));
    }

    // A close request from this computer comes while a message is being stored and after four more
    // have arrived: all five are stored and their senders see the orderly close before the program
    // ends.
    void closeRequestAfterTheMessagesBeforeIt()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "10.0.0.1", "popUp");
        const QString mark = QDir(harness.dir()).filePath("updated");
        testSupport::writeAll(QDir(harness.dir()).filePath("update.exe"),
                              QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(mark).toUtf8());
        QFile(QDir(harness.dir()).filePath("update.exe"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QPointer<frmServer> server = harness.start();
        QVERIFY(server);
        const quint16 port = harness.port();

        SlowDisk::syncMs = 300;
        SlowDisk::syncs = 0;
        SlowDisk::durable.clear();
        SlowDisk::folder = QDir(harness.dir()).filePath("OldMessages");
        legacy::setSyncFunction(&SlowDisk::sync);
        const auto realSyncs = qScopeGuard([] { legacy::setSyncFunction(nullptr); });

        constexpr int senders = 5;
        std::atomic_int orderly{0};
        std::atomic_int reset{0};
        std::atomic_int closedEarly{0};
        std::vector<std::thread> threads;
        const auto send = [&](int sender) {
            threads.emplace_back([&, sender] {
                const auto sent =
                    tcpExchange(QString(), loopback, port, request(sender, "Hello"), true, 30000);
                if (sent.closedByPeer && !sent.reset) {
                    ++orderly;
                    if (!senderDurable(sender))
                        ++closedEarly;
                } else {
                    ++reset;
                }
            });
        };
        send(1);
        // The first message is being stored; four more come meanwhile, then the close request.
        QVERIFY(QTest::qWaitFor([] { return SlowDisk::syncs > 0; }, 10000));
        for (int k = 2; k <= senders; ++k)
            send(k);
        QTest::qWait(150);
        threads.emplace_back([&] { tcpExchange(QString(), loopback, port, "closeDorvane", false, 10000); });
        const bool ended = QTest::qWaitFor([&] { return !server || server->isUnloading(); }, 20000);
        for (std::thread &t : threads)
            t.join();
        QVERIFY(ended);
        QCOMPARE(int(reset), 0);
        QCOMPARE(int(orderly), senders);
        QCOMPARE(int(closedEarly), 0);
        QCOMPARE(unreadFiles(harness.dir()).size(), senders);
        QTRY_VERIFY(QFile::exists(mark));
    }
};

QTEST_MAIN(tst_busyServing)
#include "tst_busyServing.moc"
