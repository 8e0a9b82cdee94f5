// The real program shown a message as long as the listener takes (one line of a million
// characters, a million line feeds, a mebibyte of separators): while such a message arrives, is
// stored and shown, and again while it comes back at the next start, the program keeps serving:
// every probe is answered and a message sent after it is stored. A text laid out whole at once
// holds the program up for more than a minute; the limits below sit far under that and far over
// a healthy run on a busy machine.
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/sampleMessage.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::tcpExchange;
using testSupport::unreadStored;

namespace
{
const QHostAddress loopback(QHostAddress::LocalHost);
const QString S = QStringLiteral("`~`");
constexpr qint64 requestLimit = 1024 * 1024;
constexpr qint64 probeLimitMs = 10000;
constexpr qint64 storeLimitMs = 10000;
constexpr int waitMs = 30000; // how long a probe or a message is waited for
constexpr double memoryLimitMiB = 600;

// A figure of /proc/PID/status (VmRSS:, VmHWM:) in MiB; 0 when it cannot be read.
double residentMiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
} // namespace

class sys_bigMessages : public QObject
{
    Q_OBJECT
    std::unique_ptr<NetnsPair> net;

    // Probes the program every 20 ms while `busy` holds, and once more afterwards; returns the
    // longest time a probe took to be answered (-1 when one went unanswered).
    qint64 longestProbe(const std::function<bool()> &busy)
    {
        qint64 longest = 0;
        bool more = true;
        while (more) {
            more = busy();
            QElapsedTimer timer;
            timer.start();
            const auto probe = tcpExchange(net->here(), loopback, 9001, "searchNet", false, waitMs);
            if (probe.answer != "Ann <127.0.0.1>")
                return -1;
            longest = qMax(longest, timer.elapsed());
            QTest::qWait(20);
        }
        return longest;
    }

    // Sends a short message and returns how long it took until its file stood in OldMessages/.
    qint64 followingMessageStored(const QString &dir, int number)
    {
        const int before = int(unreadStored(dir).size());
        QStringList fields = testSupport::sampleFields();
        fields[1] = QStringLiteral("127.0.0.%1").arg(number);
        QElapsedTimer timer;
        timer.start();
        std::thread sender([&] {
            tcpExchange(net->here(), loopback, 9001, legacy::toCp1252(fields.join(S)), true, waitMs);
        });
        while (unreadStored(dir).size() <= before && timer.elapsed() < waitMs)
            QTest::qWait(5);
        const qint64 took = timer.elapsed();
        sender.join();
        return unreadStored(dir).size() > before ? took : -1;
    }

private slots:
    void initTestCase()
    {
        net = std::make_unique<NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
    }
    void cleanupTestCase() { net.reset(); }

    void keepsServing_data()
    {
        QTest::addColumn<QString>("text");
        const QString head = testSupport::sampleFields().mid(0, 18).join(S) + S;
        QTest::newRow("one line of 1,000,000 characters") << QString(1000000, u'x');
        QTest::newRow("1,000,000 line feeds") << QString(1000000, u'\n');
        QTest::newRow("a mebibyte of separators")
            << S.repeated((requestLimit - legacy::toCp1252(head).size()) / 3);
    }
    void keepsServing()
    {
        QFETCH(QString, text);
        QStringList fields = testSupport::sampleFields();
        fields[18] = text;
        const QByteArray request = legacy::toCp1252(fields.join(S));
        QVERIFY(request.size() <= requestLimit);

        QTemporaryDir dir;
        QVERIFY(testSupport::YourDataLines().set(1, "Ann").set(2, "127.0.0.1").writeTo(dir.path()));
        {
            ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            // A short message first: what the first message window of a run costs once (and
            // costs as much for a short text) is not counted against the long one.
            QVERIFY(followingMessageStored(dir.path(), 4) >= 0);
            std::atomic_bool delivered{false};
            std::thread sender([&] {
                delivered = tcpExchange(net->here(), loopback, 9001, request, true, 60000).closedByPeer;
            });
            // While it arrives, is stored and shown, and for a second after.
            QElapsedTimer after;
            const qint64 longest = longestProbe([&] {
                if (!delivered)
                    return true;
                if (!after.isValid())
                    after.start();
                return after.elapsed() < 1000;
            });
            sender.join();
            QVERIFY(delivered);
            qInfo("longest probe while the message came and was shown: %lld ms", longest);
            QVERIFY2(longest >= 0 && longest < probeLimitMs, qPrintable(QString::number(longest)));
            const qint64 storedIn = followingMessageStored(dir.path(), 2);
            qInfo("the following message was stored in %lld ms", storedIn);
            QVERIFY2(storedIn >= 0 && storedIn < storeLimitMs, qPrintable(QString::number(storedIn)));
            QVERIFY(program.isRunning());
            program.stop();
        }
        // The message is stored whole and exactly as it came, and is unread.
        const QStringList files = unreadStored(dir.path());
        QCOMPARE(files.size(), 3);
        const QString big =
            QDir(dir.path()).filePath("OldMessages/" + files.filter("-127.0.0.1.unr").value(0));
        const QByteArray bytes = testSupport::readAll(big);
        QVERIFY(bytes.endsWith("\r\n" + legacy::toCp1252(text) + "\r\n"));

        // At the next start it comes back in its window; start-up is quick and the program serves.
        ProgramRunner program(dir.path(), net->here());
        QElapsedTimer startUp;
        startUp.start();
        QVERIFY2(program.start(), qPrintable(program.output()));
        qInfo("start-up with the message took %lld ms", startUp.elapsed());
        QElapsedTimer window;
        window.start();
        const qint64 longest = longestProbe([&] { return window.elapsed() < 1000; });
        qInfo("longest probe after the start: %lld ms", longest);
        QVERIFY2(longest >= 0 && longest < probeLimitMs, qPrintable(QString::number(longest)));
        const qint64 storedIn = followingMessageStored(dir.path(), 3);
        QVERIFY2(storedIn >= 0 && storedIn < storeLimitMs, qPrintable(QString::number(storedIn)));
        QVERIFY(program.isRunning());
    }

