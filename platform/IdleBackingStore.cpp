#include "platform/IdleBackingStore.h"

#include "platform/freePages.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

namespace
{
int &delaySetting()
{
    static int ms = 50;
    return ms;
}
} // namespace

int IdleBackingStore::idleDelay()
{
    return delaySetting();
}

void IdleBackingStore::setIdleDelay(int ms)
{
    delaySetting() = qMax(0, ms);
}

IdleBackingStore::IdleBackingStore(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("idleBackingStore"));
    window->installEventFilter(this);
    watchHandle();
}

void IdleBackingStore::watch(QWidget *window)
{
    if (window && window->isWindow() && !of(window))
        new IdleBackingStore(window);
}

IdleBackingStore *IdleBackingStore::of(const QWidget *window)
{
    return window ? window->findChild<IdleBackingStore *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void IdleBackingStore::watchHandle()
{
    QWindow *handle = m_window->windowHandle();
    if (!handle || handle == m_handle)
        return;
    m_handle = handle;
    handle->installEventFilter(this);
}

bool IdleBackingStore::isReleased() const
{
    const QBackingStore *store = m_window->backingStore();
    return store && store->size().isEmpty();
}

bool IdleBackingStore::release()
{
    m_idle.stop();
    QBackingStore *store = m_window->backingStore();
    if (!store || store->size().isEmpty())
        return false;
    // An empty store differs from the window's size: the window's next paint, whatever part of
    // it was asked for, repaints all of it into a new buffer (an expose that finds nothing to
    // paint is made to paint, see eventFilter).
    store->resize(QSize(0, 0));
    freePages::returnSoon();
    return true;
}

void IdleBackingStore::releaseLater(int delay)
{
    m_idle.start(delay, this);
}

bool IdleBackingStore::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_handle) {
        // Qt answers an expose with nothing to repaint by showing the buffer as it is; a given
        // back buffer has nothing to show, so the whole window is marked to be painted first.
        if (event->type() == QEvent::Expose && m_window->isVisible()) {
            if (isReleased())
                m_window->update();
            if (m_handle->isExposed())
                dropPaintsCoveredByWholePaint();
            if (!m_window->isActiveWindow())
                releaseLater(idleDelay());
        }
        return false;
    }
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
        watchHandle();
        break;
    case QEvent::Hide:
        releaseLater(0);
        break;
    case QEvent::WindowStateChange:
        if (m_window->isMinimized())
            releaseLater(0);
        break;
    case QEvent::WindowDeactivate:
    case QEvent::UpdateRequest:
        if (!m_window->isActiveWindow())
            releaseLater(idleDelay());
        break;
    case QEvent::WindowActivate:
        // The window the user works in has its pixels at hand again.
        m_idle.stop();
        if (isReleased() && m_window->isVisible())
            m_window->update();
        break;
    default:
        break;
    }
    return false;
}

void IdleBackingStore::dropPaintsCoveredByWholePaint()
{
    // A window that has no buffer of its window's size (never painted yet, given back, or
    // resized) paints all of itself at this expose. The requests to paint parts of it later that
    // Qt has left waiting (every control shown asks for one) would only paint it all once more.
    const QBackingStore *store = m_window->backingStore();
    if (store && store->size() == m_window->size())
        return;
    QCoreApplication::removePostedEvents(m_window, QEvent::UpdateLater);
    for (QWidget *child : m_window->findChildren<QWidget *>())
        QCoreApplication::removePostedEvents(child, QEvent::UpdateLater);
}

void IdleBackingStore::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_idle.timerId())
        return QObject::timerEvent(event);
    m_idle.stop();
    if (!m_window->isActiveWindow() || m_window->isMinimized() || !m_window->isVisible())
        release();
}
