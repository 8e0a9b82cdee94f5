#include "store/sendQueue.h"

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

QueueScheduler::TickResult SendQueue::tick(const QDateTime &now)
{
    QueueScheduler::TickResult result = m_scheduler.tick(now);
    if (result.interval)
        m_timer.setInterval(*result.interval);
    return result;
}
