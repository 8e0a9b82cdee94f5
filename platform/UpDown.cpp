/*
 * Builds the spinner from two tool buttons that never take the focus, so the keys and the focus
 * frame belong to the widget itself. Clicks and Up/Down keys both go through step(), which emits
 * the direction signal and then Change.
 */
#include "platform/UpDown.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace
{
// Room around the arrows for the focus frame.
constexpr int focusMargin = 2;
} // namespace

UpDown::UpDown(QWidget *parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    // Without it the widget could not hold the focus, and the Up/Down keys would never reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {m_up, m_down}) {
        // A click on an arrow leaves the focus where it was instead of moving it onto the button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { step(true); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(false); });
}

void UpDown::step(bool up)
{
    if (up)
        emit UpClick();
    else
        emit DownClick();
    emit Change();
}

void UpDown::keyPressEvent(QKeyEvent *event)
{
    // Only bare Up/Down keys step the spinner; any modifier sends the key on to the base class.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        step(event->key() == Qt::Key_Up);
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpDown::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect inner = rect().adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
    // The upper button takes the rounded-down half; for an inner height of 21 it gets 10 pixels
    // and the lower one 11.
    const int upper = inner.height() / 2;
    m_up->setGeometry(inner.x(), inner.y(), inner.width(), upper);
    m_down->setGeometry(inner.x(), inner.y() + upper, inner.width(), inner.height() - upper);
}

void UpDown::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    // A frame in the highlight colour around the arrows while the keys step the spinner.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Highlight));
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle, so shrinking it by
    // one keeps the frame inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void UpDown::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaints, so paintEvent draws or drops the frame as the focus changes.
    update();
}

void UpDown::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
