#include "store/sendQueue.h"

#include "platform/dates.h"
#include "store/queueMessage.h"

#include <QPointer>

#include <memory>
#include <optional>

SendQueue::SendQueue(std::function<QString()> directory, QObject *parent)
    : QObject(parent), m_store(std::move(directory))
{
    m_timer.setInterval(QueueScheduler::shortInterval);
}

SendQueue::~SendQueue() = default;

void SendQueue::restartTimer()
{
    m_timer.stop();
    m_timer.setInterval(QueueScheduler::shortInterval);
    m_timer.start();
}

void SendQueue::changeOnDisk(Change change, Changed changed)
{
    auto result = std::make_shared<std::optional<QueueStore::WriteResult>>();
    m_diskThread.run(
        [result, directory = m_store.directory(), change = std::move(change)] {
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

void SendQueue::queueNow(const Message &message, const QStringList &addresses, QObject *receiver, Queued done)
{
    const QDateTime now = dates::now();
    const queueFile::queueEntry entry = queueFile::fromMessage(
        message, dates::shortDate(now.date()) + QLatin1Char(',') + dates::longTime(now.time()),
        queueFile::recipientLine(addresses));
    const int delivery = m_scheduler.holdAhead(entry);
    changeOnDisk(
        [entry](QueueStore &queue) { return queue.append(entry); },
        [this, entry, delivery, receiver = QPointer(receiver),
         done = std::move(done)](const QueueStore::WriteResult &added) {
            using WriteFailure = QueueStore::WriteFailure;
            const bool written = added.ok() || added.kind() == WriteFailure::Unsynced;
            // Held whether or not the receiver is still there: an entry that nobody takes
            // any more stays queued for the next start.
            const bool held = m_scheduler.holdAdded(delivery, written);
            if (!receiver)
                return;
            if (written)
                done(entry, held ? delivery : 0);
            else if (added.kind() == WriteFailure::Refused)
                done(added, 0);
            else
                done(Failure(*added.kind(), QStringLiteral("The message was not sent: ") + added.error()), 0);
        });
}

bool SendQueue::recipientServedOnDisk(int delivery, const QString &address, QObject *receiver,
                                      std::function<void()> done)
{
    const std::optional<QueueScheduler::RecipientChange> change =
        m_scheduler.recipientChangeBegun(delivery, address);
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
                         m_scheduler.takeOutDone(delivery, taken);
                     });
    QueueScheduler::TickResult result = m_scheduler.tick(now);
    if (result.interval)
        m_timer.setInterval(*result.interval);
    return result;
}
