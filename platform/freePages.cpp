/*
 * Batches requests to return free heap pages into one malloc_trim, one second after the first
 * request of a batch. On systems without glibc nothing happens.
 */
#include "platform/freePages.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{
class FreePagesReturn : public QObject
{
public:
    static void soon()
    {
#ifdef __GLIBC__
        // QPointer, so that if the application object deletes the instance, the next call makes a
        // new one instead of using a dangling pointer.
        static QPointer<FreePagesReturn> instance;
        if (!instance)
            instance = new FreePagesReturn(QCoreApplication::instance());
        // An active timer is not restarted: calls at 0 s and 0.5 s give one trim, at 1 s.
        if (!instance->m_timer.isActive())
            instance->m_timer.start(1000, instance);
#endif
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_timer.timerId())
            return QObject::timerEvent(event);
        m_timer.stop();
#ifdef __GLIBC__
        // Asks glibc to give free heap memory back to the system, keeping no extra room at the
        // top.
        malloc_trim(0);
#endif
    }

private:
    using QObject::QObject;
    QBasicTimer m_timer;
};
} // namespace

namespace freePages
{
void returnSoon()
{
    // The timer lives on the application's thread; another thread (the receiver's) asks there.
    QCoreApplication *app = QCoreApplication::instance();
    // A functor posted to an object on another thread runs there through the event loop, so the
    // timer is only ever started on the application's thread.
    if (app && app->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(app, [] { FreePagesReturn::soon(); });
    else
        FreePagesReturn::soon();
}
} // namespace freePages
