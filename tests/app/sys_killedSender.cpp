// A sending copy of the program killed (SIGKILL) while a large message is on its way to a real
// recipient copy over a slow link: the recipient never stores a cut message, and once the sender
// starts again the message it still holds queued arrives whole.
//
// Ann's copy runs in the "here" namespace of a pair, with an entry due now for Bob; Bob's copy
// listens in "there" and files every message it stores at once. Ann's end of the link is slowed
// to 1 Mbit/s, so the message (close to the most a recipient takes) is some seven seconds on its
// way; her copy is killed at a random moment within the first two seconds of its connection to
// Bob. Then the link is fast again, her copy starts again and sends what is still queued.
// In the second test her copy is killed after it has ended its side of the connection (every
// byte handed to its system, much of it still waiting for the slow link) and before Bob's copy
// has closed: Bob's copy stores nothing, and the next start delivers the message exactly once.
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/queueSamples.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "platform/socketControl.h"
#include "store/messageFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <random>

using testSupport::crlfLines;
using testSupport::ProgramRunner;

namespace
{

constexpr int rounds = 5;
constexpr int textLines = 8400; // of 106 characters each: close to the 1 MiB a recipient takes

// The lines of the text of one round's message; every line names its round and its number, so a
// text cut anywhere differs from the whole one.
QStringList roundText(int round, int lineCount = textLines)
{
    QStringList lines;
    lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        QString line = QStringLiteral("round %1 line %2 ").arg(round).arg(i, 4, 10, QLatin1Char('0'));
        while (line.size() < 106)
            line += QLatin1Char(char('a' + line.size() % 26));
        lines << line;
    }
    return lines;
}

QString subjectOf(int round)
{
    return QStringLiteral("round %1").arg(round);
}

// An entry due a minute ago for one recipient, that asks for no acknowledgement.
QByteArray dueEntry(const QString &recipient, int round, int lineCount = textLines)
{
    const QString schedule = testSupport::scheduleLineAt(QDateTime::currentDateTime().addSecs(-60));
    QStringList lines = testSupport::queueEntryLines(schedule, "," + recipient, subjectOf(round),
                                                     roundText(round, lineCount));
    lines[4] = QStringLiteral(" 0 ");
    return crlfLines(lines);
}

// The connection of process pid to address:port (remote) that has ended its sending side and
// still waits for the other side to take what it sent (FIN_WAIT1, "04"): the bytes it still holds
// unacknowledged, or -1 when there is none.
qint64 halfClosedUnsent(qint64 pid, const QHostAddress &address, quint16 port)
{
    const QByteArray remote =
        QString::asprintf("%08X:%04X", unsigned(qToBigEndian(address.toIPv4Address())), unsigned(port))
            .toLatin1();
    QFile tcp(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!tcp.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[2] == remote && fields[3] == "04")
            return fields[4].split(':').value(0).toLongLong(nullptr, 16);
    }
    return -1;
}

// The connections of process pid (in its own network namespace) in the given state ("01"
// established, "08" waiting for its own close after the peer's end), as /proc shows them,
// to or from address on the given port of the other side (remote) or of its own (local).
int connectionsOf(qint64 pid, const QHostAddress &address, quint16 port, bool portIsLocal,
                  const QList<QByteArray> &states)
{
    const QByteArray addressHex =
        QString::asprintf("%08X", unsigned(qToBigEndian(address.toIPv4Address()))).toLatin1();
    const QByteArray portHex = QString::asprintf("%04X", unsigned(port)).toLatin1();
    QFile tcp(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!tcp.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() <= 3 || !states.contains(fields[3]))
            continue;
        const QByteArray local = fields[1], remote = fields[2];
        if (portIsLocal ? local.endsWith(":" + portHex) && remote.startsWith(addressHex + ":")
                        : remote == addressHex + ":" + portHex)
            ++count;
    }
    return count;
}

bool runTc(const QStringList &args, QString *error)
{
    QProcess tc;
    tc.setProcessChannelMode(QProcess::MergedChannels);
    tc.start(QStringLiteral("tc"), args);
    const bool ok =
        tc.waitForFinished(10000) && tc.exitStatus() == QProcess::NormalExit && tc.exitCode() == 0;
    if (!ok)
        *error = "tc " + args.join(' ') + ": " + QString::fromLocal8Bit(tc.readAll());
    return ok;
}

// The kill moments: from a new seed each run, named so that KILLED_SENDER_SEED repeats them.
std::mt19937 killMoments()
{
    const quint32 seed = qEnvironmentVariableIsSet("KILLED_SENDER_SEED")
                             ? quint32(qEnvironmentVariableIntValue("KILLED_SENDER_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u (KILLED_SENDER_SEED repeats them)", seed);
    return std::mt19937(seed);
}

} // namespace

class sys_killedSender : public QObject
{
    Q_OBJECT
    std::unique_ptr<testSupport::NetnsPair> net;

    bool slowLink(bool slow, QString *error)
    {
        QStringList args{"-n",  net->here(),     "qdisc", slow ? "replace" : "del",
                         "dev", net->hereLink(), "root"};
        if (slow)
            args << QStringList{"tbf", "rate", "1mbit", "burst", "32kbit", "latency", "400ms"};
        return runTc(args, error);
    }

