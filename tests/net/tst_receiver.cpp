// The receiver on its own thread, with real TCP on loopback and real files: a sender sees the
// orderly close only for a message that is on the disk under its name, a message that could not
// be stored is reset and handed over with its failure, messages are handed over in the order
// stored, and stopping finishes the group being stored and resets the rest.
#include "common/netns.h"
#include "common/testSupport.h"
#include "common/waitingSender.h"
#include "net/receiver.h"
#include "platform/ProgramContext.h"
#include "platform/legacyText.h"

#include <QDir>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using testSupport::tcpExchange;

namespace
{
const QHostAddress loopback(QHostAddress::LocalHost);

QByteArray request(int sender)
{
    return legacy::toCp1252(QStringList{"Bob", QStringLiteral("127.0.0.%1").arg(sender), "0", "0", "Budget",
                                        "", "", "", "", "", "", "0", "0", "0", "0", "0", "0", "0", "Hello"}
                                .join(QStringLiteral("`~`")));
}

QStringList stored(const QString &dir)
{
    return QDir(QDir(dir).filePath("OldMessages")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The syncs of the program's files, held while the gate is shut (the first sync that comes then
// waits until it opens), and counted: the data syncs between two folder syncs are the files of one
// store group, since the groups are stored one after the other and each ends in the one sync of
// its folder.
struct SyncGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool shut = false;
    int waiting = 0;
    int dataSyncs = 0;
    QList<int> groups; // the files of each group stored, in order

    static SyncGate &the()
    {
        static SyncGate gate;
        return gate;
    }
    static int sync(int, legacy::SyncKind kind)
    {
        SyncGate &g = the();
        std::unique_lock lock(g.mutex);
        ++g.waiting;
        g.opened.wait(lock, [&] { return !g.shut; });
        --g.waiting;
        if (kind == legacy::SyncKind::Data) {
            ++g.dataSyncs;
        } else {
            g.groups << g.dataSyncs;
            g.dataSyncs = 0;
        }
        return 0;
    }
    void reset(bool shutNow)
    {
        const std::lock_guard lock(mutex);
        shut = shutNow;
        dataSyncs = 0;
        groups.clear();
    }
    void open()
    {
        {
            const std::lock_guard lock(mutex);
            shut = false;
        }
        opened.notify_all();
    }
    int waiters()
    {
        const std::lock_guard lock(mutex);
        return waiting;
    }
    QList<int> storedGroups()
    {
        const std::lock_guard lock(mutex);
        return groups;
    }
};
} // namespace

class tst_receiver : public QObject
{
    Q_OBJECT
    std::unique_ptr<ProgramContext> context;
    QTemporaryDir dir;

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        QDir(dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(QDir(dir.path()).filePath("OldMessages")));
        ProgramOptions options;
        options.mainDir = dir.path();
        context = std::make_unique<ProgramContext>(options);
    }
    void cleanup()
    {
        legacy::setSyncFunction(nullptr);
        context.reset();
    }

    // Whether the disk takes the message decides between the orderly close (and its file) and a
    // reset (and no file); either way the message is handed over, in the order the senders came.
    void closeOnlyWhenStored_data()
    {
        QTest::addColumn<int>("failing"); // -1: none, else the kind of sync that fails
        QTest::newRow("stored") << -1;
        QTest::newRow("data sync fails") << int(legacy::SyncKind::Data);
        QTest::newRow("folder sync fails") << int(legacy::SyncKind::Folder);
    }
    void closeOnlyWhenStored()
    {
        QFETCH(int, failing);
        std::unique_ptr<testSupport::FailingSyncs> failingSyncs;
        if (failing >= 0)
            failingSyncs = std::make_unique<testSupport::FailingSyncs>(legacy::SyncKind(failing));
        Receiver receiver(dir.path(), 0, GathererLimits(), {});
        QSignalSpy handed(&receiver, &Receiver::messageReceived);
        QVERIFY(receiver.Listen());
        constexpr int senders = 3;
        for (int k = 1; k <= senders; ++k) {
            const auto sent = tcpExchange(QString(), loopback, receiver.LocalPort(), request(k), true);
            QCOMPARE(sent.closedByPeer && !sent.reset, failing < 0);
            QCOMPARE(sent.reset, failing >= 0);
        }
        QTRY_COMPARE(handed.size(), senders);
        for (int k = 0; k < senders; ++k) {
            const auto message = handed.at(k).at(0).value<ReceivedMessage>();
            QCOMPARE(message.message.fromAddress, QStringLiteral("127.0.0.%1").arg(k + 1));
            QCOMPARE(message.stored(), failing < 0);
            QCOMPARE(message.error.isEmpty(), failing < 0);
            if (failing < 0)
                QVERIFY(message.outfile.endsWith(QStringLiteral("-127.0.0.%1.unr").arg(k + 1)));
        }
        QCOMPARE(stored(dir.path()).size(), failing < 0 ? senders : 0);
    }

