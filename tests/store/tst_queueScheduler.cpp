// The scheduled sender's tick against a real queue file: when an entry is due, in which order
// entries go out, the timer's interval, the cached look-ahead and its reset by every change
// through the store, a queue that is not read again while it has not changed, damage that is
// passed over and reported once, and an entry that stays queued until its delivery has ended.
#include "common/queueSamples.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"
#include "store/queueMessage.h"
#include "store/queueScheduler.h"
#include "store/queueStore.h"
#include "store/sendQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using queueFile::EntryLocator;
using testSupport::crlfLines;
using testSupport::queueEntryLines;

namespace
{
const QDate today(2026, 9, 4);

QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 9, day), QTime(hour, minute, second));
}

QByteArray entry(const QString &schedule, const QString &subject)
{
    return crlfLines(queueEntryLines(schedule, QStringLiteral(",10.0.0.5"), subject));
}

QString subjectOf(const QueueScheduler::TickResult &r)
{
    return r.due ? r.due->subject() : QString();
}

// Writes bytes into the file in place (the same file) and gives it back the modification time
// it had: a change that only the contents can tell. With laterBy, its modification time moves
// on by that many seconds.
bool overwriteKeepingTime(const QString &path, const QByteArray &bytes, int laterBy = 0)
{
    struct stat before;
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_sec += laterBy;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
} // namespace

class tst_queueScheduler : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void due_data();
    void due();
    void dueEntriesGoInFileOrder();
    void emptyAndMissingQueue();
    void earliestEntryIsCached();
    void earlierOfOneDayGoesOutAtItsTime_data();
    void earlierOfOneDayGoesOutAtItsTime();
    void stoppedDeliveryGoesOutAgainAfterAnIdleTick_data();
    void stoppedDeliveryGoesOutAgainAfterAnIdleTick();
    void changeThroughTheStoreIsSeen();
    void damageIsPassedOverAndReportedOnce();
    void deliveryKeepsTheEntryQueued_data();
    void deliveryKeepsTheEntryQueued();
    void failedTakeOutKeepsTheEntry();
    void takeOutOnAnotherThread_data();
    void takeOutOnAnotherThread();
    void sendQueueRetriesOnItsDiskThread();
    void endWritesTheCopyBeforeTheTakeOut();
    void deliveredRecipientLeavesTheEntry_data();
    void deliveredRecipientLeavesTheEntry();
    void failedRecipientKeptInAnEntryOfItsOwn_data();
    void failedRecipientKeptInAnEntryOfItsOwn();
    void holdBeforeTheWrite_data();
    void holdBeforeTheWrite();
    void unchangedQueueIsNotReadAgain_data();
    void unchangedQueueIsNotReadAgain();
    void queueBeyondTheLimit();

private:
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    QByteArray queueBytes() const { return testSupport::readAll(path("fMessage.dat")); }
    void writeQueue(const QByteArray &bytes) { QVERIFY(testSupport::writeAll(path("fMessage.dat"), bytes)); }
    // The delivery has ended, its entry taken out at once: the take-out's notice.
    QString endDelivery(int delivery)
    {
        const std::optional<EntryLocator> which = m_scheduler->takeOutBegun(delivery);
        return which ? m_scheduler->takeOutDone(delivery, m_store->takeOut(*which)) : QString();
    }
    // A tick as the send queue makes it: the failed take-outs tried again first (made at once
    // here), their notices dropped.
    QueueScheduler::TickResult tickAfterRetries(const QDateTime &now)
    {
        for (const QueueScheduler::TakeOut &again : m_scheduler->retriesBegun())
            m_scheduler->takeOutDone(again.delivery, m_store->takeOut(again.entry));
        return m_scheduler->tick(now);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QueueStore> m_store;
    std::unique_ptr<QueueScheduler> m_scheduler;
};

void tst_queueScheduler::init()
{
    m_scheduler.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<QueueStore>(m_dir->path());
    m_scheduler = std::make_unique<QueueScheduler>(*m_store);
}

void tst_queueScheduler::due_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");
    QTest::newRow("at its time") << "9/4/2026,10:30:00 AM" << at(4, 10, 30, 0) << true;
    QTest::newRow("a second before") << "9/4/2026,10:30:00 AM" << at(4, 10, 29, 59) << false;
    QTest::newRow("yesterday, early today") << "9/3/2026,11:59:00 PM" << at(4, 0, 0, 1) << true;
    QTest::newRow("yesterday, later time of day") << "9/3/2026,11:00:00 AM" << at(4, 8, 0) << true;
    QTest::newRow("two-digit year") << "9/4/26,10:30:00 AM" << at(4, 10, 30) << true;
    QTest::newRow("tomorrow, earlier time of day") << "9/5/2026,1:00:00 AM" << at(4, 23, 59, 59) << false;
    QTest::newRow("half past midnight") << "9/4/2026,12:30:00 AM" << at(4, 0, 30) << true;
}

