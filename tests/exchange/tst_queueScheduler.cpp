// The scheduled sender's tick against a real queue file: when an entry is due, in which order
// entries go out, the timer's interval, the cached look-ahead and its reset by every change
// through the store, and damage that is passed over and reported once.
#include "common/queueSamples.h"
#include "common/testSupport.h"
#include "exchange/queueScheduler.h"
#include "exchange/queueStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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
    return r.taken ? r.taken->subject() : QString();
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
    void changeThroughTheStoreIsSeen();
    void damageIsPassedOverAndReportedOnce();
    void failedTakeOutKeepsTheEntry();

private:
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    QByteArray queueBytes() const { return testSupport::readAll(path("fMessage.dat")); }
    void writeQueue(const QByteArray &bytes) { QVERIFY(testSupport::writeAll(path("fMessage.dat"), bytes)); }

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
    QCOMPARE(r.taken.has_value(), due);
    QCOMPARE(r.interval.value_or(0), due ? 5000 : 0);
    QCOMPARE(queueBytes(), due ? QByteArray() : bytes);
    QVERIFY(r.notice.isEmpty());
}

// One entry per tick in file order (not in order of their times), 5 s apart; the queue holds
// neither afterwards, and the empty queue switches to 60 s one tick later.
void tst_queueScheduler::dueEntriesGoInFileOrder()
{
    writeQueue(entry("9/4/2026,10:00:00 AM", "First") + entry("9/4/2026,9:00:00 AM", "Second"));
    const QDateTime now = at(4, 10, 30);
    auto r = m_scheduler->tick(now);
    QCOMPARE(subjectOf(r), QString("First"));
    QCOMPARE(r.interval.value_or(0), 5000);
    r = m_scheduler->tick(now);
    QCOMPARE(subjectOf(r), QString("Second"));
    QCOMPARE(r.interval.value_or(0), 5000);
    QCOMPARE(queueBytes(), QByteArray());
    r = m_scheduler->tick(now);
    QVERIFY(!r.taken);
    QCOMPARE(r.interval.value_or(0), 60000);
    QVERIFY(!QFileInfo::exists(path("temp.dat")));
}

void tst_queueScheduler::emptyAndMissingQueue()
{
    // No file: nothing changes.
    m_scheduler->nextDate = today;
    auto r = m_scheduler->tick(at(4, 10, 0));
    QVERIFY(!r.interval && !r.taken && r.notice.isEmpty());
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
    QVERIFY(!r.taken && !r.interval);
    QCOMPARE(m_scheduler->nextDate, QDate(2026, 9, 7));
    QCOMPARE(m_scheduler->nextTime, QTime(9, 5));
    QCOMPARE(m_scheduler->lastQueueLen, QFileInfo(path("fMessage.dat")).size());

    r = m_scheduler->tick(at(4, 10, 0, 5));
    QCOMPARE(r.interval.value_or(0), 60000);

    QByteArray behindTheBack = queueBytes();
    behindTheBack.replace("9/8/2026", "9/1/2026");
    writeQueue(behindTheBack);
    r = m_scheduler->tick(at(6, 23, 0));
    QVERIFY(!r.taken);
    QCOMPARE(r.interval.value_or(0), 60000);
    r = m_scheduler->tick(at(7, 9, 4, 59)); // the cached day, before the cached time
    QVERIFY(!r.taken);
    QCOMPARE(r.interval.value_or(0), 60000);
    r = m_scheduler->tick(at(7, 9, 5)); // the cached entry is due: the queue is read again
    QCOMPARE(subjectOf(r), QString("Later"));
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
    r = m_scheduler->tick(at(4, 10, 0, 5));
    QCOMPARE(subjectOf(r), QString("Second"));
    QVERIFY(r.notice.isEmpty());
    for (int i = 0; i < 3; ++i) {
        r = m_scheduler->tick(at(4, 10, 1, i));
        QVERIFY(!r.taken);
        QVERIFY(r.notice.isEmpty());
    }
    QCOMPARE(queueBytes(), cut + noDate);
}

// The queue cannot be rewritten: the due entry stays queued, is not handed over, and the
// failure is told once.
void tst_queueScheduler::failedTakeOutKeepsTheEntry()
{
    const QByteArray bytes = entry("9/4/2026,9:00:00 AM", "Stuck");
    writeQueue(bytes);
    QVERIFY(QDir(m_dir->path()).mkpath("temp.dat/x"));
    auto r = m_scheduler->tick(at(4, 10, 0));
    QVERIFY(!r.taken);
    QVERIFY2(r.notice.contains("temp.dat"), qPrintable(r.notice));
    r = m_scheduler->tick(at(4, 10, 0, 5));
    QVERIFY(!r.taken);
    QVERIFY(r.notice.isEmpty());
    QCOMPARE(queueBytes(), bytes);

    QVERIFY(QDir(path("temp.dat")).removeRecursively());
    QCOMPARE(subjectOf(m_scheduler->tick(at(4, 10, 0, 10))), QString("Stuck"));
}

QTEST_GUILESS_MAIN(tst_queueScheduler)
#include "tst_queueScheduler.moc"
