// Ann sends a message to Bob with Send Now, and her copy is killed (SIGKILL) at a random moment
// from just before the press to two seconds after: while the message goes into fMessage.dat,
// while her copy connects to Bob, sends, waits for his close or takes the entry out again, or
// after. Then her copy starts again, with Bob listening, and sends what is still queued. Bob
// receives every message that the press handed over once or twice, never zero times, and
// fMessage.dat holds whole entries or nothing whenever the test looks.
//
// Bob's computer is played by the test: a listener on his address that reads each connection to
// its end and then closes it in order, as the program's listener does. While a round's press
// goes out, its queue of connections is full, so that Ann's connection attempt gets no answer
// until the test sees her copy connecting and lets it through (her copy asks again a second
// later): the connecting phase is a second wide, and the moments fall into every phase.
#include "common/heldRecipient.h"
#include "common/netns.h"
#include "common/testSupport.h"
#include "e2e/computer.h"
#include "e2e/officeNetwork.h"
#include "e2e/userActions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace e2e;
using testSupport::connectingTo;
using testSupport::HeldRecipient;

namespace
{

const QByteArray entryStart = "`~`NewMessageDate`~`";
const QByteArray entryEnd = "`~`EndMessage`~`";

// The entries of a queue file, each as its lines between the start and the end tag; *damage
// says what is wrong when the file is not made of whole entries (an empty file holds none).
QList<QStringList> queueEntries(const QByteArray &file, QString *damage)
{
    QList<QStringList> entries;
    damage->clear();
    if (file.isEmpty())
        return entries;
    if (!file.endsWith("\r\n")) {
        *damage = QStringLiteral("it does not end with a whole line");
        return entries;
    }
    QList<QByteArray> lines = file.split('\n');
    lines.removeLast(); // after the last line break
    QStringList *open = nullptr;
    for (QByteArray line : lines) {
        line.chop(1); // the CR
        if (line == entryStart) {
            if (open) {
                *damage = QStringLiteral("an entry starts inside another");
                return entries;
            }
            entries.append(QStringList());
            open = &entries.last();
        } else if (!open) {
            *damage = QStringLiteral("a line outside every entry: ") + QString::fromLatin1(line);
            return entries;
        } else if (line == entryEnd) {
            // The schedule, the recipients, two flags, seven caller fields, seven checks, the text.
            if (open->size() < 19)
                *damage = QStringLiteral("an entry of %1 lines").arg(open->size());
            open = nullptr;
        } else {
            open->append(QString::fromLatin1(line));
        }
    }
    if (open)
        *damage = QStringLiteral("the last entry has no end");
    return entries;
}

} // namespace