void tst_queueScheduler::due()
{
    QFETCH(QString, schedule);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    const QByteArray bytes = entry(schedule, "Lunch");
    writeQueue(bytes);
    const auto r = m_scheduler->tick(now);
    QCOMPARE(r.due.has_value(), due);
    QCOMPARE(r.interval.value_or(0), due ? 5000 : 0);
    QCOMPARE(queueBytes(), bytes);
    QVERIFY(r.notice.isEmpty());
}

// One entry per tick in file order (not in order of their times), 5 s apart; an entry in
// delivery is not handed out again. Both leave the queue when their deliveries have ended, and
// the empty queue switches to 60 s.
void tst_queueScheduler::dueEntriesGoInFileOrder()
{
    const QByteArray first = entry("9/4/2026,10:00:00 AM", "First"),
                     second = entry("9/4/2026,9:00:00 AM", "Second");
    writeQueue(first + second);
    const QDateTime now = at(4, 10, 30);
    auto r = m_scheduler->tick(now);
    QCOMPARE(subjectOf(r), QString("First"));
    QCOMPARE(r.interval.value_or(0), 5000);
    const int firstDelivery = r.delivery;
    r = m_scheduler->tick(now);
    QCOMPARE(subjectOf(r), QString("Second"));
    QCOMPARE(r.interval.value_or(0), 5000);
    QVERIFY(r.delivery != firstDelivery);
    const int secondDelivery = r.delivery;
    r = m_scheduler->tick(now);
    QVERIFY(!r.due && !r.interval);
    QCOMPARE(queueBytes(), first + second);

    QCOMPARE(endDelivery(firstDelivery), QString());
    QCOMPARE(queueBytes(), second);
    QVERIFY(!m_scheduler->tick(now).due);
    QCOMPARE(endDelivery(secondDelivery), QString());
    QCOMPARE(queueBytes(), QByteArray());
    r = m_scheduler->tick(now);
    QVERIFY(!r.due);
    QCOMPARE(r.interval.value_or(0), 60000);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
    QCOMPARE(m_scheduler->deliveriesOpen(), 0);
}

void tst_queueScheduler::emptyAndMissingQueue()
{
    // No file: nothing changes.
    m_scheduler->nextDate = today;
    auto r = m_scheduler->tick(at(4, 10, 0));
    QVERIFY(!r.interval && !r.due && r.notice.isEmpty());
    QCOMPARE(m_scheduler->nextDate, today);

    // An empty file: 60 s and the cache at its reset values.
    writeQueue(QByteArray());
    m_scheduler->lastQueueLen = 77;
    r = m_scheduler->tick(at(4, 10, 0));
    QCOMPARE(r.interval.value_or(0), 60000);
    QCOMPARE(m_scheduler->nextDate, QDate(2099, 12, 31));
    QCOMPARE(m_scheduler->nextTime, QTime(12, 59, 59));
    QCOMPARE(m_scheduler->lastQueueLen, qint64(0));
}

// The only entry three days ahead: the first tick reads the queue and caches it, the next one
// switches to 60 s, and later ticks end at the cache without reading the file (a change of
// the same length made behind the store's back goes unseen) until the entry's time comes.
void tst_queueScheduler::earliestEntryIsCached()
{
    writeQueue(entry("9/8/2026,2:00:00 PM", "Later") + entry("9/7/2026,3:00:00 PM", "Soon") +
               entry("9/7/2026,9:05:00 AM", "Soonest"));
    auto r = m_scheduler->tick(at(4, 10, 0));
    QVERIFY(!r.due && !r.interval);
    QCOMPARE(m_scheduler->nextDate, QDate(2026, 9, 7));
    QCOMPARE(m_scheduler->nextTime, QTime(9, 5));
    QCOMPARE(m_scheduler->lastQueueLen, QFileInfo(path("fMessage.dat")).size());

    r = m_scheduler->tick(at(4, 10, 0, 5));
    QCOMPARE(r.interval.value_or(0), 60000);

    QByteArray behindTheBack = queueBytes();
    behindTheBack.replace("9/8/2026", "9/1/2026");
    writeQueue(behindTheBack);
    r = m_scheduler->tick(at(6, 23, 0));
    QVERIFY(!r.due);
    QCOMPARE(r.interval.value_or(0), 60000);
    r = m_scheduler->tick(at(7, 9, 4, 59)); // the cached day, before the cached time
    QVERIFY(!r.due);
    QCOMPARE(r.interval.value_or(0), 60000);
    r = m_scheduler->tick(at(7, 9, 5)); // the cached entry is due: the queue is read again
    QCOMPARE(subjectOf(r), QString("Later"));
}

