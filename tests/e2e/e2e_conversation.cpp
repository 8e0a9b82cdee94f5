// Ann and Bob, each at a computer of their own, talk through their copies of the program: Ann
// writes a message to Bob, Bob acknowledges it and replies from the reply window. Then Ann writes
// to Bob and Cid while Cid's copy is not running. The cases follow one another: each goes on
// from the windows and files the one before left.
#include "common/netns.h"
#include "common/testSupport.h"
#include "e2e/computer.h"
#include "e2e/officeNetwork.h"
#include "e2e/userActions.h"
#include "store/queueFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace e2e;

namespace
{
// The message Ann sends first: every caller field, a character outside ASCII, two check boxes,
// Urgent and Must Acknowledge.
Slip firstSlip()
{
    Slip slip;
    slip.subject = QStringLiteral("Order 4711");
    slip.name = QStringLiteral("Carl Jones");
    slip.company = QStringLiteral("M\u00fcller & Co.");
    slip.account = QStringLiteral("A-17");
    slip.phone = QStringLiteral("555-1234");
    slip.ext = QStringLiteral("12");
    slip.fax = QStringLiteral("555-9999");
    slip.urgent = true;
    slip.mustAcknowledge = true;
    slip.checks[0] = true; // telephoned
    slip.checks[3] = true; // please call
    slip.textLines =
        QStringList{QStringLiteral("Wants the blue ones."), QStringLiteral("Call before noon, please")};
    slip.recipientRows = {0}; // Bob
    return slip;
}
} // namespace

class e2e_conversation : public QObject
{
    Q_OBJECT
    std::unique_ptr<OfficeNetwork> network;
    std::unique_ptr<Computer> ann, bob, cid;
    QDateTime caseStart;

private slots:
    void initTestCase()
    {
        network = std::make_unique<OfficeNetwork>(QList<int>{1, 2, 3});
        if (!network->ok())
            QSKIP(qPrintable(QStringLiteral("no network namespaces: ") + network->error()));
        ann = std::make_unique<Computer>(QStringLiteral("Ann"), *network, 0);
        bob = std::make_unique<Computer>(QStringLiteral("Bob"), *network, 1);
        cid = std::make_unique<Computer>(QStringLiteral("Cid"), *network, 2);
        if (!ann->ok() || !bob->ok())
            QSKIP(qPrintable(QStringLiteral("no X display with a window manager: ") + ann->error()));
        QVERIFY(ann->prepare({bob->bookLine(), cid->bookLine()}));
        QVERIFY(bob->prepare({ann->bookLine()}));
        // Cid's computer is on the network, its copy is not running.
        QVERIFY2(ann->start(), qPrintable(ann->output()));
        QVERIFY2(bob->start(), qPrintable(bob->output()));
    }
    void init() { caseStart = QDateTime::currentDateTime(); }
    void cleanupTestCase()
    {
        ann.reset();
        bob.reset();
        cid.reset();
        network.reset();
    }

    // Ann writes a message and sends it to Bob: Bob's copy stores exactly what she wrote and
    // shows it; Ann's keeps the Sent copy.
    void composeAndSend()
    {
        const Slip slip = firstSlip();
        const QString window = composeMessage(*ann, slip);
        QVERIFY(!window.isEmpty());
        ann->keepScreen(QStringLiteral("filled-in"));
        QVERIFY(ann->keys(window, {QStringLiteral("ctrl+s")}));

        const QString shown = bob->waitForWindow(QStringLiteral("^From: Ann - .* Order 4711$"));
        QVERIFY2(!shown.isEmpty(), qPrintable(bob->output()));
        bob->keepScreen(QStringLiteral("received"));
        QVERIFY(ann->waitForGone(QStringLiteral("New Message$")));

        verifyStoredMessage(*bob, waitForNewFile(*bob, QStringLiteral("OldMessages"), {}), *ann, caseStart,
                            receivedLines(slip));
        verifyStoredMessage(*ann, waitForNewFile(*ann, QStringLiteral("OldMessages/Sent"), {}), *bob,
                            caseStart, sentLines(slip));
        ann->keepScreen(QStringLiteral("sent"));
    }

    // Bob acknowledges with Ctrl+A: Ann's copy stores and shows "Ack: " and the subject; Bob's
    // stored message no longer asks for an acknowledgement.
    void acknowledge()
    {
        const QString window = bob->waitForWindow(QStringLiteral("^From: Ann - .* Order 4711$"));
        QVERIFY(!window.isEmpty());
        const QStringList before = ann->files(QStringLiteral("OldMessages"));
        QVERIFY(bob->keys(window, {QStringLiteral("ctrl+a")}));

        QVERIFY(!ann->waitForWindow(QStringLiteral("^From: Bob - .* Ack: Order 4711$")).isEmpty());
        ann->keepScreen(QStringLiteral("acknowledgement"));
        verifyStoredMessage(*ann, waitForNewFile(*ann, QStringLiteral("OldMessages"), before), *bob,
                            caseStart,
                            receivedLines(answerSlip(QStringLiteral("Ack: Order 4711"),
                                                     QStringLiteral("Message acknowledged."))));

        const QStringList bobs = bob->files(QStringLiteral("OldMessages"), QStringLiteral("*.unr"));
        QCOMPARE(bobs.size(), 1);
        // Noted by Bob's copy once its delivery ended, off its windows' thread.
        QTRY_COMPARE_WITH_TIMEOUT(fileLines(bob->path(QStringLiteral("OldMessages/") + bobs[0])).value(5),
                                  QStringLiteral("0"), 30000);
        bob->keepScreen(QStringLiteral("acknowledged"));
    }