class e2e_sendNowKills : public QObject
{
    Q_OBJECT
    std::unique_ptr<OfficeNetwork> network;
    std::unique_ptr<Computer> ann;

private slots:
    void initTestCase()
    {
        // Bob's computer is the test's listener on his address: Ann's book has him in row 0.
        QString skip;
        startAnnForBob(network, ann, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
    }
    void cleanupTestCase()
    {
        ann.reset();
        network.reset();
    }

    void killedSendNowIsDeliveredAtTheNextStart()
    {
        const QHostAddress bob = network->address(1);
        const QString queuePath = ann->path(QStringLiteral("fMessage.dat"));
        // A failure is replayed with its seed in DORVANE_KILL_SEED.
        const unsigned seed = qEnvironmentVariableIsSet("DORVANE_KILL_SEED")
                                  ? qEnvironmentVariable("DORVANE_KILL_SEED").toUInt()
                                  : std::random_device()();
        qInfo("seed %u", seed);
        std::mt19937 random(seed);
        int rounds = 0, once = 0, twice = 0, notHandedOver = 0;
        QStringList lostRounds;
        int lateKills = 0, lateKillsHandedOver = 0;
        QElapsedTimer clock;
        clock.start();
        // A round takes some 15 s (typing, the kill, the restart and its first tick 5 s after it);
        // a busy machine gets fewer rounds within the time.
        while (rounds < 12 && clock.elapsed() < 170000) {
            ++rounds;
            const int moment = int(random() % 2200); // ms from the start of the press
            const QString round =
                QStringLiteral("round %1 (kill %2 ms after the press began)").arg(rounds).arg(moment);
            qInfo("%s", qPrintable(round));
            Slip slip;
            slip.subject = QStringLiteral("Kill round %1").arg(rounds);
            slip.textLines = QStringList{QStringLiteral("Seed %1, killed at %2 ms").arg(seed).arg(moment)};
            slip.recipientRows = {0};

            HeldRecipient recipient;
            QVERIFY(recipient.listen(network->ns(1), bob));
            bool handedOver = false, seenConnecting = false;
            // Every look at fMessage.dat must find whole entries, each one this round's message;
            // the first that does not is kept in queueFault. Whether it holds an entry.
            QString queueFault;
            auto lookAtQueue = [&] {
                QString damage;
                const QList<QStringList> entries = queueEntries(testSupport::readAll(queuePath), &damage);
                if (!damage.isEmpty() && queueFault.isEmpty())
                    queueFault = QStringLiteral("fMessage.dat is cut: ") + damage;
                for (const QStringList &entry : entries) {
                    if (entry.value(1) != u',' + bob.toString() || entry.value(4) != slip.subject ||
                        entry.last() != slip.textLines.last()) {
                        if (queueFault.isEmpty())
                            queueFault = QStringLiteral("a strange entry: ") + entry.join(u'|');
                    }
                    handedOver = true;
                }
                return !entries.isEmpty();
            };

            const QString window = composeMessage(*ann, slip);
            QVERIFY2(!window.isEmpty(), qPrintable(round));
            if (rounds == 1)
                ann->keepScreen(QStringLiteral("filled-in"));

            const qint64 pid = ann->processId();
            std::atomic<bool> killed{false};
            const auto pressed = std::chrono::steady_clock::now();
            std::thread killer([&killed, pid, pressed, moment] {
                std::this_thread::sleep_until(pressed + std::chrono::milliseconds(moment));
                ::kill(pid_t(pid), SIGKILL);
                killed = true;
            });
            // The press may be cut short by the kill.
            (void)ann->keys(window, {QStringLiteral("ctrl+s")});
            const auto pressDone = std::chrono::steady_clock::now();
            qint64 handedOverAt = -1; // ms from the start of the press, as first seen
            while (!killed) {
                if (!recipient.released() && connectingTo(pid, bob, 9001)) {
                    seenConnecting = handedOver = true;
                    recipient.release();
                }
                lookAtQueue();
                if (handedOver && handedOverAt < 0)
                    handedOverAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - pressed)
                                       .count();
                QTest::qWait(3);
            }
            killer.join();
            ann->kill(); // gone for good
            const bool queuedAtTheKill = lookAtQueue();
            QVERIFY2(queueFault.isEmpty(), qPrintable(round + QStringLiteral(": ") + queueFault));
            QTest::qWait(100); // what the killed copy had handed to the network arrives
            const qsizetype connectionsBefore = recipient.requests().size();

            // The next start sends what is still queued; Bob takes every connection now.
            recipient.release();
            QVERIFY2(ann->start(), qPrintable(round + u'\n' + ann->output()));
            QElapsedTimer sending;
            sending.start();
            while (lookAtQueue() && sending.elapsed() < 60000)
                QTest::qWait(50);
            QVERIFY2(queueFault.isEmpty(), qPrintable(round + QStringLiteral(": ") + queueFault));
            QVERIFY2(!lookAtQueue(),
                     qPrintable(round + QStringLiteral(": still queued a minute after the start")));
            QTest::qWait(100);

            // What Bob received of this round's message: each copy whole.
            int got = 0, gotBefore = 0;
            const QList<QByteArray> requests = recipient.requests();
            for (qsizetype i = 0; i < requests.size(); ++i) {
                const QByteArray &request = requests[i];
                if (!request.contains(slip.subject.toLatin1()))
                    continue;
                const QStringList fields = QString::fromLatin1(request).split(QStringLiteral("`~`"));
                QVERIFY2(fields.size() == 19 && fields[0] == ann->userName() &&
                             fields[1] == network->address(0).toString() && fields[4] == slip.subject &&
                             fields[18] == slip.textLines.last(),
                         qPrintable(round + QStringLiteral(": Bob received a damaged copy: ") +
                                    QString::fromLatin1(request)));
                ++got;
                gotBefore += i < connectionsBefore;
            }
            handedOver = handedOver || got > 0;
            qInfo("%s: handed over %s, %s at the kill, %s; received %d times (%d before the restart)",
                  qPrintable(round),
                  handedOverAt >= 0 ? qPrintable(QStringLiteral("(first seen) at %1 ms").arg(handedOverAt))
                  : handedOver      ? "(first seen) after the kill"
                                    : "never (killed before the press handed the message over)",
                  queuedAtTheKill ? "queued" : "not queued",
                  seenConnecting ? "seen connecting" : "not seen connecting", got, gotBefore);
            // The message is handed over within a moment of the key press (a few milliseconds);
            // a kill a second after it finds it handed over unless the machine stalled.
            if (pressed + std::chrono::milliseconds(moment) >= pressDone + std::chrono::seconds(1)) {
                ++lateKills;
                lateKillsHandedOver += handedOver;
            }
            QVERIFY2(got <= 2, qPrintable(round + QStringLiteral(": received more than twice")));
            once += got == 1;
            twice += got == 2;
            notHandedOver += !handedOver;
            if (got == 0 && handedOver)
                lostRounds << QString::number(rounds);
        }
        qInfo("%d rounds: delivered once %d, twice %d, lost %d (killed before the press handed it over: %d)",
              rounds, once, twice, int(lostRounds.size()), notHandedOver);
        QVERIFY2(lostRounds.isEmpty(), qPrintable(QStringLiteral("lost in rounds ") + lostRounds.join(u',')));
        QVERIFY2(rounds >= 3, "too few rounds within the time");
        // A press that sends nothing is no pass.
        QVERIFY2(lateKills == 0 || lateKillsHandedOver > 0,
                 "no kill a second after the press found the message handed over");
    }
};

QTEST_GUILESS_MAIN(e2e_sendNowKills)
#include "e2e_sendNowKills.moc"