    // A stream of the largest messages the listener takes, one after another, in the "popUp"
    // style and in the "countBox" style (where each message waits for its window): the windows'
    // text keeps to its budget, so the program's memory stays bounded (without it every message
    // kept its text: some 900 MiB for each of these streams), and every message is stored, those
    // past the budget as read without a window.
    void streamKeepsMemoryBounded_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("one line of 1,000,000 characters") << "popUp" << QString(1000000, u'x') << 400;
        QTest::newRow("1,000,000 line feeds") << "popUp" << QString(1000000, u'\n') << 150;
        // The messages wait for their windows, counted.
        QTest::newRow("counted, one line of 1,000,000 characters")
            << "countBox" << QString(1000000, u'x') << 400;
    }
    void streamKeepsMemoryBounded()
    {
        QFETCH(QString, style);
        QFETCH(QString, text);
        QFETCH(int, count);
        QStringList fields = testSupport::sampleFields();
        fields[18] = text;
        const QByteArray request = legacy::toCp1252(fields.join(S));
        QVERIFY(request.size() <= requestLimit);

        QTemporaryDir dir;
        QVERIFY(
            testSupport::YourDataLines().set(1, "Ann").set(2, "127.0.0.1").set(5, style).writeTo(dir.path()));
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        std::atomic_int delivered{0};
        std::atomic_bool finished{false};
        std::thread sender([&] {
            for (int i = 0; i < count; ++i)
                if (tcpExchange(net->here(), loopback, 9001, request, true, 60000).closedByPeer)
                    ++delivered;
            finished = true;
        });
        // Waiting with the event loop running keeps the program's output flowing.
        QElapsedTimer sending;
        sending.start();
        while (!finished)
            QTest::qWait(50);
        sender.join();
        QCOMPARE(delivered.load(), count);
        QVERIFY(program.isRunning());
        // The windows have laid their texts out and are drawn.
        QTest::qWait(2000);
        const double peak = residentMiB(program.processId(), "VmHWM:");
        const double now = residentMiB(program.processId(), "VmRSS:");
        const QDir received(QDir(dir.path()).filePath(messageFile::receivedFolder));
        const int unread = int(unreadStored(dir.path()).size());
        const int read =
            int(received.entryList({QLatin1Char('*') + messageFile::readExtension}, QDir::Files).size());
        qInfo(
            "%d messages in %lld ms: %d unread (in a window or waiting for one), %d stored read without one; "
            "resident %.0f MiB, peak %.0f MiB",
            count, sending.elapsed(), unread, read, now, peak);
        QVERIFY2(peak > 0 && peak < memoryLimitMiB, qPrintable(QString::number(peak)));
        QVERIFY2(now > 0 && now < memoryLimitMiB, qPrintable(QString::number(now)));
        QCOMPARE(unread + read, count);
        QVERIFY(unread > 0 && read > 0);
        QVERIFY(program.isRunning());
        program.stop();
    }
};

QTEST_MAIN(sys_bigMessages)
#include "sys_bigMessages.moc"