// Two entries ahead on the same day, in either order in the file: the cache holds the earlier
// time of day, so the tick a second before it reads nothing and the one at its exact time hands
// it out.
void tst_queueScheduler::earlierOfOneDayGoesOutAtItsTime_data()
{
    QTest::addColumn<bool>("earlierFirst");
    QTest::newRow("earlier first in the file") << true;
    QTest::newRow("later first in the file") << false;
}

void tst_queueScheduler::earlierOfOneDayGoesOutAtItsTime()
{
    QFETCH(bool, earlierFirst);
    const QByteArray earlier = entry("9/6/2026,9:15:30 AM", "Earlier"),
                     later = entry("9/6/2026,4:00:00 PM", "Later");
    writeQueue(earlierFirst ? earlier + later : later + earlier);
    auto r = m_scheduler->tick(at(4, 10, 0));
    QVERIFY(!r.due);
    QCOMPARE(m_scheduler->nextDate, QDate(2026, 9, 6));
    QCOMPARE(m_scheduler->nextTime, QTime(9, 15, 30));
    r = m_scheduler->tick(at(6, 9, 15, 29));
    QVERIFY(!r.due);
    QCOMPARE(r.interval.value_or(0), 60000);
    r = m_scheduler->tick(at(6, 9, 15, 30));
    QCOMPARE(subjectOf(r), QString("Earlier"));
    QCOMPARE(r.interval.value_or(0), 5000);
}

// A delivery stops (the sender went away) after a tick that read the queue and found nothing
// else due: the file is unchanged, yet the next tick reads it again and hands the entry out.
void tst_queueScheduler::stoppedDeliveryGoesOutAgainAfterAnIdleTick_data()
{
    QTest::addColumn<bool>("entryAhead"); // another entry waits for a later day (cached)
    QTest::newRow("alone in the queue") << false;
    QTest::newRow("an entry ahead") << true;
}

void tst_queueScheduler::stoppedDeliveryGoesOutAgainAfterAnIdleTick()
{
    QFETCH(bool, entryAhead);
    writeQueue(entry("9/4/2026,9:00:00 AM", "Again") +
               (entryAhead ? entry("9/9/2026,9:00:00 AM", "Ahead") : QByteArray()));
    const QDateTime now = at(4, 10, 0);
    const auto first = m_scheduler->tick(now);
    QCOMPARE(subjectOf(first), QString("Again"));
    for (int i = 1; i <= 2; ++i)
        QVERIFY(!m_scheduler->tick(now.addSecs(5 * i)).due);
    m_scheduler->deliveryStopped(first.delivery);
    const auto again = m_scheduler->tick(now.addSecs(15));
    QCOMPARE(subjectOf(again), QString("Again"));
    QVERIFY(again.delivery != first.delivery);
    QCOMPARE(m_scheduler->deliveriesOpen(), 1);
}

// Every writer's change resets the cache: a new send time of the same length is honoured at
// the next tick.
void tst_queueScheduler::changeThroughTheStoreIsSeen()
{
    writeQueue(entry("9/8/2026,2:00:00 PM", "Moved"));
    m_scheduler->tick(at(4, 10, 0));
    QCOMPARE(m_scheduler->tick(at(4, 10, 0, 5)).interval.value_or(0), 60000);
    const qint64 length = QFileInfo(path("fMessage.dat")).size();

    QVERIFY(m_store->replaceSchedule(EntryLocator::at(0), "9/1/2026,2:00:00 PM").ok());
    QCOMPARE(QFileInfo(path("fMessage.dat")).size(), length);
    QCOMPARE(m_scheduler->nextDate, QDate(2099, 12, 31));
    QCOMPARE(subjectOf(m_scheduler->tick(at(4, 10, 0, 10))), QString("Moved"));
}

// Damage between two due entries: both entries go out, the damaged lines stay as they are,
// and the damage is reported once.
void tst_queueScheduler::damageIsPassedOverAndReportedOnce()
{
    const QByteArray cut = crlfLines(queueEntryLines("9/4/2026,9:00:00 AM").mid(0, 7));
    const QByteArray noDate = entry("9/4/2026 9:00:00 AM", "No date");
    writeQueue(entry("9/4/2026,9:00:00 AM", "First") + cut + noDate + entry("9/4/2026,9:30:00 AM", "Second"));
    auto r = m_scheduler->tick(at(4, 10, 0));
    QCOMPARE(subjectOf(r), QString("First"));
    QVERIFY2(r.notice.contains("2 messages") && r.notice.contains("fMessage.dat"), qPrintable(r.notice));
    endDelivery(r.delivery);
    r = m_scheduler->tick(at(4, 10, 0, 5));
    QCOMPARE(subjectOf(r), QString("Second"));
    QVERIFY(r.notice.isEmpty());
    endDelivery(r.delivery);
    for (int i = 0; i < 3; ++i) {
        r = m_scheduler->tick(at(4, 10, 1, i));
        QVERIFY(!r.due);
        QVERIFY(r.notice.isEmpty());
    }
    QCOMPARE(queueBytes(), cut + noDate);
}

