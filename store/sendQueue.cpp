/*
 * Runs every change of the queue file on a disk thread and keeps the scheduler's view of the queue
 * in step with it. Each change takes the directory from the program's store at call time and
 * builds a QueueStore of its own on it inside the disk job. The WriteResult then goes to a
 * completion step. That step tells the program store's listeners through changedElsewhere when the
 * new queue stands, reports the outcome to the scheduler and calls the caller's done only while
 * the receiver still exists. The scheduler is always asked before the write (holdAhead,
 * recipientChangeBegun, takeOutBegun) and told its outcome after.
 */
#include "store/sendQueue.h"

#include "platform/dates.h"
#include "store/queueMessage.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace
{
// The new queue stands (its folder synced or not).
bool stands(const QueueStore::WriteResult &written)
{
    // Unsynced counts as standing: the new queue replaced the old one even though its folder was
    // not synced.
    return written.ok() || written.kind() == QueueStore::WriteFailure::Unsynced;
}
} // namespace

SendQueue::SendQueue(std::function<QString()> directory, QObject *parent)
    : QObject(parent), m_store(std::move(directory))
{
    // The timer starts at the short interval; tick may lengthen it and restartTimer sets it back.
    m_timer.setInterval(QueueScheduler::shortInterval);
}

SendQueue::~SendQueue() = default;

void SendQueue::restartTimer()
{
    // Whatever interval the last tick set is dropped, so the next tick comes one short interval
    // from now.
    m_timer.stop();
    m_timer.setInterval(QueueScheduler::shortInterval);
    m_timer.start();
}

void SendQueue::changeOnDisk(Change change, Changed changed)
{
    // Shared so that the disk job and the completion step use the same slot. It stays empty until
    // the job has run, and the completion step dereferences it on the assumption that the job ran
    // first.
    auto result = std::make_shared<std::optional<QueueStore::WriteResult>>();
    m_diskThread.run(
        [result, directory = m_store.directory(), change = std::move(change)] {
            // The disk job uses its own store on the directory read before the job, so the disk
            // thread never asks m_store for it.
            QueueStore queue(directory);
            *result = change(queue);
        },
        [this, result, changed = std::move(changed)] {
            // The queue was rewritten (its folder synced or not).
            if ((*result)->ok() || (*result)->kind() == QueueStore::WriteFailure::Unsynced)
                m_store.changedElsewhere();
            changed(**result);
        });
}

SendQueue::NewEntry SendQueue::holdNew(const Message &message, const QStringList &addresses)
{
    // The schedule line is the present date and time, joined by a comma.
    const QDateTime now = dates::now();
    NewEntry added;
    added.entry = queueFile::fromMessage(
        message, dates::shortDate(now.date()) + QLatin1Char(',') + dates::longTime(now.time()),
        queueFile::recipientLine(addresses));
    // The scheduler gets a delivery number before the entry is on disk; holdWritten later tells it
    // whether the write stood.
    added.delivery = m_scheduler.holdAhead(added.entry);
    return added;
}

std::pair<QueueStore::WriteResult, int> SendQueue::holdWritten(const NewEntry &added,
                                                               const QueueStore::WriteResult &append)
{
    // An Unsynced append is returned as success with the entry, since the entry is in the queue
    // that now stands.
    const bool written = stands(append);
    const bool held = m_scheduler.holdAdded(added.delivery, written);
    // The delivery is 0 when the scheduler did not keep the held one.
    if (written)
        return {added.entry, held ? added.delivery : 0};
    // A refusal passes through unchanged, because its reason already says why; every other failure
    // is prefixed.
    if (append.kind() == QueueStore::WriteFailure::Refused)
        return {append, 0};
    return {Failure(*append.kind(), QStringLiteral("The message was not sent: ") + append.error()), 0};
}

void SendQueue::queueNow(const Message &message, const QStringList &addresses, QObject *receiver, Queued done,
                         std::function<void()> thenOnDisk)
{
    const NewEntry added = holdNew(message, addresses);
    changeOnDisk(
        [entry = added.entry, then = std::move(thenOnDisk)](QueueStore &queue) {
            QueueStore::WriteResult append = queue.append(entry);
            // then runs on the disk thread, only once the append stands, and before the completion
            // step.
            if (then && stands(append))
                then();
            return append;
        },
        [this, added, receiver = QPointer(receiver),
         done = std::move(done)](const QueueStore::WriteResult &append) {
            const auto [result, delivery] = holdWritten(added, append);
            if (receiver)
                done(result, delivery);
        });
}