    // Bob replies from the message's File menu: the reply window comes with "Re: " and the
    // subject; he types his answer and sends it with Ctrl+S. Ann's copy stores and shows it.
    // Then Bob closes the message with the window's close key: it is kept as read.
    void replyFromReplyWindow()
    {
        const QString message = bob->waitForWindow(QStringLiteral("^From: Ann - .* Order 4711$"));
        QVERIFY(!message.isEmpty());
        const QStringList before = ann->files(QStringLiteral("OldMessages"));
        QVERIFY(bob->keys(message, {QStringLiteral("alt+f"), QStringLiteral("r")}));
        const QString reply = bob->waitForWindow(QStringLiteral("^Reply To: Ann$"));
        QVERIFY(!reply.isEmpty());
        // The caret starts in the subject; Urgent and Must Reply come before the text.
        QVERIFY(bob->keys(reply, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")}));
        QVERIFY(bob->type(reply, QStringLiteral("Done, they ship today.")));
        bob->keepScreen(QStringLiteral("reply"));
        QVERIFY(bob->keys(reply, {QStringLiteral("ctrl+s")}));
        QVERIFY(bob->waitForGone(QStringLiteral("^Reply To: Ann$")));

        QVERIFY(!ann->waitForWindow(QStringLiteral("^From: Bob - .* Re: Order 4711$")).isEmpty());
        ann->keepScreen(QStringLiteral("reply-received"));
        verifyStoredMessage(*ann, waitForNewFile(*ann, QStringLiteral("OldMessages"), before), *bob,
                            caseStart,
                            receivedLines(answerSlip(QStringLiteral("Re: Order 4711"),
                                                     QStringLiteral("Done, they ship today."))));

        QVERIFY(bob->keys(message, {QStringLiteral("alt+F4")}));
        QVERIFY(bob->waitForGone(QStringLiteral("^From: Ann")));
        QVERIFY(bob->waitForFiles(QStringLiteral("OldMessages"), QStringLiteral("*.unr"), 0));
        QCOMPARE(bob->files(QStringLiteral("OldMessages"), QStringLiteral("*.mes")).size(), 1);
    }

    // Ann sends to Bob and Cid while Cid's copy is not running: Bob gets the group message,
    // Ann's copy says it could not reach Cid and gives her the message back, and its Sent copy
    // names Bob alone.
    void sendWhileOneIsDown()
    {
        Slip slip;
        slip.subject = QStringLiteral("Lunch");
        slip.textLines = QStringList{QStringLiteral("At one?")};
        slip.recipientRows = {0, 1}; // Bob and Cid
        const QStringList bobBefore = bob->files(QStringLiteral("OldMessages"));
        const QStringList sentBefore = ann->files(QStringLiteral("OldMessages/Sent"));
        const QString window = composeMessage(*ann, slip);
        QVERIFY(!window.isEmpty());
        QVERIFY(ann->keys(window, {QStringLiteral("ctrl+s")}));

        QVERIFY(!bob->waitForWindow(QStringLiteral("^From: Ann - .* Lunch$")).isEmpty());
        const QString error = ann->waitForWindow(QStringLiteral("^Error$"));
        QVERIFY(!error.isEmpty());
        // The message comes back to Ann as she wrote it.
        QVERIFY(!ann->waitForWindow(QStringLiteral("^Dorvane\\(tm\\) - New Message$")).isEmpty());
        ann->keepScreen(QStringLiteral("cid-not-reached"));
        bob->keepScreen(QStringLiteral("group-message"));

        Slip asReceived = slip;
        asReceived.textLines = QStringList{QStringLiteral("GROUP MESSAGE:"), QString()} + slip.textLines;
        verifyStoredMessage(*bob, waitForNewFile(*bob, QStringLiteral("OldMessages"), bobBefore), *ann,
                            caseStart, receivedLines(asReceived));
        verifyStoredMessage(*ann, waitForNewFile(*ann, QStringLiteral("OldMessages/Sent"), sentBefore), *bob,
                            caseStart, sentLines(asReceived));
        QVERIFY(ann->isRunning() && bob->isRunning());
    }

    // Ann sends to Bob and Cid while Cid's computer does not answer (its packets go to Bob's
    // computer, which drops them: the connect waits). Bob has the message at once; then Ann closes
    // her copy with "Close Dorvane": the question says the message stays queued, and it does, for
    // Cid alone. Once Cid's copy runs and the route is back, Ann's next start delivers it to Cid,
    // and Bob gets no second copy.
    void closedWhileSendingGoesOutAtTheNextStart()
    {
        // The notice and the message given back by the case before are done with.
        for (const QString &open : ann->windows(QStringLiteral("^Error$")))
            QVERIFY(ann->closeWindow(open));
        // The message given back is still queued: closing its window asks before it is discarded.
        for (const QString &open : ann->windows(QStringLiteral("^Dorvane\\(tm\\) - New Message$"))) {
            QVERIFY(ann->keys(open, {QStringLiteral("alt+F4")}));
            const QString question = ann->waitForWindow(QStringLiteral("^Discard Message$"), 10000);
            QVERIFY(!question.isEmpty());
            QVERIFY(ann->keys(question, {QStringLiteral("alt+y")}));
        }
        QVERIFY(ann->waitForGone(QStringLiteral("New Message$")));
        const QString cidHost = cid->address().toString() + QStringLiteral("/32");
        // Ann's route to Cid, as the network made it ("<address> dev <link> scope link").
        QProcess show;
        show.start(QStringLiteral("ip"), {"-n", ann->ns(), "route", "show", cidHost});
        QVERIFY(show.waitForFinished(10000));
        const QStringList ownRoute =
            QString::fromLatin1(show.readAllStandardOutput()).simplified().split(u' ');
        QVERIFY2(ownRoute.size() >= 3 && ownRoute[1] == "dev", qPrintable(ownRoute.join(u' ')));
        QString error;
        QVERIFY2(testSupport::runIp({"-n", ann->ns(), "route", "replace", cidHost, "via",
                                     bob->address().toString(), "dev", ownRoute[2], "onlink"},
                                    &error),
                 qPrintable(error));
        Slip slip;
        slip.subject = QStringLiteral("Still there?");
        slip.textLines = QStringList{QStringLiteral("Kept until it arrives.")};
        slip.recipientRows = {0, 1}; // Bob and Cid
        const QString bobsWindow = QStringLiteral("^From: Ann - .* Still there\\?$");
        const QStringList bobBefore = bob->files(QStringLiteral("OldMessages"));
        const QString window = composeMessage(*ann, slip);
        ann->keepScreen(QStringLiteral("composed"));
        QVERIFY(!window.isEmpty());
        QVERIFY(ann->keys(window, {QStringLiteral("ctrl+s")}));
        QVERIFY(ann->waitForGone(QStringLiteral("New Message$"), 5000));
        QVERIFY(!bob->waitForWindow(bobsWindow).isEmpty());
        QVERIFY(!waitForNewFile(*bob, QStringLiteral("OldMessages"), bobBefore).isEmpty());
        QTest::qWait(1000);

        QVERIFY(ann->trayCommand(5)); // "Close Dorvane"
        const QString question = ann->waitForWindow(QStringLiteral("^Stop Dorvane$"), 10000);
        QVERIFY(!question.isEmpty());
        ann->keepScreen(QStringLiteral("close-while-sending"));
        QVERIFY(ann->keys(question, {QStringLiteral("Return")}));
        QVERIFY2(ann->waitForEnd(10000), qPrintable(ann->output()));
        const QByteArray queued = testSupport::readAll(ann->path(QStringLiteral("fMessage.dat")));
        QVERIFY2(queued.contains("Still there?") &&
                     queued.contains(("," + cid->address().toString()).toLatin1()),
                 queued.constData());
        // Bob, served already, has left the message's entry.
        const QList<queueFile::queueEntry> entries = queueFile::parse(queued).entries;
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].recipientLine, u',' + cid->address().toString());

        QVERIFY2(
            testSupport::runIp({"-n", ann->ns(), "route", "replace", cidHost, "dev", ownRoute[2]}, &error),
            qPrintable(error));
        const QStringList cidBefore = cid->files(QStringLiteral("OldMessages"));
        QVERIFY(cid->prepare({ann->bookLine()}));
        QVERIFY2(cid->start(), qPrintable(cid->output()));
        QVERIFY2(ann->start(), qPrintable(ann->output()));
        QVERIFY(!cid->waitForWindow(QStringLiteral("^From: Ann - .* Still there\\?$"), 30000).isEmpty());
        cid->keepScreen(QStringLiteral("arrived-after-restart"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !testSupport::readAll(ann->path(QStringLiteral("fMessage.dat"))).contains("Still there?"), 20000);
        QTest::qWait(500);
        QStringList bobNew = bob->files(QStringLiteral("OldMessages"));
        for (const QString &old : bobBefore)
            bobNew.removeOne(old);
        QCOMPARE(bobNew.size(), 1);
    }
};

QTEST_GUILESS_MAIN(e2e_conversation)
#include "e2e_conversation.moc"