// An entry handed out stays queued while it is delivered, is not handed out again meanwhile
// (the next due entry goes out instead), and leaves the queue only when its delivery has ended.
// A delivery that stops before its end leaves it queued, and it goes out again. An entry that
// the user changed or took out meanwhile stays as the user left it.
void tst_queueScheduler::deliveryKeepsTheEntryQueued_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens to the queue during the delivery
    QTest::addColumn<bool>("ends");         // the delivery ends (else it stops)
    QTest::addColumn<QStringList>("left");  // the subjects queued afterwards
    QTest::newRow("delivered or given back") << "" << true << QStringList{"Next"};
    QTest::newRow("stopped: goes out again") << "" << false << QStringList{"Sent", "Next"};
    QTest::newRow("send time changed meanwhile") << "reschedule" << true << QStringList{"Sent", "Next"};
    QTest::newRow("deleted meanwhile") << "delete" << true << QStringList{"Next"};
    QTest::newRow("an equal entry") << "twin" << true << QStringList{"Next", "Sent"};
}

void tst_queueScheduler::deliveryKeepsTheEntryQueued()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, ends);
    QFETCH(QStringList, left);
    const QByteArray sent = entry("9/4/2026,9:00:00 AM", "Sent");
    writeQueue(sent + entry("9/4/2026,9:30:00 AM", "Next"));
    const QDateTime now = at(4, 10, 0);
    auto handedOut = m_scheduler->tick(now);
    QCOMPARE(subjectOf(handedOut), QString("Sent"));
    QCOMPARE(queueBytes().left(sent.size()), sent);
    QCOMPARE(m_scheduler->deliveriesOpen(), 1);

    // The next tick passes over the entry in delivery to the next due one.
    auto next = m_scheduler->tick(now);
    QCOMPARE(subjectOf(next), QString("Next"));
    m_scheduler->deliveryStopped(next.delivery);

    const QStringList sentLines = handedOut.due->entryLines();
    if (meanwhile == "reschedule")
        QVERIFY(m_store->replaceSchedule(EntryLocator::matching(0, sentLines), "9/5/2026,9:00:00 AM").ok());
    if (meanwhile == "delete")
        QVERIFY(m_store->takeOut(EntryLocator::matching(0, sentLines)).ok());
    if (meanwhile == "twin")
        QVERIFY(m_store->append(*handedOut.due).ok());

    if (ends) {
        QCOMPARE(endDelivery(handedOut.delivery), QString());
    } else {
        m_scheduler->deliveryStopped(handedOut.delivery);
        QCOMPARE(subjectOf(m_scheduler->tick(now)), QString("Sent"));
    }
    auto queued = [this] {
        const auto queue = m_store->read();
        QStringList subjects;
        for (const auto &e : queue->entries)
            subjects << e.subject();
        return subjects;
    };
    QCOMPARE(queued(), left);
    // The end of a delivery is taken once: a second report changes nothing.
    QCOMPARE(endDelivery(handedOut.delivery), QString());
    QCOMPARE(queued(), left);
}

// The queue cannot be rewritten when the delivery ends: the entry stays queued, the failure is
// told once, the entry is not handed out again, and the take-out is made once it can be.
void tst_queueScheduler::failedTakeOutKeepsTheEntry()
{
    const QByteArray bytes = entry("9/4/2026,9:00:00 AM", "Stuck");
    writeQueue(bytes);
    auto r = m_scheduler->tick(at(4, 10, 0));
    QCOMPARE(subjectOf(r), QString("Stuck"));
    QVERIFY(QDir(m_dir->path()).mkpath("temp.dat/x"));
    const QString notice = endDelivery(r.delivery);
    QVERIFY2(notice.contains("temp.dat") && notice.contains("fMessage.dat"), qPrintable(notice));
    QCOMPARE(queueBytes(), bytes);
    for (int i = 0; i < 3; ++i) {
        r = tickAfterRetries(at(4, 10, 0, 5 + i));
        QVERIFY(!r.due);
        QVERIFY2(r.notice.isEmpty(), qPrintable(r.notice));
    }
    QCOMPARE(queueBytes(), bytes);
    QCOMPARE(m_scheduler->deliveriesOpen(), 1);

    QVERIFY(QDir(path("temp.dat")).removeRecursively());
    r = tickAfterRetries(at(4, 10, 1));
    QVERIFY(!r.due);
    QCOMPARE(queueBytes(), QByteArray());
    QCOMPARE(m_scheduler->deliveriesOpen(), 0);
}

// The take-out made on another thread (the end of a delivery away from the windows): while it
// is under way the entry is neither handed out again nor taken out by a tick, and its end is not
// taken twice; its outcome is then taken as a take-out made at once would be (a failure told once and the
// take-out made at a later tick).
void tst_queueScheduler::takeOutOnAnotherThread_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("taken out") << false;
    QTest::newRow("fails, made at a later tick") << true;
}