void SendQueue::keepFailedOnDisk(int delivery, const Message &message, const QString &address,
                                 QObject *receiver, Queued done)
{
    const NewEntry kept = holdNew(message, {address});
    const std::optional<QueueScheduler::RecipientChange> change =
        m_scheduler.recipientChangeBegun(delivery, address);
    struct Written {
        // changed stays empty when the append did not stand or no recipient change was begun.
        std::optional<QueueStore::WriteResult> added, changed;
    };
    auto written = std::make_shared<Written>();
    m_diskThread.run(
        [written, directory = m_store.directory(), entry = kept.entry, change] {
            QueueStore queue(directory);
            written->added = queue.append(entry);
            // The address leaves the delivery's entry only once its own entry is there: a kill in
            // between leaves it in both, never in neither.
            if (change && stands(*written->added))
                written->changed = queue.replaceRecipients(change->entry, change->recipientLine);
        },
        [this, written, kept, delivery, changing = change.has_value(), receiver = QPointer(receiver),
         done = std::move(done)] {
            // Listeners are told once, even when both writes stood.
            if (stands(*written->added) || (written->changed && stands(*written->changed)))
                m_store.changedElsewhere();
            // When the replacement was never tried, the scheduler gets NotFound with an empty
            // reason, so the change it began still ends.
            if (changing)
                m_scheduler.recipientChangeDone(
                    delivery, written->changed ? *written->changed
                                               : QueueStore::WriteResult(
                                                     Failure(QueueStore::WriteFailure::NotFound, QString())));
            const auto [added, held] = holdWritten(kept, *written->added);
            if (receiver)
                done(added, held);
        });
}

void SendQueue::endKeepingOnDisk(int delivery, const Message &message, const QString &address,
                                 std::function<void()> first, QObject *receiver, EndKept done)
{
    const NewEntry kept = holdNew(message, {address});
    std::optional<queueFile::EntryLocator> entry;
    // Delivery 0 has no entry to take out; only the new entry is written.
    if (delivery != 0)
        entry = m_scheduler.takeOutBegun(delivery);
    struct Written {
        std::optional<QueueStore::WriteResult> added, taken;
    };
    auto written = std::make_shared<Written>();
    m_diskThread.run(
        [written, directory = m_store.directory(), newEntry = kept.entry, entry, first = std::move(first)] {
            QueueStore queue(directory);
            written->added = queue.append(newEntry);
            // first runs after the append, whether or not the append stood.
            if (first)
                first();
            // The entry goes only once the recipient's own is there: a kill in between leaves the
            // message queued for it twice, never not at all.
            if (entry && stands(*written->added))
                written->taken = queue.takeOut(*entry);
        },
        [this, written, kept, delivery, taking = entry.has_value(), receiver = QPointer(receiver),
         done = std::move(done)] {
            if (stands(*written->added) || (written->taken && stands(*written->taken)))
                m_store.changedElsewhere();
            QString notice;
            if (taking && written->taken)
                notice = m_scheduler.takeOutDone(delivery, *written->taken);
            else if (taking)
                m_scheduler.takeOutWithheld(delivery);
            const auto [added, held] = holdWritten(kept, *written->added);
            if (receiver && done)
                done(added, held, notice);
        });
}

bool SendQueue::recipientServedOnDisk(int delivery, const QString &address, QObject *receiver,
                                      std::function<void()> done)
{
    const std::optional<QueueScheduler::RecipientChange> change =
        m_scheduler.recipientChangeBegun(delivery, address);
    // Nothing was begun, so nothing is written and done is never called.
    if (!change)
        return false;
    changeOnDisk(
        [change = *change](QueueStore &queue) {
            return queue.replaceRecipients(change.entry, change.recipientLine);
        },
        [this, delivery, receiver = QPointer(receiver),
         done = std::move(done)](const QueueStore::WriteResult &changed) {
            m_scheduler.recipientChangeDone(delivery, changed);
            if (receiver)
                done();
        });
    return true;
}

void SendQueue::endOnDisk(int delivery, std::function<void()> first, QObject *receiver,
                          std::function<void(const QString &notice)> done)
{
    std::optional<queueFile::EntryLocator> entry;
    if (delivery != 0)
        entry = m_scheduler.takeOutBegun(delivery);
    changeOnDisk(
        [entry, first = std::move(first)](QueueStore &queue) -> QueueStore::WriteResult {
            if (first)
                first();
            // Without an entry the result is NotFound with an empty reason. That result does not
            // count as standing, so no listener is told, and takeOutDone is skipped.
            if (!entry)
                return Failure(QueueStore::WriteFailure::NotFound, QString());
            return queue.takeOut(*entry);
        },
        [this, delivery, taking = entry.has_value(), receiver = QPointer(receiver),
         done = std::move(done)](const QueueStore::WriteResult &taken) {
            const QString notice = taking ? m_scheduler.takeOutDone(delivery, taken) : QString();
            if (receiver && done)
                done(notice);
        });
}

QueueScheduler::TickResult SendQueue::tick(const QDateTime &now)
{
    // The take-outs that failed, tried again on the disk thread; a failure was told once already.
    for (const QueueScheduler::TakeOut &again : m_scheduler.retriesBegun())
        changeOnDisk([entry = again.entry](QueueStore &queue) { return queue.takeOut(entry); },
                     [this, delivery = again.delivery](const QueueStore::WriteResult &taken) {
                         // The notice from a retried take-out is dropped here.
                         m_scheduler.takeOutDone(delivery, taken);
                     });
    // The retries are only queued at this point; their outcomes reach the scheduler later, after
    // this tick.
    QueueScheduler::TickResult result = m_scheduler.tick(now);
    // Without an interval from the tick, the timer keeps the interval it has.
    if (result.interval)
        m_timer.setInterval(*result.interval);
    return result;
}
