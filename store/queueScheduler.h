#pragma once
// What the scheduled sender's timer tick decides: whether the queue must be read at all, which
// entry is due, and the timer's next interval; and when an entry handed to a delivery
// leaves the queue. The start-up window's tick hands the due entry to a delivery.
//
// The tick, at the current date and time:
//  1. The length of fMessage.dat: none, nothing changes; 0 bytes, interval 60 s and the cache
//     at its reset values; a length other than lastQueueLen resets the cache (nextDate,
//     nextTime) and keeps the new length.
//  2. Without reading: nextDate after today (and not the reset date), or today with nextTime
//     after now: interval 60 s. Nor is the queue read when the file is as it was (length,
//     modification time, file) at the last reading that found nothing due, and no entry seen
//     then waits for its time.
//  3. Otherwise the queue is read. Entries not yet due, up to the first due one, move the
//     cache to the earliest of them. The first due entry in file order (its date before
//     today, or today at or before now) that is not in delivery already is handed out: it is
//     in delivery from now on, interval 5 s, and the next tick reads the whole queue again.
//     Nothing due leaves the interval as it was.
// An entry in delivery stays in fMessage.dat until its delivery has ended (takeOutBegun: the
// recipients were served, each one delivered or the message given back to the user); only
// then is it taken out. Meanwhile each recipient that confirmed the message, or failed and was
// given an entry of its own, leaves the entry's recipient line (recipientChangeBegun) before the
// next one is served. A delivery stopped before its end (deliveryStopped: the program ends)
// leaves it queued, and so does a stop of the program at any moment: the message may then go
// out twice, but never get lost.
// Every change of the queue through the store resets the cache, so a changed send time is
// seen at the next tick whatever the file's length. Damage in the file (a block that is no
// complete entry, stray lines, an entry whose schedule line is no date and time, a file beyond
// queueFile::fileLimit) is passed over and reported once; it never keeps the other entries
// from going out.
#include "store/queueFile.h"
#include "store/queueStore.h"

#include <QDate>
#include <QDateTime>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QTime>
#include <optional>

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
        std::optional<int> interval;              // the timer's new interval, when it changes
        std::optional<queueFile::queueEntry> due; // the entry handed out; it stays queued
        int delivery = 0;                         // with due: the number of its delivery
        QString notice;                           // for the message box; empty when none
    };
    TickResult tick(const QDateTime &now);

    // The delivery has ended: its entry leaves the queue (unless it was changed or taken out
    // meanwhile), in two steps, the take-out being made on another thread (the send queue's disk
    // thread) so that the windows never wait for the disk. takeOutBegun gives the entry to take
    // out (none: no such delivery, or it has ended already); from then on the entry is neither
    // handed out nor tried again. takeOutDone, back on this thread, takes the outcome of
    // QueueStore::takeOut: a take-out that fails is told once (the returned notice, empty when
    // none) and tried again; the entry is not handed out again meanwhile. retriesBegun gives the
    // failed take-outs to try again (the send queue asks at each tick), each begun as
    // takeOutBegun begins one, its outcome for takeOutDone.
    std::optional<queueFile::EntryLocator> takeOutBegun(int delivery);
    QString takeOutDone(int delivery, const QueueStore::WriteResult &taken);
    struct TakeOut {
        int delivery = 0;
        queueFile::EntryLocator entry;
    };
    QList<TakeOut> retriesBegun();
    // A take-out begun that is not made after all (what it was to follow failed, and the entry is
    // to stay queued): the entry is held by its delivery again as before takeOutBegun, neither
    // handed out again in this run nor taken out.
    void takeOutWithheld(int delivery);
    // The delivery stopped before it ended: the entry stays queued and goes out again.
    void deliveryStopped(int delivery);
    // A recipient of a delivery that has not ended confirmed the message: its address leaves
    // the entry (QueueStore::replaceRecipients, made on another thread), so that a stop of the
    // program later leaves the message queued only for the recipients not yet served.
    // The same for a recipient that failed and is kept in an entry of its own (once that entry is
    // in the queue). recipientChangeBegun gives the entry to change and its new recipient line
    // (none: no such delivery, or its entry is not written yet, is being taken out or changed,
    // holds no such address, or names no other: an entry is never left without a recipient, the
    // delivery's end takes it out); from then until recipientChangeDone, back on this thread with
    // the outcome, the entry counts as in delivery both as it was and as changed. Then the
    // delivery holds the entry as changed when the new queue stands (its folder synced or not),
    // else as it was.
    struct RecipientChange {
        queueFile::EntryLocator entry;
        QString recipientLine;
    };
    std::optional<RecipientChange> recipientChangeBegun(int delivery, const QString &address);
    void recipientChangeDone(int delivery, const QueueStore::WriteResult &changed);
    // An entry a sender of its own puts into the queue (a message sent at once, kept until its
    // delivery has ended; a message given back to the user, kept until the user has decided),
    // written on another thread (the send queue's disk thread): it is in delivery from before it
    // is written, so no tick of this run hands it out, and it leaves the queue when its delivery
    // has ended. A stop of the program leaves it queued, and the next start sends it. holdAhead,
    // before the entry is written, makes an equal entry in the queue count as in delivery and
    // gives the delivery number; holdAdded, once the write is over, finds the entry's place when
    // it was added, or lets the hold go when it was not (then, or when the queue holds no such
    // entry, it returns false).
    int holdAhead(const queueFile::queueEntry &entry);
    bool holdAdded(int delivery, bool added);
    // Entries handed out whose deliveries have not ended, or whose take-out is still to be made.
    int deliveriesOpen() const { return int(m_deliveries.size()); }

private:
    struct Delivery {
        int number = 0;
        queueFile::queueEntry entry;
        int entryNumber = -1;   // where it stood when it was handed out (-1: not written yet)
        bool ended = false;     // ended, its take-out still to be made
        bool takingOut = false; // its take-out is being made on another thread
        // The entry as a change of its recipients under way makes it.
        std::optional<queueFile::queueEntry> changing = std::nullopt;
        // Whether the queue's entry is this delivery's (as it is, or as its change makes it).
        bool covers(const queueFile::queueEntry &queued) const
        {
            return entry == queued || changing == queued;
        }
    };
    static queueFile::EntryLocator locatorOf(const Delivery &delivery);
    // Whether the take-out stands (or the entry was gone); tells a failure once.
    bool takenOut(const QueueStore::WriteResult &taken, QString *notice);
    // True the first time a problem (by its key) comes up: each is reported once.
    bool firstReport(const QString &key);

    QueueStore &m_store;
    QMetaObject::Connection m_changed;
    QSet<QString> m_reported;
    QList<Delivery> m_deliveries;
    int m_lastDelivery = 0;
    // The file as it was at the last reading that found nothing due (none: read at the next tick).
    std::optional<QueueStore::Stamp> m_nothingDueIn;
};
