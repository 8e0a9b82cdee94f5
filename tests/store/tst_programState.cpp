// The program's state goes with its program context: each context has a state of its own, made
// at its first use, whose queue is on that context's directory; a newer context hides an older
// one's state and leaves it as it was. The send queue's tick hands the due entry over and sets
// the timer's interval.
#include "common/queueSamples.h"
#include "common/testSupport.h"
#include "platform/ProgramContext.h"
#include "store/ProgramState.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
std::unique_ptr<ProgramContext> contextOn(const QString &dir)
{
    ProgramOptions options;
    options.mainDir = dir;
    return std::make_unique<ProgramContext>(options);
}
} // namespace

class tst_programState : public QObject
{
    Q_OBJECT

private slots:
    void eachContextHasItsOwn()
    {
        QTemporaryDir dirA, dirB;
        QVERIFY(dirA.isValid() && dirB.isValid());
        const auto contextA = contextOn(dirA.path());
        ProgramState &a = programState();
        QCOMPARE(&programState(), &a); // made once
        a.pEntered = true;
        a.cascade.take(15360, 11520);
        QCOMPARE(a.sendQueue.store().queuePath(), QDir(dirA.path()).filePath("fMessage.dat"));

        auto contextB = contextOn(dirB.path());
        QPointer<ProgramState> b = &programState();
        QVERIFY(b.data() != &a);
        QVERIFY(!b->pEntered);
        QCOMPARE(b->cascade.h, 0.0);
        QCOMPARE(b->sendQueue.store().queuePath(), QDir(dirB.path()).filePath("fMessage.dat"));
        // The older state's queue stays on its own context's directory.
        QCOMPARE(a.sendQueue.store().queuePath(), QDir(dirA.path()).filePath("fMessage.dat"));

        contextB.reset();
        QVERIFY(b.isNull());
        QCOMPARE(&programState(), &a);
        QVERIFY(a.pEntered);
        QCOMPARE(a.cascade.h, 300.0);
        QCOMPARE(a.cascade.w, 130.0);
    }

    void tickHandsOverTheDueEntry()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto context = contextOn(dir.path());
        SendQueue &queue = programState().sendQueue;
        QCOMPARE(queue.timer().interval(), 5000);
        QVERIFY(!queue.timer().isActive());

        const QDateTime now(QDate(2026, 9, 4), QTime(10, 30));
        QVERIFY(testSupport::writeAll(QDir(dir.path()).filePath("fMessage.dat"),
                                      testSupport::crlfLines(testSupport::queueEntryLines(
                                          testSupport::scheduleLineAt(now.addSecs(-60)),
                                          QStringLiteral(",10.0.0.5"), QStringLiteral("Due")))));
        queue.timer().setInterval(60000);
        const QueueScheduler::TickResult result = queue.tick(now);
        QVERIFY(result.due);
        QCOMPARE(result.due->subject(), QStringLiteral("Due"));
        QVERIFY(result.delivery > 0);
        QCOMPARE(queue.timer().interval(), 5000);
        // The entry stays queued until its delivery has ended.
        QCOMPARE(queue.scheduler().deliveriesOpen(), 1);

        queue.timer().setInterval(60000);
        queue.restartTimer();
        QVERIFY(queue.timer().isActive());
        QCOMPARE(queue.timer().interval(), 5000);
        queue.timer().stop();
    }
};

QTEST_GUILESS_MAIN(tst_programState)
#include "tst_programState.moc"
