// A queued message in the running program is never lost while it is being delivered: killed
// (SIGKILL) at random moments of the delivery, the program leaves the message either with its
// recipient or still in fMessage.dat (possibly both, never neither), and it never takes the
// message out of the queue before its Sent copy is written (also when killed the moment it takes
// it out); closed while it waits for a computer that does not answer, it leaves the message
// queued, for the recipients it has not yet served alone.
//
// The program runs in the "here" namespace of a pair; its recipient listens in "there". A
// computer that does not answer: addresses routed to "there", which does not forward them and
// drops every packet without a word.
#include "common/fakePeer.h"
#include "common/heldRecipient.h"
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/queueSamples.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>

using testSupport::connectingTo;
using testSupport::crlfLines;
using testSupport::HeldRecipient;

namespace
{

void writeSettings(const QString &dir, const QString &address, const QString &name = QStringLiteral("Ann"))
{
    QVERIFY(testSupport::writeAll(
        QDir(dir).filePath("yourdata.dat"),
        crlfLines({name, address, "noSound", "noUrgentSound", "popUp", "noPasswordForUser", "16777215", "0",
                   "255", "16777215", "TrashFolder", "NoAdd", "SaveSent", "0", "pictures only"})));
}

// An entry due a minute ago (or at the schedule given), for the recipients joined by ",".
QByteArray dueEntry(const QString &recipients, const QString &schedule = QString())
{
    const QString due = schedule.isEmpty()
                            ? testSupport::scheduleLineAt(QDateTime::currentDateTime().addSecs(-60))
                            : schedule;
    return crlfLines(testSupport::queueEntryLines(due, "," + recipients, "Scheduled", {"Due", "now"}));
}

// The Sent copies (".mes") in the program directory.
QStringList sentCopies(const QString &dir)
{
    return QDir(QDir(dir).filePath("OldMessages/Sent")).entryList({"*.mes"}, QDir::Files, QDir::Name);
}

// An update.exe that ends at once: a close request starts it on the way out.
void writeUpdate(const QString &dir)
{
    QFile update(QDir(dir).filePath("update.exe"));
    QVERIFY(update.open(QIODevice::WriteOnly));
    update.write("#!/bin/sh\nexit 0\n");
    update.close();
    QVERIFY(update.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class sys_queuedDelivery : public QObject
{
    Q_OBJECT
    std::unique_ptr<testSupport::NetnsPair> net;

private slots:
    void initTestCase()
    {
        net = std::make_unique<testSupport::NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
        QVERIFY2(net->run({"-n", net->here(), "route", "add", "10.203.9.0/24", "via",
                           net->thereAddress().toString()}),
                 qPrintable(net->error()));
    }
    void cleanupTestCase() { net.reset(); }

    // Each round: the program starts with an entry that is due; its recipient's listener lets
    // the first connection attempt go unanswered (the next one, a second later, gets through).
    // Once the program is connecting, it is killed at a random moment within the next 1.3 s:
    // while it waits for the recipient, sends, writes the Sent copy or takes the entry out, or
    // after. The recipient then holds the whole message, or fMessage.dat still holds the entry
    // as it was; fMessage.dat is never cut or lost. An entry gone from the queue has its Sent
    // copy (one, whole, naming the recipient), and a Sent copy is there only for a message the
    // recipient has.
    void killedDeliveryLosesNothing()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), net->hereAddress().toString());
        const QString queuePath = dir.filePath("fMessage.dat");
        const QByteArray payload =
            testSupport::queuePayload("Scheduled", {"Due", "now"}, "Ann", net->hereAddress().toString());
        std::mt19937 random(20260904);
        int rounds = 0, delivered = 0, stillQueued = 0, copied = 0;
        QElapsedTimer clock;
        clock.start();
        // A round lasts some 7 s (the first tick comes 5 s after the start); a busy machine gets
        // fewer rounds within the time.
        while (rounds < 12 && clock.elapsed() < 200000) {
            const QByteArray entry = dueEntry(net->thereAddress().toString());
            QVERIFY(testSupport::writeAll(queuePath, entry));
            HeldRecipient recipient;
            QVERIFY(recipient.listen(net->there(), net->thereAddress()));
            const QStringList copiesBefore = sentCopies(dir.path());

            testSupport::ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            QElapsedTimer waiting;
            waiting.start();
            while (!connectingTo(program.processId(), net->thereAddress(), 9001) && waiting.elapsed() < 60000)
                QTest::qWait(2);
            QVERIFY2(waiting.elapsed() < 60000, "the delivery never began");
            recipient.release();
            QTest::qWait(int(random() % 1300));
            program.kill();
            // A copy killed inside a slow disk call ends only once the call is over (on a busy
            // disk, later than the kill waits): the files are looked at once it has gone.
            QVERIFY2(program.waitForEnd(60000), "the killed program did not end");
            ++rounds;

            // Whatever the program had handed to the network arrives.
            QElapsedTimer arriving;
            arriving.start();
            while (!recipient.received().contains(payload) && testSupport::readAll(queuePath) != entry &&
                   arriving.elapsed() < 5000)
                QTest::qWait(10);
            QTest::qWait(50);
            const bool got = recipient.received().contains(payload);
            const QByteArray queued = testSupport::readAll(queuePath);
            QVERIFY2(queued == entry || queued.isEmpty(),
                     qPrintable("round " + QString::number(rounds) + ": fMessage.dat holds\n" + queued));
            QVERIFY2(
                got || queued == entry,
                qPrintable(
                    QStringLiteral("round %1: the message was neither delivered nor queued").arg(rounds)));
            delivered += got;
            stillQueued += queued == entry;

            // A Sent copy whole in its temporary file, killed before it got its name, is placed
            // by the next start: it belongs to this round, as the next start would find it.
            const messageFile::RecoveryResult placed =
                messageFile::recoverTemporaryFiles(dir.filePath(messageFile::sentFolder), false);
            QVERIFY2(placed.failed.isEmpty(), qPrintable(placed.failed.join(u' ')));
            QStringList copies = sentCopies(dir.path());
            for (const QString &before : copiesBefore)
                copies.removeOne(before);
            const QString round = QStringLiteral("round %1: ").arg(rounds);
            QVERIFY2(copies.size() <= 1, qPrintable(round + "Sent copies " + copies.join(u' ')));
            QVERIFY2(!queued.isEmpty() || copies.size() == 1,
                     qPrintable(round + "the entry left the queue without its Sent copy"));
            if (!copies.isEmpty()) {
                QVERIFY2(got, qPrintable(round + "a Sent copy of a message the recipient does not have"));
                const QStringList lines =
                    legacy::readLines(QDir(dir.filePath("OldMessages/Sent")).filePath(copies.first()))
                        .valueOr({});
                QVERIFY2(lines.value(1) == net->thereAddress().toString() && lines.value(6) == "Scheduled" &&
                             lines.value(lines.size() - 1) == "Due\nnow",
                         qPrintable(round + "the Sent copy reads " + lines.join(u'|')));
            }
            copied += int(copies.size());
        }
        qInfo("%d rounds: delivered %d, still queued %d (both in %d), Sent copies %d", rounds, delivered,
              stillQueued, delivered + stillQueued - rounds, copied);
        QVERIFY2(rounds >= 3, "too few rounds within the time");
    }

