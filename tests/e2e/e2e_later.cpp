// Ann writes a message to Bob and sends it later: "Send Message Later..." of the File menu, the
// next minute typed into the send-time dialog, OK. Her copy keeps it in its queue and sends it
// when that minute has come; Bob's copy stores it then.
#include "common/queueSamples.h"
#include "common/testSupport.h"
#include "e2e/computer.h"
#include "e2e/officeNetwork.h"
#include "e2e/userActions.h"

#include <QDateTime>
#include <QTest>

#include <memory>

using namespace e2e;

class e2e_later : public QObject
{
    Q_OBJECT
    std::unique_ptr<OfficeNetwork> network;
    std::unique_ptr<Computer> ann, bob;

private slots:
    void initTestCase()
    {
        QString skip;
        startAnnAndBob(network, ann, bob, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
    }
    void cleanupTestCase()
    {
        ann.reset();
        bob.reset();
        network.reset();
    }

    void sendLaterInTheNextMinute()
    {
        // Time to type before the minute ends, and no change of AM and PM or of the day before
        // the next one: else the next minute is waited for.
        auto tooLate = [] {
            const QTime now = QTime::currentTime();
            return now.second() >= 40 || (now.minute() == 59 && (now.hour() == 11 || now.hour() == 23));
        };
        if (tooLate())
            QVERIFY(QTest::qWaitFor([&] { return !tooLate(); }, 90000));
        const QDateTime start = QDateTime::currentDateTime();
        const QDateTime due(start.date(), QTime(start.time().hour(), start.time().minute()).addSecs(60));

        Slip slip;
        slip.subject = QStringLiteral("Reminder");
        slip.name = QStringLiteral("Eve Park");
        slip.checks[5] = true; // will call again
        slip.textLines = QStringList{QStringLiteral("Meeting room 2.")};
        slip.recipientRows = {0};
        const QString window = composeMessage(*ann, slip);
        QVERIFY(!window.isEmpty());
        // File, Send Message Later...
        QVERIFY(ann->keys(window, {QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Down"),
                                   QStringLiteral("Return")}));
        const QString dialog = ann->waitForWindow(QStringLiteral("^Send at what date and time\\?$"));
        QVERIFY(!dialog.isEmpty());
        // Today is chosen; the caret starts in the hour.
        const int hour12 = due.time().hour() % 12 == 0 ? 12 : due.time().hour() % 12;
        QVERIFY(ann->keys(dialog,
                          {QStringLiteral("End"), QStringLiteral("BackSpace"), QStringLiteral("BackSpace")}));
        QVERIFY(ann->type(dialog, QString::number(hour12)));
        QVERIFY(ann->keys(dialog, {QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("BackSpace"),
                                   QStringLiteral("BackSpace")}));
        QVERIFY(ann->type(dialog, QStringLiteral("%1").arg(due.time().minute(), 2, 10, QLatin1Char('0'))));
        QVERIFY(ann->keys(dialog, {QStringLiteral("Tab"), QStringLiteral("Tab")}));
        ann->keepScreen(QStringLiteral("send-time"));
        QVERIFY(ann->keys(dialog, {QStringLiteral("Return")}));
        QVERIFY(ann->waitForGone(QStringLiteral("^Send at what date and time\\?$")));
        QVERIFY(ann->waitForGone(QStringLiteral("New Message$")));

        // Queued for that minute, to Bob.
        const QStringList queued = fileLines(ann->path(QStringLiteral("fMessage.dat")));
        const QString schedule = testSupport::scheduleLineAt(due);
        QCOMPARE(queued.mid(1, 2), (QStringList{schedule, QStringLiteral(",") + bob->address().toString()}));
        QVERIFY(bob->files(QStringLiteral("OldMessages")).isEmpty());

        // Bob's copy stores it once the minute has come (the queue is looked at every minute).
        const QString stored = waitForNewFile(*bob, QStringLiteral("OldMessages"), {}, 150000);
        verifyStoredMessage(*bob, stored, *ann, due, receivedLines(slip));
        QVERIFY(!bob->waitForWindow(QStringLiteral("^From: Ann - .* Reminder$")).isEmpty());
        bob->keepScreen(QStringLiteral("received"));
        verifyStoredMessage(*ann, waitForNewFile(*ann, QStringLiteral("OldMessages/Sent"), {}), *bob, due,
                            sentLines(slip));
        // It leaves Ann's queue once its Sent copy is written.
        QTRY_VERIFY_WITH_TIMEOUT(!fileLines(ann->path(QStringLiteral("fMessage.dat"))).contains(schedule),
                                 10000);
    }
};

QTEST_GUILESS_MAIN(e2e_later)
#include "e2e_later.moc"
