// Ann acknowledges a message that asked for it (Ctrl+A in its window), and her copy is killed
// (SIGKILL) while the acknowledgement is on its way: Bob's computer has read it whole but has not
// confirmed it yet. At the next start her copy sends the acknowledgement still queued, and the
// message's window, back because the message is still unread, no longer asks to be acknowledged:
// it closes. Bob gets each acknowledgement at most twice (once before the kill, once after), and
// at least once.
//
// Bob's computer is played by the test: it sends each message to Ann's copy as a copy of the
// program would, and listens on his address for the acknowledgements; before the kill it reads
// each connection to its end and holds it open (no confirmation), after the restart it closes each
// one in order as the program's listener does.
#include "common/fakePeer.h"
#include "common/netns.h"
#include "common/testSupport.h"
#include "e2e/computer.h"
#include "e2e/officeNetwork.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <random>

using namespace e2e;
using testSupport::FakePeer;

namespace
{

// The acknowledgements of subject among the requests a listener received, each checked whole.
int acknowledgementsOf(const QList<QByteArray> &requests, const QString &subject, const QString &from,
                       const QString &fromAddress, QString *damaged)
{
    int count = 0;
    for (const QByteArray &request : requests) {
        const std::optional<Message> ack = payload::split(legacy::fromCp1252(request));
        if (!ack || ack->txtSubject != QStringLiteral("Ack: ") + subject)
            continue;
        if (ack->fromName != from || ack->fromAddress != fromAddress ||
            ack->txtMessage != QStringLiteral("Message acknowledged."))
            *damaged = QString::fromLatin1(request);
        ++count;
    }
    return count;
}

} // namespace

class e2e_ackKills : public QObject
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

    void killedDuringTheAcknowledgementAsksNoMore()
    {
        constexpr int rounds = 5;
        const QHostAddress bob = network->address(1);
        const QString queuePath = ann->path(QStringLiteral("fMessage.dat"));
        const unsigned seed = qEnvironmentVariableIsSet("DORVANE_KILL_SEED")
                                  ? qEnvironmentVariable("DORVANE_KILL_SEED").toUInt()
                                  : std::random_device()();
        qInfo("seed %u (DORVANE_KILL_SEED repeats it)", seed);
        std::mt19937 random(seed);
        for (int round = 1; round <= rounds; ++round) {
            const QString subject = QStringLiteral("Ack round %1").arg(round);
            const QString title = QStringLiteral("^From: Bob - .* %1$").arg(subject);
            Message asked;
            asked.fromName = QStringLiteral("Bob");
            asked.fromAddress = bob.toString();
            asked.chkMustReply = Flag(true);
            asked.txtSubject = subject;
            asked.txtMessage = QStringLiteral("Please confirm.");
            const testSupport::Exchange sent = testSupport::tcpExchange(
                network->ns(1), ann->address(), 9001, legacy::toCp1252(payload::join(asked)), true);
            QVERIFY2(sent.connected && sent.closedByPeer, qPrintable(subject));
            QString window = ann->waitForWindow(title);
            QVERIFY2(!window.isEmpty(), qPrintable(subject));
            QCOMPARE(ann->files(QStringLiteral("OldMessages"), QStringLiteral("*.unr")).size(), 1);
            const QString stored =
                ann->path(QStringLiteral("OldMessages/") +
                          ann->files(QStringLiteral("OldMessages"), QStringLiteral("*.unr")).first());

            // Bob's computer reads the acknowledgement whole and does not confirm it.
            auto holding = std::make_unique<FakePeer>(FakePeer::Ending::Hold);
            bool listening = false;
            testSupport::runInNamespace(network->ns(1),
                                        [&] { listening = holding->listen(bob.toString(), 9001); });
            QVERIFY(listening);
            QVERIFY(ann->keys(window, {QStringLiteral("ctrl+a")}));
            QVERIFY2(QTest::qWaitFor([&] { return !holding->received().isEmpty(); }, 30000),
                     qPrintable(subject + QStringLiteral(": the acknowledgement never arrived")));
            const int moment = int(random() % 400);
            QTest::qWait(moment);
            ann->kill();
            qInfo("%s: killed %d ms after Bob's computer had read the acknowledgement", qPrintable(subject),
                  moment);
            holding->stop();
            const QList<QByteArray> beforeTheKill = holding->received();
            holding.reset();
            QVERIFY2(testSupport::readAll(queuePath).contains(("Ack: " + subject).toLatin1()),
                     qPrintable(subject + QStringLiteral(": the acknowledgement is no longer queued")));
            // Noted as acknowledged before it went out: the next start does not ask again.
            const auto noted = messageFile::readMessageFile(stored);
            QVERIFY2(noted, qPrintable(stored));
            QVERIFY2(
                !noted->chkMustReply.isSet(),
                qPrintable(subject + QStringLiteral(": still waiting to be acknowledged after the kill")));

            // Started again, with Bob's computer confirming: the queued acknowledgement goes out,
            // and the message's window comes back without asking.
            FakePeer confirming(FakePeer::Ending::Close);
            testSupport::runInNamespace(network->ns(1),
                                        [&] { listening = confirming.listen(bob.toString(), 9001); });
            QVERIFY(listening);
            QVERIFY2(ann->start(), qPrintable(ann->output()));
            window = ann->waitForWindow(title);
            if (window.isEmpty())
                ann->keepScreen(QStringLiteral("not-back"));
            QVERIFY2(
                !window.isEmpty(),
                qPrintable(subject + QStringLiteral(": the unread message did not come back; on screen: ") +
                           ann->windows(QStringLiteral(".")).join(u',') + QStringLiteral("; unread: ") +
                           ann->files(QStringLiteral("OldMessages"), QStringLiteral("*.unr")).join(u',')));
            QVERIFY2(QTest::qWaitFor(
                         [&] { return !testSupport::readAll(queuePath).contains("NewMessageDate"); }, 60000),
                     qPrintable(subject + QStringLiteral(": the acknowledgement was not sent again")));
            if (round == 1)
                ann->keepScreen(QStringLiteral("back-after-the-kill"));
            QVERIFY2(ann->closeWindow(window),
                     qPrintable(subject + QStringLiteral(": the message still asks to be acknowledged")));
            QVERIFY(ann->windows(QStringLiteral("^Error$")).isEmpty());
            confirming.stop();

            QString damaged;
            const int before = acknowledgementsOf(beforeTheKill, subject, ann->userName(),
                                                  ann->address().toString(), &damaged);
            const int after = acknowledgementsOf(confirming.received(), subject, ann->userName(),
                                                 ann->address().toString(), &damaged);
            qInfo("%s: Bob got the acknowledgement %d time(s) before the kill, %d after", qPrintable(subject),
                  before, after);
            QVERIFY2(damaged.isEmpty(),
                     qPrintable(subject + QStringLiteral(": a damaged acknowledgement: ") + damaged));
            QVERIFY2(before + after >= 1 && before + after <= 2,
                     qPrintable(subject + QStringLiteral(": acknowledged %1 times").arg(before + after)));
            // Closed by its close box, the message is filed as read.
            QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(stored); }, 10000));
        }
    }
};

QTEST_GUILESS_MAIN(e2e_ackKills)
#include "e2e_ackKills.moc"
