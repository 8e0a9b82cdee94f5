#pragma once
// What the scheduled sender's timer tick decides: whether the queue must be read at all, which
// entry is due, taking it out of the queue, and the timer's next interval. The start-up
// window's tick hands the entry taken out to the hidden sender.
//
// The tick, at the current date and time:
//  1. The length of fMessage.dat: none, nothing changes; 0 bytes, interval 60 s and the cache
//     at its reset values; a length other than lastQueueLen resets the cache (nextDate,
//     nextTime) and keeps the new length.
//  2. Without reading: nextDate after today (and not the reset date), or today with nextTime
//     after now: interval 60 s.
//  3. Otherwise the queue is read. Entries not yet due, up to the first due one, move the
//     cache to the earliest of them. The first due entry in file order (its date before
//     today, or today at or before now) is taken out, interval 5 s. Nothing due leaves the
//     interval as it was.
// Every change of the queue through the store resets the cache, so a changed send time is
// seen at the next tick whatever the file's length. Damage in the file (a block that is no
// complete entry, stray lines, an entry whose schedule line is no date and time) is passed
// over and reported once; it never keeps the other entries from going out.
#include "exchange/queueFile.h"

#include <QDate>
#include <QDateTime>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QTime>
#include <optional>

class QueueStore;

class QueueScheduler
{
public:
    static constexpr int shortInterval = 5000;
    static constexpr int longInterval = 60000;
    // The reset values, read from "12/31/2099" and "12:59:59 PM".
    static QDate resetDate();
    static QTime resetTime();

    explicit QueueScheduler(QueueStore &store);
    ~QueueScheduler();
    QueueScheduler(const QueueScheduler &) = delete;
    QueueScheduler &operator=(const QueueScheduler &) = delete;

    // The cached look-ahead: the earliest entry seen not yet due, and the file length when
    // the cache was last reset.
    QDate nextDate = resetDate();
    QTime nextTime = resetTime();
    qint64 lastQueueLen = 0;

    // nextDate and nextTime at their reset values, lastQueueLen 0 (so that the next tick reads
    // the queue unless it is empty).
    void resetCache();

    struct TickResult {
        std::optional<int> interval;                // the timer's new interval, when it changes
        std::optional<queueFile::queueEntry> taken; // the entry taken out of the queue
        QString notice;                             // for the message box; empty when none
    };
    TickResult tick(const QDateTime &now);

private:
    // True the first time a problem (by its key) comes up: each is reported once.
    bool firstReport(const QString &key);

    QueueStore &m_store;
    QMetaObject::Connection m_changed;
    QSet<QString> m_reported;
};