void tst_queueScheduler::takeOutOnAnotherThread()
{
    QFETCH(bool, fails);
    const QByteArray bytes = entry("9/4/2026,9:00:00 AM", "Sent");
    writeQueue(bytes);
    const auto handedOut = m_scheduler->tick(at(4, 10, 0));
    QCOMPARE(subjectOf(handedOut), QString("Sent"));
    const std::optional<EntryLocator> which = m_scheduler->takeOutBegun(handedOut.delivery);
    QVERIFY(which);

    // Under way: nothing handed out or taken out here, and the end not begun twice.
    QVERIFY(!tickAfterRetries(at(4, 10, 0, 5)).due);
    QCOMPARE(endDelivery(handedOut.delivery), QString());
    QVERIFY(!m_scheduler->takeOutBegun(handedOut.delivery));
    QVERIFY(m_scheduler->retriesBegun().isEmpty());
    QCOMPARE(queueBytes(), bytes);

    if (fails)
        QVERIFY(QDir(m_dir->path()).mkpath("temp.dat/x"));
    QueueStore::WriteResult taken = queueFile::queueEntry();
    std::thread([&] { taken = m_store->takeOut(*which); }).join();
    const QString notice = m_scheduler->takeOutDone(handedOut.delivery, taken);
    QCOMPARE(notice.contains("fMessage.dat"), fails);
    QCOMPARE(m_scheduler->deliveriesOpen(), fails ? 1 : 0);
    QCOMPARE(queueBytes(), fails ? bytes : QByteArray());

    QVERIFY(QDir(path("temp.dat")).removeRecursively());
    QVERIFY(!tickAfterRetries(at(4, 10, 1)).due);
    QCOMPARE(queueBytes(), QByteArray());
    QCOMPARE(m_scheduler->deliveriesOpen(), 0);
}