    // Ann's copy, started again on a fast link, sends what is still queued; then it is killed.
    bool sendWhatIsQueued(const QTemporaryDir &annDir)
    {
        QString error;
        if (!slowLink(false, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        ProgramRunner ann(annDir.path(), net->here());
        if (!ann.start()) {
            qWarning("%s", qPrintable(ann.output()));
            return false;
        }
        const bool sent = QTest::qWaitFor(
            [&] {
                return !testSupport::readAll(annDir.filePath("fMessage.dat"))
                            .contains("`~`NewMessageDate`~`");
            },
            60000);
        if (!sent)
            qWarning("the queued message was never delivered");
        ann.kill();
        return sent;
    }

    // Writes Ann's settings and Bob's, whose copy files every message it stores at once
    // ("folder": as read, without a window), and starts Bob's copy.
    bool startBob(const QTemporaryDir &annDir, const QTemporaryDir &bobDir, ProgramRunner &bob)
    {
        const bool written = testSupport::YourDataLines()
                                 .set(1, "Ann")
                                 .set(2, net->hereAddress().toString())
                                 .writeTo(annDir.path()) &&
                             testSupport::YourDataLines()
                                 .set(1, "Bob")
                                 .set(2, net->thereAddress().toString())
                                 .set(5, "folder")
                                 .writeTo(bobDir.path());
        if (!written || !bob.start()) {
            qWarning("%s", qPrintable(bob.output()));
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        net = std::make_unique<testSupport::NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
        // Each copy finds its computer's address at start (else it warns and waits for the user):
        // both ends of the link are running first.
        const auto running = [](const QString &ns) {
            QString address;
            testSupport::runInNamespace(ns, [&] { address = SocketControl::systemLocalIP(); });
            return !address.isEmpty();
        };
        QTRY_VERIFY(running(net->here()) && running(net->there()));
    }
    void cleanupTestCase() { net.reset(); }

    void killedSenderNeverLeavesACutMessage()
    {
        QTemporaryDir annDir, bobDir;
        ProgramRunner bob(bobDir.path(), net->there());
        QVERIFY(startBob(annDir, bobDir, bob));
        const QString queuePath = annDir.filePath("fMessage.dat");

        std::mt19937 random = killMoments();
        QString error;
        for (int round = 0; round < rounds; ++round) {
            const QByteArray entry = dueEntry(net->thereAddress().toString(), round);
            QVERIFY(testSupport::writeAll(queuePath, entry));
            QVERIFY2(slowLink(true, &error), qPrintable(error));
            {
                // The first tick comes 5 s after the start.
                ProgramRunner ann(annDir.path(), net->here());
                QVERIFY2(ann.start(), qPrintable(ann.output()));
                QElapsedTimer waiting;
                waiting.start();
                while (connectionsOf(ann.processId(), net->thereAddress(), 9001, false, {"01"}) == 0 &&
                       waiting.elapsed() < 60000)
                    QTest::qWait(2);
                QVERIFY2(waiting.elapsed() < 60000, "the delivery never began");
                const int after = 300 + int(random() % 1700);
                QTest::qWait(after);
                ann.kill();
                qInfo("round %d: killed %d ms after the connection was made", round, after);
            }
            // Whatever Bob's copy makes of it (stores it after an orderly end, drops it after a
            // reset), the connection ends; a message is stored before its connection closes.
            QElapsedTimer ending;
            ending.start();
            while (connectionsOf(bob.processId(), net->hereAddress(), 9001, true, {"01", "08"}) > 0 &&
                   ending.elapsed() < 60000)
                QTest::qWait(20);
            QVERIFY2(ending.elapsed() < 60000, "the killed sender's connection never ended");
            QCOMPARE(testSupport::readAll(queuePath), entry);

            // Started again on a fast link, Ann's copy sends the entry still queued.
            QVERIFY(sendWhatIsQueued(annDir));
        }

        // What Bob's copy stored of each round: whole, or cut.
        QVERIFY(bob.isRunning());
        bob.kill();
        const QDir received(bobDir.filePath(messageFile::receivedFolder));
        QList<int> whole(rounds, 0), cut(rounds, 0);
        QStringList cutSeen;
        for (const QString &name : received.entryList(QDir::Files)) {
            const auto stored = messageFile::readMessageFile(received.filePath(name));
            QVERIFY2(stored, qPrintable(name));
            int round = -1;
            for (int r = 0; r < rounds; ++r)
                round = stored->txtSubject == subjectOf(r) ? r : round;
            QVERIFY2(round >= 0, qPrintable(name + ": " + stored->txtSubject));
            if (stored->txtMessage == roundText(round).join(QLatin1Char('\n'))) {
                ++whole[round];
            } else {
                ++cut[round];
                const QStringList lines = stored->txtMessage.split(QLatin1Char('\n'));
                cutSeen << QStringLiteral("round %1: %2 lines, the last \"%3\"")
                               .arg(round)
                               .arg(lines.size())
                               .arg(lines.last().right(30));
            }
        }
        int cutTotal = 0, wholeTotal = 0, arrivedWhole = 0;
        for (int r = 0; r < rounds; ++r) {
            cutTotal += cut[r];
            wholeTotal += whole[r];
            arrivedWhole += whole[r] >= 1;
        }
        qInfo("%d rounds: %d cut messages stored; %d of %d messages whole at least once (%d whole copies)",
              rounds, cutTotal, arrivedWhole, rounds, wholeTotal);
        QVERIFY2(cutSeen.isEmpty(), qPrintable(cutSeen.join(QStringLiteral("; "))));
        for (int r = 0; r < rounds; ++r)
            QVERIFY2(whole[r] >= 1, qPrintable(QStringLiteral("round %1 never arrived whole").arg(r)));
    }

    // Ann's copy has handed the whole message to its system and ended its side of the connection,
    // while much of the message still waits in her computer for the slow link; she is killed
    // then, before Bob's copy has read the end and closed in its turn. What had not left dies with
    // her copy: Bob's copy stores nothing, and once she starts again the message arrives whole,
    // exactly once. Ten kills, each at a random moment of that span.
    void killedAfterItsLastByteDeliversOnce()
    {
        constexpr int kills = 10;
        constexpr int lineCount = 4000; // some 420 KB: most of it still waits at the half-close
        QTemporaryDir annDir, bobDir;
        ProgramRunner bob(bobDir.path(), net->there());
        QVERIFY(startBob(annDir, bobDir, bob));
        const QDir received(bobDir.filePath(messageFile::receivedFolder));
        const QString queuePath = annDir.filePath("fMessage.dat");
        const QByteArray entry = dueEntry(net->thereAddress().toString(), 0, lineCount);
        QVERIFY(testSupport::writeAll(queuePath, entry));

        std::mt19937 random = killMoments();
        QString error;
        QVERIFY2(slowLink(true, &error), qPrintable(error));
        for (int round = 0; round < kills; ++round) {
            ProgramRunner ann(annDir.path(), net->here());
            QVERIFY2(ann.start(), qPrintable(ann.output()));
            // The first tick comes 5 s after the start; the half-close once her system holds the
            // rest of the message.
            QElapsedTimer waiting;
            waiting.start();
            qint64 unsent = -1;
            while ((unsent = halfClosedUnsent(ann.processId(), net->thereAddress(), 9001)) <= 0 &&
                   waiting.elapsed() < 90000)
                QTest::qWait(1);
            QVERIFY2(unsent > 0, "the sender never ended its side with bytes still to send");
            // A moment within the first half of what the rest takes at 1 Mbit/s; earlier when
            // the rest runs short, so that the kill always comes before the last byte has left.
            const qint64 span = qMin<qint64>(1500, unsent * 1000 / 125000 / 2);
            const qint64 moment = span > 0 ? qint64(random() % quint64(span)) : 0;
            QElapsedTimer sinceHalfClose;
            sinceHalfClose.start();
            while (sinceHalfClose.elapsed() < moment &&
                   halfClosedUnsent(ann.processId(), net->thereAddress(), 9001) > 16 * 1024)
                QTest::qWait(1);
            const qint64 last = halfClosedUnsent(ann.processId(), net->thereAddress(), 9001);
            ann.kill();
            QVERIFY2(last > 0,
                     qPrintable(
                         QStringLiteral("round %1: the whole message had left before the kill").arg(round)));
            qInfo("round %d: killed %lld ms after the half-close, %lld bytes not yet sent", round,
                  sinceHalfClose.elapsed(), last);

            // Bob's copy sees the connection end (an orderly end after the rest, with the fault; a
            // reset without it); a message is stored before its connection closes.
            QElapsedTimer ending;
            ending.start();
            while (connectionsOf(bob.processId(), net->hereAddress(), 9001, true, {"01", "08"}) > 0 &&
                   ending.elapsed() < 60000)
                QTest::qWait(20);
            QVERIFY2(ending.elapsed() < 60000, "the killed sender's connection never ended");
            QVERIFY2(
                received.entryList(QDir::Files).isEmpty(),
                qPrintable(QStringLiteral("round %1: Bob's copy stored the message of a sender killed with "
                                          "%2 bytes not yet sent: the next start sends it again")
                               .arg(round)
                               .arg(last)));
            QCOMPARE(testSupport::readAll(queuePath), entry);
        }

        // Started again on a fast link, Ann's copy sends the entry still queued: once, whole.
        QVERIFY(sendWhatIsQueued(annDir));
        const QStringList stored = received.entryList(QDir::Files);
        QCOMPARE(stored.size(), 1);
        const auto message = messageFile::readMessageFile(received.filePath(stored.first()));
        QVERIFY2(message, qPrintable(stored.first()));
        QCOMPARE(message->txtSubject, subjectOf(0));
        QVERIFY(message->txtMessage == roundText(0, lineCount).join(QLatin1Char('\n')));
        QVERIFY(bob.isRunning());
    }
};

QTEST_GUILESS_MAIN(sys_killedSender)
#include "sys_killedSender.moc"
