#include "store/sendQueue.h"

#include "platform/dates.h"
#include "store/queueMessage.h"

#include <QMetaObject>
#include <optional>

SendQueue::SendQueue(std::function<QString()> directory, QObject *parent)
    : QObject(parent), m_store(std::move(directory))
{
    m_timer.setInterval(QueueScheduler::shortInterval);
    m_diskThread.setMaxThreadCount(1);
}

SendQueue::~SendQueue() = default;

void SendQueue::restartTimer()
{
    m_timer.stop();
    m_timer.setInterval(QueueScheduler::shortInterval);
    m_timer.start();
}

void SendQueue::queueNow(const Message &message, const QString &addresses, QObject *receiver, Queued done)
{
    const QDateTime now = dates::now();
    const queueFile::queueEntry entry = queueFile::fromMessage(
        message, dates::shortDate(now.date()) + QLatin1Char(',') + dates::longTime(now.time()),
        QLatin1Char(',') + addresses);
    const int delivery = m_scheduler.holdAhead(entry);
    m_diskThread.start([this, directory = m_store.directory(), entry, delivery, receiver = QPointer(receiver),
                        done = std::move(done)] {
        QueueStore::WriteResult added = QueueStore(directory).append(entry);
        // Back on the windows' thread; dropped when the queue has gone (the program has ended).
        QMetaObject::invokeMethod(
            this,
            [this, entry, delivery, receiver, done, added = std::move(added)] {
                using WriteFailure = QueueStore::WriteFailure;
                const bool written = added.ok() || added.kind() == WriteFailure::Unsynced;
                if (written)
                    m_store.changedElsewhere();
                // Held whether or not the receiver is still there: an entry that nobody takes any more
                // stays queued for the next start.
                const bool held = m_scheduler.holdAdded(delivery, written);
                if (!receiver)
                    return;
                if (written)
                    done(entry, held ? delivery : 0);
                else if (added.kind() == WriteFailure::Refused)
                    done(added, 0);
                else
                    done(Failure(*added.kind(), QStringLiteral("The message was not sent: ") + added.error()),
                         0);
            },
            Qt::QueuedConnection);
    });
}

void SendQueue::endOnDisk(int delivery, std::function<void()> first, QObject *receiver,
                          std::function<void(const QString &notice)> done)
{
    std::optional<queueFile::EntryLocator> entry;
    if (delivery != 0)
        entry = m_scheduler.takeOutBegun(delivery);
    m_diskThread.start([this, directory = m_store.directory(), delivery, entry, first = std::move(first),
                        receiver = QPointer(receiver), done = std::move(done)] {
        if (first)
            first();
        std::optional<QueueStore::WriteResult> taken;
        if (entry)
            taken = QueueStore(directory).takeOut(*entry);
        // Back on the windows' thread; dropped when the queue has gone (the program has ended).
        QMetaObject::invokeMethod(
            this,
            [this, delivery, taken, receiver, done] {
                QString notice;
                if (taken) {
                    // The queue was rewritten (its folder synced or not).
                    if (taken->ok() || taken->kind() == QueueStore::WriteFailure::Unsynced)
                        m_store.changedElsewhere();
                    notice = m_scheduler.takeOutDone(delivery, *taken);
                }
                if (receiver && done)
                    done(notice);
            },
            Qt::QueuedConnection);
    });
}

QueueScheduler::TickResult SendQueue::tick(const QDateTime &now)
{
    QueueScheduler::TickResult result = m_scheduler.tick(now);
    if (result.interval)
        m_timer.setInterval(*result.interval);
    return result;
}
