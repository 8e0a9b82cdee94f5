/*
 * Runs work on a single-thread pool, in the order started, and queues each answer back to this
 * object's thread.
 */
#include "platform/diskThread.h"

#include <QMetaObject>

DiskThread::DiskThread(QObject *parent) : QObject(parent)
{
    // One thread, so pieces never overlap.
    m_pool.setMaxThreadCount(1);
}

DiskThread::~DiskThread()
{
    finish();
}

void DiskThread::finish()
{
    m_pool.waitForDone();
}

void DiskThread::run(std::function<void()> work, std::function<void()> answered)
{
    m_pool.start([this, work = std::move(work), answered = std::move(answered)] {
        work();
        if (answered)
            QMetaObject::invokeMethod(this, answered, Qt::QueuedConnection);
    });
}