    // Each round: the program delivers a due entry to a recipient that confirms at once, and is
    // killed (SIGKILL) the moment its entry leaves fMessage.dat (a watcher sees the queue file
    // replaced). The Sent copy is there by then: it is written before the entry is taken out.
    void killedAsTheEntryLeavesHasItsSentCopy()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), net->hereAddress().toString());
        const QString queuePath = dir.filePath("fMessage.dat");
        const QString colleague = net->thereAddress().toString();
        testSupport::FakePeer recipient(testSupport::FakePeer::Ending::Close);
        bool listening = false;
        testSupport::runInNamespace(net->there(), [&] { listening = recipient.listen(colleague, 9001); });
        QVERIFY(listening);
        for (int round = 1; round <= 3; ++round) {
            QVERIFY(testSupport::writeAll(queuePath, dueEntry(colleague)));
            struct stat queued;
            QVERIFY(::stat(QFile::encodeName(queuePath).constData(), &queued) == 0);
            const QStringList copiesBefore = sentCopies(dir.path());
            testSupport::ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            const pid_t pid = pid_t(program.processId());
            std::atomic<bool> stop{false}, killed{false};
            std::thread watcher([&] {
                const QByteArray path = QFile::encodeName(queuePath);
                while (!stop) {
                    struct stat now;
                    if (::stat(path.constData(), &now) != 0 || now.st_ino != queued.st_ino) {
                        ::kill(pid, SIGKILL);
                        killed = true;
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
            // The first tick comes 5 s after the start.
            QElapsedTimer waiting;
            waiting.start();
            while (!killed && waiting.elapsed() < 60000)
                QTest::qWait(10);
            stop = true;
            watcher.join();
            QVERIFY2(killed, "the entry never left the queue");
            QVERIFY2(program.waitForEnd(60000), "the killed program did not end");
            QCOMPARE(testSupport::readAll(queuePath), QByteArray());
            QStringList copies = sentCopies(dir.path());
            for (const QString &before : copiesBefore)
                copies.removeOne(before);
            QVERIFY2(copies.size() == 1,
                     qPrintable(QStringLiteral("round %1: the entry left the queue before its Sent copy was "
                                               "written (new copies: %2)")
                                    .arg(round)
                                    .arg(copies.join(u' '))));
        }
        QCOMPARE(recipient.received().size(), 3);
    }

    // Each round: the program starts with a due entry whose recipient is not running (its
    // connection is refused), so the message comes back in a compose window; the program is
    // killed at a random moment around that (before the first tick, while the entry is handed
    // back, or while the window waits). The next start, with the recipient running, delivers it:
    // once or twice, never zero times.
    void handedBackMessageSurvivesKills()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), net->hereAddress().toString());
        const QString queuePath = dir.filePath("fMessage.dat");
        const QByteArray payload =
            testSupport::queuePayload("Scheduled", {"Due", "now"}, "Ann", net->hereAddress().toString());
        std::mt19937 random(20261216);
        int rounds = 0, once = 0, twice = 0, lost = 0;
        QElapsedTimer clock;
        clock.start();
        while (rounds < 8 && clock.elapsed() < 240000) {
            QVERIFY(testSupport::writeAll(queuePath, dueEntry(net->thereAddress().toString())));
            {
                testSupport::ProgramRunner program(dir.path(), net->here());
                QVERIFY2(program.start(), qPrintable(program.output()));
                // The first tick comes 5 s after the start; the refusal is at once.
                QTest::qWait(4500 + int(random() % 2500));
                program.kill();
            }
            ++rounds;
            const QByteArray left = testSupport::readAll(queuePath);
            QVERIFY2(left.contains("`~`NewMessageDate`~`"),
                     qPrintable(QStringLiteral("round %1: nothing left queued").arg(rounds)));

            testSupport::FakePeer recipient(testSupport::FakePeer::Ending::Close);
            bool listening = false;
            testSupport::runInNamespace(
                net->there(), [&] { listening = recipient.listen(net->thereAddress().toString(), 9001); });
            QVERIFY(listening);
            testSupport::ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            QElapsedTimer sending;
            sending.start();
            while (testSupport::readAll(queuePath).contains("`~`NewMessageDate`~`") &&
                   sending.elapsed() < 30000)
                QTest::qWait(50);
            program.kill();
            recipient.stop();
            const int got = int(recipient.received().count(payload));
            QCOMPARE(recipient.received().size(), got);
            once += got == 1;
            twice += got == 2;
            lost += got == 0;
            QVERIFY2(got >= 1, qPrintable(QStringLiteral("round %1: the message was lost").arg(rounds)));
        }
        qInfo("%d rounds: delivered once %d, twice %d, lost %d", rounds, once, twice, lost);
        QVERIFY2(rounds >= 3, "too few rounds within the time");
    }

    // "Close Dorvane" while the sender waits for a computer that does not answer (its connect
    // time-out is 15 s): the program ends, the entry stays in fMessage.dat as it was, with no
    // Sent copy.
    void closedDuringConnectTimeOutKeepsTheEntry()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "127.0.0.1");
        writeUpdate(dir.path());
        const QHostAddress absent("10.203.9.9");
        const QByteArray entry = dueEntry(absent.toString());
        QVERIFY(testSupport::writeAll(dir.filePath("fMessage.dat"), entry));

        testSupport::ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QTest::qWaitFor([&] { return connectingTo(program.processId(), absent, 9001); }, 60000);
        QVERIFY2(connectingTo(program.processId(), absent, 9001), "the delivery never began");
        QElapsedTimer connecting;
        connecting.start();

        testSupport::tcpExchange(net->here(), QHostAddress::LocalHost, 9001, "closeDorvane", false, 5000);
        QVERIFY2(program.waitForEnd(), qPrintable(program.output()));
        QVERIFY2(connecting.elapsed() < 15000, "the connect timed out before the program was closed");
        QCOMPARE(testSupport::readAll(dir.filePath("fMessage.dat")), entry);
        QCOMPARE(QDir(dir.filePath("OldMessages/Sent")).entryList(QDir::Files), QStringList());
        QVERIFY(!QFileInfo::exists(dir.filePath("temp.dat")));
    }

    // A due entry for a colleague, who confirms at once, and for a computer that does not
    // answer: once the colleague has the message and the program waits for the other computer,
    // "Close Dorvane" leaves the entry queued for that address alone (its recipient line is all
    // that changed), and the next start sends the colleague nothing more.
    void closedAfterAConfirmationKeepsOnlyTheUnserved()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), net->hereAddress().toString());
        writeUpdate(dir.path());
        const QHostAddress absent("10.203.9.9");
        const QString colleague = net->thereAddress().toString();
        const QString schedule = testSupport::scheduleLineAt(QDateTime::currentDateTime().addSecs(-60));
        const QString queuePath = dir.filePath("fMessage.dat");
        QVERIFY(testSupport::writeAll(queuePath, dueEntry(colleague + "," + absent.toString(), schedule)));
        const QByteArray payload =
            testSupport::queuePayload("Scheduled", {"Due", "now"}, "Ann", net->hereAddress().toString());
        testSupport::FakePeer recipient(testSupport::FakePeer::Ending::Close);
        bool listening = false;
        testSupport::runInNamespace(net->there(), [&] { listening = recipient.listen(colleague, 9001); });
        QVERIFY(listening);

        {
            testSupport::ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            // The first tick comes 5 s after the start.
            QTest::qWaitFor([&] { return connectingTo(program.processId(), absent, 9001); }, 60000);
            QVERIFY2(connectingTo(program.processId(), absent, 9001),
                     "the second recipient was never served");
            QCOMPARE(recipient.received(), QList<QByteArray>{payload});
            testSupport::tcpExchange(net->here(), QHostAddress::LocalHost, 9001, "closeDorvane", false, 5000);
            QVERIFY2(program.waitForEnd(), qPrintable(program.output()));
        }
        QCOMPARE(testSupport::readAll(queuePath), dueEntry(absent.toString(), schedule));
        QVERIFY(!QFileInfo::exists(dir.filePath("temp.dat")));
        QCOMPARE(sentCopies(dir.path()), QStringList());

        // The next start goes on with the computer that does not answer, and with it alone.
        testSupport::ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QTest::qWaitFor([&] { return connectingTo(program.processId(), absent, 9001); }, 60000);
        QVERIFY2(connectingTo(program.processId(), absent, 9001), "the queued message was not sent again");
        QTest::qWait(500);
        QCOMPARE(recipient.received(), QList<QByteArray>{payload});
        QCOMPARE(recipient.accepted(), 1);
    }

    // A due entry for a colleague whose program is not running (the connection is refused) and for
    // a computer that does not answer: once the colleague's failure has kept the message in an
    // entry of its own and the program waits for the other computer, "Close Dorvane" leaves the
    // colleague named in that entry alone. The next start, with the colleague's program running,
    // sends the colleague the message once.
    void closedAfterAFailureSendsItOnce()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), net->hereAddress().toString());
        writeUpdate(dir.path());
        const QHostAddress absent("10.203.9.9");
        const QString colleague = net->thereAddress().toString();
        const QString queuePath = dir.filePath("fMessage.dat");
        QVERIFY(testSupport::writeAll(queuePath, dueEntry(colleague + "," + absent.toString())));
        {
            testSupport::ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            // The first tick comes 5 s after the start; the colleague's refusal is at once.
            QTest::qWaitFor([&] { return connectingTo(program.processId(), absent, 9001); }, 60000);
            QVERIFY2(connectingTo(program.processId(), absent, 9001),
                     "the second recipient was never served");
            testSupport::tcpExchange(net->here(), QHostAddress::LocalHost, 9001, "closeDorvane", false, 5000);
            QVERIFY2(program.waitForEnd(), qPrintable(program.output()));
        }
        QCOMPARE(testSupport::queuedRecipients(dir.path()), (QStringList{absent.toString(), colleague}));
        QVERIFY(!QFileInfo::exists(dir.filePath("temp.dat")));

        const QByteArray payload =
            testSupport::queuePayload("Scheduled", {"Due", "now"}, "Ann", net->hereAddress().toString());
        testSupport::FakePeer recipient(testSupport::FakePeer::Ending::Close);
        bool listening = false;
        testSupport::runInNamespace(net->there(), [&] { listening = recipient.listen(colleague, 9001); });
        QVERIFY(listening);
        testSupport::ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        // Every entry that names the colleague goes out at a tick of its own, 5 s apart; the
        // colleague's last one has left the queue once the queue names it nowhere.
        const auto queuedForColleague = [&] {
            return testSupport::queuedRecipients(dir.path()).join(u',').split(u',').contains(colleague);
        };
        QElapsedTimer sending;
        sending.start();
        while ((recipient.received().isEmpty() || queuedForColleague()) && sending.elapsed() < 60000)
            QTest::qWait(50);
        QTest::qWait(500);
        QCOMPARE(recipient.received(), QList<QByteArray>{payload});
        QCOMPARE(recipient.accepted(), 1);
        QCOMPARE(testSupport::queuedRecipients(dir.path()), QStringList{absent.toString()});
    }

    // A due entry whose values would reach the recipient cut at the separator "`~`" (an entry
    // written by hand or by an older copy, or an own name in the settings typed into the file) is
    // never sent: the recipient gets nothing of it, and it stays queued as it was, given back to
    // the user, while a sound entry behind it still goes out, whole.
    void separatorNeverLeavesTheQueue_data()
    {
        QTest::addColumn<int>("line"); // of the first entry, from 0 (the start tag): its value
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("ownName");
        QTest::newRow("the subject holds it") << 5 << "Lunch`~`plans"
                                              << "Ann";
        QTest::newRow("the caller's name ends with its start") << 6 << "Carl`~"
                                                               << "Ann";
        QTest::newRow("a check holds it") << 13 << " 0`~`1 "
                                          << "Ann";
        QTest::newRow("the own name in the settings holds it") << -1 << QString() << "Ann`~`Smith";
    }
    void separatorNeverLeavesTheQueue()
    {
        QFETCH(int, line);
        QFETCH(QString, value);
        QFETCH(QString, ownName);
        QTemporaryDir dir;
        writeSettings(dir.path(), net->hereAddress().toString(), ownName);
        const QString colleague = net->thereAddress().toString();
        const QString schedule = testSupport::scheduleLineAt(QDateTime::currentDateTime().addSecs(-60));
        QStringList cutLines = testSupport::queueEntryLines(schedule, "," + colleague, "Cut", {"Cut", "off"});
        if (line >= 0)
            cutLines[line] = value;
        const QByteArray cutEntry = crlfLines(cutLines);
        const QByteArray soundEntry = dueEntry(colleague, schedule);
        const QString queuePath = dir.filePath("fMessage.dat");
        QVERIFY(testSupport::writeAll(queuePath, cutEntry + soundEntry));
        testSupport::FakePeer recipient(testSupport::FakePeer::Ending::Close);
        bool listening = false;
        testSupport::runInNamespace(net->there(), [&] { listening = recipient.listen(colleague, 9001); });
        QVERIFY(listening);

        testSupport::ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        if (line >= 0) {
            // The first tick comes 5 s after the start and gives the first entry back; the next,
            // 5 s later, sends the second.
            QTest::qWaitFor([&] { return testSupport::readAll(queuePath) == cutEntry; }, 60000);
            QTest::qWait(500);
            QCOMPARE(recipient.received(),
                     QList<QByteArray>{testSupport::queuePayload("Scheduled", {"Due", "now"}, ownName,
                                                                 net->hereAddress().toString())});
            QCOMPARE(recipient.accepted(), 1);
        } else {
            // Two ticks: each entry is given back in turn, nothing goes out.
            QTest::qWait(12000);
            QCOMPARE(recipient.received(), QList<QByteArray>{});
            QCOMPARE(recipient.accepted(), 0);
            QCOMPARE(testSupport::readAll(queuePath), cutEntry + soundEntry);
        }
        QVERIFY(program.isRunning());
        program.kill();
        QVERIFY(testSupport::readAll(queuePath).startsWith(cutEntry));
    }
};

QTEST_GUILESS_MAIN(sys_queuedDelivery)
#include "sys_queuedDelivery.moc"
