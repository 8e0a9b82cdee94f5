/*
 * Gives a window dialog-style keys through an event filter on the window itself. install() creates
 * the filter parented to the window, so it lives as long as the window does. eventFilter answers
 * only unmodified Esc and Enter presses that reach the window and leaves every other event to Qt.
 */
#include "platform/DialogKeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

DialogKeys::DialogKeys(QWidget *window, QAbstractButton *cancel)
    : QObject(window), m_window(window), m_cancel(cancel)
{
    window->installEventFilter(this);
}

DialogKeys *DialogKeys::install(QWidget *window, QAbstractButton *cancel)
{
    return new DialogKeys(window, cancel);
}

bool DialogKeys::isNavigationKey(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
           key == Qt::Key_Escape;
}

// Key presses reach the window itself only when the focused control did not take them.
bool DialogKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is stripped so that Enter on the numeric keypad counts as unmodified; any
    // other modifier, such as Ctrl+Enter, lets the key pass on.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    if (key->key() == Qt::Key_Escape) {
        if (m_cancel && m_cancel->isEnabled() && m_cancel->isVisibleTo(m_window))
            m_cancel->click();
        // Esc is consumed even when there is no enabled, visible Cancel, so it goes no further.
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Only a focused push button is pressed; when the focus is on another control or the
        // button is disabled, Enter passes on to the window's other handlers.
        auto *button = qobject_cast<QPushButton *>(m_window->focusWidget());
        if (button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