// The send queue tries a failed take-out again at its next tick, on its disk thread: on a disk
// whose syncs are slow the tick does not wait for the rewrite, and the entry leaves the queue
// once it is written.
void tst_queueScheduler::sendQueueRetriesOnItsDiskThread()
{
    const QByteArray bytes = entry("9/4/2026,9:00:00 AM", "Stuck");
    writeQueue(bytes);
    SendQueue queue([directory = m_dir->path()] { return directory; });
    const auto handedOut = queue.tick(at(4, 10, 0));
    QCOMPARE(subjectOf(handedOut), QString("Stuck"));
    QVERIFY(QDir(m_dir->path()).mkpath("temp.dat/x"));
    std::optional<QString> notice;
    queue.endOnDisk(handedOut.delivery, {}, &queue, [&](const QString &told) { notice = told; });
    QTRY_VERIFY(notice);
    QVERIFY2(notice->contains("fMessage.dat"), qPrintable(*notice));
    QCOMPARE(queueBytes(), bytes);

    QVERIFY(QDir(path("temp.dat")).removeRecursively());
    const testSupport::SlowSyncs slow(800); // the rewrite's two syncs: 1.6 s on this thread
    QElapsedTimer tick;
    tick.start();
    QVERIFY(!queue.tick(at(4, 10, 1)).due);
    QVERIFY2(tick.elapsed() < 700, qPrintable(QStringLiteral("the tick took %1 ms").arg(tick.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(queue.scheduler().deliveriesOpen(), 0, 10000);
    QCOMPARE(queueBytes(), QByteArray());
    QVERIFY(slow.begun() >= 1);
}

// At a delivery's end the work given first (the Sent copy) runs while the entry is still queued,
// and the entry is taken out only after it: a stop in between leaves the message queued, never
// gone without its copy.
void tst_queueScheduler::endWritesTheCopyBeforeTheTakeOut()
{
    const QByteArray bytes = entry("9/4/2026,9:00:00 AM", "Sent");
    writeQueue(bytes + entry("9/4/2026,11:00:00 AM", "Later"));
    SendQueue queue([directory = m_dir->path()] { return directory; });
    const auto handedOut = queue.tick(at(4, 10, 0));
    QCOMPARE(subjectOf(handedOut), QString("Sent"));
    std::optional<QByteArray> queuedAtTheCopy;
    std::optional<QString> notice;
    queue.endOnDisk(
        handedOut.delivery, [&] { queuedAtTheCopy = queueBytes(); }, &queue,
        [&](const QString &told) { notice = told; });
    QTRY_VERIFY(notice);
    QCOMPARE(*notice, QString());
    QVERIFY(queuedAtTheCopy);
    QCOMPARE(queuedAtTheCopy->left(bytes.size()), bytes);
    QCOMPARE(queueBytes(), entry("9/4/2026,11:00:00 AM", "Later"));
    QCOMPARE(queue.scheduler().deliveriesOpen(), 0);
}

// A recipient that confirmed leaves the entry in delivery, the change made on another thread:
// while it is under way, and once it is made, no tick hands the entry out in either form, and
// the delivery then holds the entry as changed, so that its end takes that out and a stop hands
// that out again. So it does when only the sync of the queue's folder fails: the new queue stands,
// and an entry still held as it was would be handed out again to the recipient already served. A
// change that is not made (the queue cannot be rewritten, or the user moved the message to another
// time meanwhile) leaves the delivery holding the entry as it was.
void tst_queueScheduler::deliveredRecipientLeavesTheEntry_data()
{
    QTest::addColumn<QString>("meanwhile");   // "", "unsynced", "fails" or "reschedule"
    QTest::addColumn<bool>("ends");           // the delivery ends (else it stops)
    QTest::addColumn<QStringList>("changed"); // "subject:recipients" of every entry, after the change
    QTest::addColumn<QStringList>("left");    // the same after the delivery's end or stop
    const QString later = "Later:10.0.0.5";
    QTest::newRow("made, then the end")
        << "" << true << QStringList{"Sent:10.0.0.2,10.0.0.3", later} << QStringList{later};
    QTest::newRow("made, then stopped") << "" << false << QStringList{"Sent:10.0.0.2,10.0.0.3", later}
                                        << QStringList{"Sent:10.0.0.2,10.0.0.3", later};
    QTest::newRow("made, its folder not synced, then the end")
        << "unsynced" << true << QStringList{"Sent:10.0.0.2,10.0.0.3", later} << QStringList{later};
    QTest::newRow("the queue cannot be rewritten")
        << "fails" << true << QStringList{"Sent:10.0.0.1,10.0.0.2,10.0.0.3", later} << QStringList{later};
    QTest::newRow("moved to another time meanwhile")
        << "reschedule" << true << QStringList{"Sent:10.0.0.1,10.0.0.2,10.0.0.3", later}
        << QStringList{"Sent:10.0.0.1,10.0.0.2,10.0.0.3", later};
}

void tst_queueScheduler::deliveredRecipientLeavesTheEntry()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, ends);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, left);
    writeQueue(crlfLines(queueEntryLines("9/4/2026,9:00:00 AM", ",10.0.0.1,10.0.0.2,10.0.0.3", "Sent")) +
               entry("9/4/2026,11:00:00 AM", "Later"));
    auto queued = [this] {
        QStringList out;
        const auto queue = m_store->read();
        for (const auto &e : queue->entries)
            out << e.subject() + u':' + e.recipients();
        return out;
    };
    const QDateTime now = at(4, 10, 0);
    const auto handedOut = m_scheduler->tick(now);
    QCOMPARE(subjectOf(handedOut), QString("Sent"));

    const auto change = m_scheduler->recipientChangeBegun(handedOut.delivery, "10.0.0.1");
    QVERIFY(change);
    QCOMPARE(change->recipientLine, QString(",10.0.0.2,10.0.0.3"));
    QVERIFY(!m_scheduler->recipientChangeBegun(handedOut.delivery, "10.0.0.2")); // one at a time
    QVERIFY(!m_scheduler->tick(now.addSecs(5)).due);
    if (meanwhile == "reschedule")
        QVERIFY(m_store->replaceSchedule(change->entry, "9/5/2026,9:00:00 AM").ok());
    if (meanwhile == "fails")
        QVERIFY(QDir(m_dir->path()).mkpath("temp.dat/x"));
    QueueStore::WriteResult result = queueFile::queueEntry();
    std::thread([&] {
        std::optional<testSupport::FailingSyncs> failingSyncs;
        if (meanwhile == "unsynced")
            failingSyncs.emplace(legacy::SyncKind::Folder);
        result = QueueStore(m_dir->path()).replaceRecipients(change->entry, change->recipientLine);
    }).join();
    QCOMPARE(result.ok(), meanwhile.isEmpty());
    if (meanwhile == "unsynced")
        QCOMPARE(result.kind(), QueueStore::WriteFailure::Unsynced);
    // Written, its answer not back yet: the queue is read again (its length changed), and the
    // entry as changed is passed over.
    QVERIFY(!m_scheduler->tick(now.addSecs(10)).due);
    m_store->changedElsewhere(); // as the send queue tells its store's listeners
    m_scheduler->recipientChangeDone(handedOut.delivery, result);
    QVERIFY(QDir(path("temp.dat")).removeRecursively());
    QVERIFY(!m_scheduler->tick(now.addSecs(15)).due);
    QCOMPARE(queued(), changed);
    QCOMPARE(m_scheduler->deliveriesOpen(), 1);

    if (ends) {
        QCOMPARE(endDelivery(handedOut.delivery), QString());
        QCOMPARE(m_scheduler->deliveriesOpen(), 0);
    } else {
        m_scheduler->deliveryStopped(handedOut.delivery);
        const auto again = m_scheduler->tick(now.addSecs(20));
        QVERIFY(again.due);
        QCOMPARE(again.due->recipients(), QString("10.0.0.2,10.0.0.3"));
    }
    QCOMPARE(queued(), left);
}

