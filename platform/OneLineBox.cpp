/*
 * Maps key presses to typed characters, judges a box full by its text's measured width, and moves
 * the focus with a synthetic Tab press.
 */
#include "platform/OneLineBox.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>

namespace oneLineBox
{

int typedCharacter(const QKeyEvent *key)
{
    // Shortcuts are checked first, so Ctrl+Enter or Alt+Backspace give 0.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return keyEnter;
    if (key->key() == Qt::Key_Backspace)
        return keyBackspace;
    const QString typed = key->text();
    if (typed.isEmpty() || typed.at(0) < QChar(0x20) || typed.at(0) == QChar(0x7f))
        return 0;
    return typed.at(0).unicode();
}

bool isFull(const QLineEdit *box, const QFont &font)
{
    // Example: a box 200 pixels wide is full once its text measures 185 pixels or more.
    return QFontMetrics(font).horizontalAdvance(box->text()) >= box->width() - 15;
}

void focusNext(QLineEdit *box)
{
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &tab);
}

} // namespace oneLineBox