    // A close request from this computer is handed over after every message that came before it,
    // whether the last of those is still gathering or already being stored (behind a group stored
    // and not yet handed over) when it comes; a probe after it is still served.
    void closeRequestComesAfterTheMessagesBeforeIt_data()
    {
        QTest::addColumn<int>("syncsBefore"); // the syncs begun when the close request is sent
        QTest::newRow("the message before it gathering") << 1;
        // The first group's data and folder syncs, then the second group's data sync.
        QTest::newRow("the message before it being stored") << 3;
    }
    void closeRequestComesAfterTheMessagesBeforeIt()
    {
        QFETCH(int, syncsBefore);
        const testSupport::SlowSyncs slow(400);
        Receiver receiver(dir.path(), 0, GathererLimits(), {});
        QStringList seen;
        connect(&receiver, &Receiver::messageReceived, this,
                [&](const ReceivedMessage &m) { seen << m.message.fromAddress; });
        connect(&receiver, &Receiver::closeRequested, this, [&] { seen << QStringLiteral("close"); });
        QVERIFY(receiver.Listen());
        const quint16 port = receiver.LocalPort();
        std::vector<std::thread> threads;
        std::atomic_int orderly{0};
        const auto send = [&](int sender) {
            threads.emplace_back([&, sender] {
                if (tcpExchange(QString(), loopback, port, request(sender), true, 20000).closedByPeer)
                    ++orderly;
            });
        };
        send(1);
        QVERIFY(QTest::qWaitFor([&] { return slow.begun() > 0; }, 10000));
        send(2); // gathers while the first is being stored
        QTest::qWait(100);
        QVERIFY(QTest::qWaitFor([&] { return slow.begun() >= syncsBefore; }, 10000));
        const auto close = tcpExchange(QString(), loopback, port, "closeDorvane", true, 20000);
        QVERIFY(close.closedByPeer);
        const auto probe = tcpExchange(QString(), loopback, port, "searchNet", false, 20000);
        QVERIFY(probe.closedByPeer);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, 20000);
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(int(orderly), 2);
        QCOMPARE(seen, QStringList({"127.0.0.1", "127.0.0.2", "close"}));
        QCOMPARE(stored(dir.path()).size(), 2);
    }

    // While a group is being stored, the messages that come meanwhile gather for the next one: a
    // group takes at most its limit of them, and the rest wait for the group after it. Every
    // message is stored once, and each sender sees the orderly close.
    void groupTakesNoMoreThanItsLimit()
    {
        SyncGate &gate = SyncGate::the();
        gate.reset(true);
        legacy::setSyncFunction(&SyncGate::sync);
        auto openGate = qScopeGuard([&] { gate.open(); });
        Receiver receiver(dir.path(), 0, GathererLimits(), {});
        QSignalSpy handed(&receiver, &Receiver::messageReceived);
        QVERIFY(receiver.Listen());
        // The messages one group stores at most.
        constexpr int groupOf = 64;
        const int behind = groupOf + 1;
        std::vector<std::unique_ptr<testSupport::WaitingSender>> senders;
        senders.push_back(std::make_unique<testSupport::WaitingSender>(receiver.LocalPort(), request(1)));
        // The first message alone is being stored (held at its sync) while the others come.
        QVERIFY(QTest::qWaitFor([&] { return gate.waiters() > 0; }, 10000));
        for (int k = 2; k <= 1 + behind; ++k)
            senders.push_back(std::make_unique<testSupport::WaitingSender>(receiver.LocalPort(), request(k)));
        // Time for the receiver's thread to take them all in (it has nothing else to do).
        QTest::qWait(1500);
        openGate.dismiss();
        gate.open();
        for (const auto &sender : senders)
            QTRY_COMPARE_WITH_TIMEOUT(sender->end(), QStringLiteral("closed"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 1 + behind, 20000);
        const QList<int> groups = gate.storedGroups();
        QCOMPARE(groups.value(0), 1);
        int all = 0;
        for (int files : groups) {
            QVERIFY2(files <= groupOf, qPrintable(QString::number(files)));
            all += files;
        }
        QCOMPARE(all, 1 + behind);
        QSet<QString> from;
        for (const QList<QVariant> &signal : std::as_const(handed)) {
            const auto message = signal.at(0).value<ReceivedMessage>();
            QVERIFY(message.stored());
            from << message.message.fromAddress;
        }
        QCOMPARE(from.size(), 1 + behind);
        QCOMPARE(stored(dir.path()).size(), 1 + behind);
    }

    // Messages wait to be stored while the windows hold more than the bound of messages handed
    // over, and only then: at exactly the bound they are stored at once, and one over it they wait
    // (the sender sees no end, nothing is on the disk) until the windows have taken enough to come
    // back to it.
    void handOverBoundHoldsAtItsSize_data()
    {
        QTest::addColumn<qint64>("held");  // the windows' holding when the message comes
        QTest::addColumn<qint64>("taken"); // what the windows then take, when it waits
        QTest::newRow("exactly the bound") << Receiver::handOverLimit << qint64(0);
        QTest::newRow("one over, back to exactly the bound") << Receiver::handOverLimit + 1 << qint64(1);
        QTest::newRow("far over, back below the bound")
            << 2 * Receiver::handOverLimit << Receiver::handOverLimit + 1;
    }
    void handOverBoundHoldsAtItsSize()
    {
        QFETCH(qint64, held);
        QFETCH(qint64, taken);
        Receiver receiver(dir.path(), 0, GathererLimits(), {});
        QSignalSpy handed(&receiver, &Receiver::messageReceived);
        QVERIFY(receiver.Listen());
        receiver.keepHandedOver(held);
        const testSupport::WaitingSender sender(receiver.LocalPort(), request(1));
        if (held > Receiver::handOverLimit) {
            QTest::qWait(500);
            QCOMPARE(sender.end(), QStringLiteral("open"));
            QVERIFY(stored(dir.path()).isEmpty());
            QCOMPARE(handed.size(), 0);
            // Probes are answered meanwhile.
            const auto probe =
                tcpExchange(QString(), loopback, receiver.LocalPort(), "searchNet", false, 20000);
            QVERIFY(probe.closedByPeer);
            receiver.releaseHandedOver(taken);
        }
        QTRY_COMPARE_WITH_TIMEOUT(sender.end(), QStringLiteral("closed"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 1, 10000);
        QVERIFY(handed.first().at(0).value<ReceivedMessage>().stored());
        QCOMPARE(stored(dir.path()).size(), 1);
        // Once the windows have taken the message, what they hold is what they held before it.
        QTRY_COMPARE(receiver.handedOver(), held - taken);
        receiver.releaseHandedOver(held - taken);
    }

    // Stopping while a group is being stored: that group is finished and its sender sees the
    // orderly close; the messages still gathering are reset and leave nothing behind; nothing is
    // handed over afterwards.
    void stopFinishesTheGroupBeingStored()
    {
        const testSupport::SlowSyncs slow(400);
        auto receiver = std::make_unique<Receiver>(dir.path(), 0, GathererLimits(), Receiver::OwnAddresses{});
        QSignalSpy handed(receiver.get(), &Receiver::messageReceived);
        QVERIFY(receiver->Listen());
        const quint16 port = receiver->LocalPort();
        std::atomic_int orderly{0}, reset{0};
        std::vector<std::thread> threads;
        const auto send = [&](int sender) {
            threads.emplace_back([&, sender] {
                const auto sent = tcpExchange(QString(), loopback, port, request(sender), true, 20000);
                if (sent.closedByPeer && !sent.reset)
                    ++orderly;
                else
                    ++reset;
            });
        };
        send(1);
        QVERIFY(QTest::qWaitFor([&] { return slow.begun() > 0; }, 10000));
        send(2);
        send(3);
        QTest::qWait(150); // both gathered while the first is being stored
        receiver->stop();
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(int(orderly), 1);
        QCOMPARE(int(reset), 2);
        const QStringList files = stored(dir.path());
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().endsWith("-127.0.0.1.unr"), qPrintable(files.join(' ')));
        // The stored one waits as an unread file for the next start.
        QCoreApplication::processEvents();
        QCOMPARE(handed.size(), 0);
        QVERIFY(!receiver->isListening());
        QVERIFY(!testSupport::isListening(QString(), loopback, port));
    }
};

QTEST_GUILESS_MAIN(tst_receiver)
#include "tst_receiver.moc"