// A recipient of a delivery failed and the message is kept for it, on the send queue's disk
// thread: the message for that address alone is appended, and only when it is there does the
// address leave the delivery's entry, which is never left naming no one. At the delivery's end
// (the last recipient failed) the work given first runs while the delivery's entry is still
// queued, and that entry is taken out only when the new one is there; else it stays, held by its
// delivery: neither handed out again nor taken out later. Every entry stays held in this run.
void tst_queueScheduler::failedRecipientKeptInAnEntryOfItsOwn_data()
{
    QTest::addColumn<QString>("recipients"); // of the entry in delivery
    QTest::addColumn<bool>("ending");        // the failed recipient is the delivery's last
    QTest::addColumn<bool>("writable");      // the queue can be rewritten
    QTest::addColumn<QStringList>("after");  // the recipients of every entry afterwards
    QTest::addColumn<int>("open");           // deliveries still holding an entry
    QTest::newRow("one of three") << "10.0.0.1,10.0.0.2,10.0.0.3" << false << true
                                  << QStringList{"10.0.0.1,10.0.0.3", "Later:10.0.0.5", "10.0.0.2"} << 2;
    QTest::newRow("the only address left")
        << "10.0.0.2" << false << true << QStringList{"10.0.0.2", "Later:10.0.0.5", "10.0.0.2"} << 2;
    QTest::newRow("its own entry cannot be written")
        << "10.0.0.1,10.0.0.2,10.0.0.3" << false << false
        << QStringList{"10.0.0.1,10.0.0.2,10.0.0.3", "Later:10.0.0.5"} << 1;
    QTest::newRow("the last, with the end")
        << "10.0.0.1,10.0.0.2" << true << true << QStringList{"Later:10.0.0.5", "10.0.0.2"} << 1;
    QTest::newRow("the last, its own entry cannot be written")
        << "10.0.0.2" << true << false << QStringList{"10.0.0.2", "Later:10.0.0.5"} << 1;
}

void tst_queueScheduler::failedRecipientKeptInAnEntryOfItsOwn()
{
    QFETCH(QString, recipients);
    QFETCH(bool, ending);
    QFETCH(bool, writable);
    QFETCH(QStringList, after);
    QFETCH(int, open);
    const QByteArray sent = crlfLines(queueEntryLines("9/4/2026,9:00:00 AM", "," + recipients, "Sent"));
    // A later entry marks itself (by subject), to show that it stays where it is.
    writeQueue(sent + entry("9/4/2099,9:00:00 AM", "Later"));
    auto queued = [this] {
        QStringList out;
        const auto queue = m_store->read();
        for (const auto &e : queue->entries)
            out << (e.subject() == "Later" ? "Later:" + e.recipients() : e.recipients());
        return out;
    };
    SendQueue queue([directory = m_dir->path()] { return directory; });
    const QDateTime now = QDateTime::currentDateTime().addSecs(60);
    const auto handedOut = queue.tick(now);
    QCOMPARE(subjectOf(handedOut), QString("Sent"));
    const Message message = queueFile::toMessage(*handedOut.due, "Ann", "10.0.0.12");
    if (!writable)
        QVERIFY(QDir(m_dir->path()).mkpath("temp.dat/x"));

    std::optional<QueueStore::WriteResult> added;
    int held = -1;
    std::optional<QStringList> queuedFirst;
    std::optional<QString> notice;
    if (ending) {
        queue.endKeepingOnDisk(
            handedOut.delivery, message, "10.0.0.2", [&] { queuedFirst = queued(); }, &queue,
            [&](const QueueStore::WriteResult &result, int delivery, const QString &told) {
                added = result;
                held = delivery;
                notice = told;
            });
    } else {
        queue.keepFailedOnDisk(handedOut.delivery, message, "10.0.0.2", &queue,
                               [&](const QueueStore::WriteResult &result, int delivery) {
                                   added = result;
                                   held = delivery;
                               });
    }
    QTRY_VERIFY_WITH_TIMEOUT(added, 30000);
    QCOMPARE(added->ok(), writable);
    QCOMPARE(held != 0, writable);
    if (ending) {
        QCOMPARE(*notice, QString());
        QVERIFY(queuedFirst);
        QCOMPARE(queuedFirst->value(0), recipients); // the delivery's entry is still there
    }
    QVERIFY(QDir(path("temp.dat")).removeRecursively());
    QCOMPARE(queued(), after);
    QCOMPARE(queue.scheduler().deliveriesOpen(), open);

    // Nothing is handed out again or taken out at later ticks of this run.
    for (int i = 1; i <= 2; ++i) {
        const auto later = queue.tick(now.addSecs(5 * i));
        QVERIFY2(!later.due, qPrintable(later.due ? later.due->recipients() : QString()));
    }
    QTest::qWait(100);
    QCOMPARE(queued(), after);
    QCOMPARE(queue.scheduler().deliveriesOpen(), open);
}

