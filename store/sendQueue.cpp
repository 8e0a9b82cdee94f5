#include "store/sendQueue.h"

#include "platform/dates.h"
#include "store/queueMessage.h"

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

QueueStore::WriteResult SendQueue::queueNow(const Message &message, const QString &addresses)
{
    const QDateTime now = dates::now();
    const queueFile::queueEntry entry = queueFile::fromMessage(
        message, dates::shortDate(now.date()) + QLatin1Char(',') + dates::longTime(now.time()),
        QLatin1Char(',') + addresses);
    const QueueStore::WriteResult added = m_store.append(entry);
    if (added.ok() || added.kind() == QueueStore::WriteFailure::Unsynced)
        return entry;
    if (added.kind() == QueueStore::WriteFailure::Refused)
        return added;
    return Failure(*added.kind(), QStringLiteral("The message was not sent: ") + added.error());
}

QueueScheduler::TickResult SendQueue::tick(const QDateTime &now)
{
    QueueScheduler::TickResult result = m_scheduler.tick(now);
    if (result.interval)
        m_timer.setInterval(*result.interval);
    return result;
}
