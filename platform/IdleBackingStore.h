#pragma once
// Gives back the pixel buffer of a window that does not need it kept. Qt keeps a copy of every
// shown window's pixels (its backing store: width x height x 4 bytes), only to repaint parts of
// it and to show it again when it is uncovered. A window watched here gives that copy back when
// it has been idle for a moment (not the active window and not painted since), at once when it
// is minimised or hidden. It comes back by itself: the next update, expose, activation or
// restore paints the whole window again before anything of it is shown. A window that paints
// all of itself at an expose (its first, or after giving its buffer back) does it once: the
// requests to paint its parts later, left by showing its controls, are dropped.
#include <QBasicTimer>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

class IdleBackingStore : public QObject
{
    Q_OBJECT
public:
    // Watches the top-level window for as long as it lives (once; a second call does nothing).
    static void watch(QWidget *window);
    // The watcher of a window (nullptr when it is not watched).
    static IdleBackingStore *of(const QWidget *window);

    // How long an inactive window keeps its buffer after its last paint, ms.
    static int idleDelay();
    static void setIdleDelay(int ms);

    // Gives the buffer back now. False when there was none to give (never painted, or given
    // back already).
    bool release();
    // The window holds no pixels of its own until it is painted again.
    bool isReleased() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    explicit IdleBackingStore(QWidget *window);
    void watchHandle();
    void releaseLater(int delay);
    void dropPaintsCoveredByWholePaint();

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    QBasicTimer m_idle;
};