// An entry written on another thread for a delivery of its own is held from before it is
// written: a tick that reads the queue while the write is under way, or after it, does not hand
// it out; one whose write failed is not held, and an equal entry already queued is not held in its
// place.
void tst_queueScheduler::holdBeforeTheWrite_data()
{
    QTest::addColumn<bool>("added");
    QTest::newRow("added") << true;
    QTest::newRow("not added") << false;
}

void tst_queueScheduler::holdBeforeTheWrite()
{
    QFETCH(bool, added);
    const QByteArray waiting = entry("9/4/2026,11:00:00 AM", "Later");
    writeQueue(waiting);
    QVERIFY(!m_scheduler->tick(at(4, 10, 0)).due);
    const queueFile::queueEntry sent = queueFile::parse(entry("9/4/2026,10:00:00 AM", "Now")).entries.first();
    const int delivery = m_scheduler->holdAhead(sent);
    QVERIFY(delivery != 0);
    if (added) {
        bool written = false;
        std::thread([&] { written = QueueStore(m_dir->path()).append(sent).ok(); }).join();
        QVERIFY(written);
    }
    QVERIFY(!m_scheduler->tick(at(4, 10, 0, 5)).due); // the write over, its answer not back yet
    QCOMPARE(m_scheduler->holdAdded(delivery, added), added);
    QVERIFY(!m_scheduler->tick(at(4, 10, 0, 10)).due);
    QCOMPARE(m_scheduler->deliveriesOpen(), added ? 1 : 0);
    if (!added)
        return;
    // The delivery ends: its entry, and only it, goes.
    QCOMPARE(endDelivery(delivery), QString());
    QCOMPARE(queueBytes(), waiting);
    QCOMPARE(m_scheduler->deliveriesOpen(), 0);
}

// Once a reading has found nothing due, a queue file that has not changed (length,
// modification time, file) is not read again: a change of its contents that keeps all three is
// not seen, any change of the time is. The queue holds only junk, or only an entry in delivery.
void tst_queueScheduler::unchangedQueueIsNotReadAgain_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after"); // the same length, with a due entry "Hidden"
    const QByteArray hidden = entry("9/4/2026,9:00:00 AM", "Hidden");
    QTest::newRow("junk") << QByteArray(hidden.size() - 2, 'x') + "\r\n" << hidden;
    QTest::newRow("an entry in delivery") << entry("9/4/2026,9:00:00 AM", "Sender") << hidden;
}

void tst_queueScheduler::unchangedQueueIsNotReadAgain()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QCOMPARE(before.size(), after.size());
    writeQueue(before);
    QueueScheduler::TickResult r = m_scheduler->tick(at(4, 10, 0));
    if (r.due)
        r = m_scheduler->tick(at(4, 10, 0, 5)); // nothing due but the entry in delivery
    QVERIFY(!r.due);

    QVERIFY(overwriteKeepingTime(path("fMessage.dat"), after));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!m_scheduler->tick(at(4, 10, 1, i)).due);
    QVERIFY(overwriteKeepingTime(path("fMessage.dat"), after, 1));
    QCOMPARE(subjectOf(m_scheduler->tick(at(4, 10, 2))), QString("Hidden"));
}

// A queue file longer than the limit is not read: the notice names the file, comes once and
// the file stays as it is; once the file is within the limit again its entries go out.
void tst_queueScheduler::queueBeyondTheLimit()
{
    const QByteArray due = entry("9/4/2026,9:00:00 AM", "Due");
    QByteArray big = due;
    big.append(queueFile::fileLimit + 1 - due.size(), '\n');
    writeQueue(big);
    auto r = m_scheduler->tick(at(4, 10, 0));
    QVERIFY(!r.due);
    QVERIFY2(r.notice.contains("fMessage.dat") && r.notice.contains(QString::number(queueFile::fileLimit)),
             qPrintable(r.notice));
    for (int i = 0; i < 3; ++i) {
        r = m_scheduler->tick(at(4, 10, 0, 5 + i));
        QVERIFY(!r.due);
        QVERIFY(r.notice.isEmpty());
    }
    QCOMPARE(queueBytes().size(), big.size());

    writeQueue(big.chopped(1));
    QCOMPARE(subjectOf(m_scheduler->tick(at(4, 10, 1))), QString("Due"));
}

QTEST_GUILESS_MAIN(tst_queueScheduler)
#include "tst_queueScheduler.moc"
