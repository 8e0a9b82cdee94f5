#pragma once
// The key rules of the one-line text boxes of the compose windows, which see typing as the
// characters it types: Enter moves the focus on, and a box whose text fills it refuses every
// typed character but Backspace (pasted text is not limited).
class QFont;
class QKeyEvent;
class QLineEdit;

namespace oneLineBox
{

constexpr int keyBackspace = 8;
constexpr int keyEnter = 13;

// The character a key press types: Backspace 8, Enter 13, or the printable character; 0 for a
// key that types nothing (arrows, Delete, Tab, Esc) and for shortcuts (Ctrl, Alt or Meta held).
int typedCharacter(const QKeyEvent *key);
// True once the width of the box's text, measured with font, reaches the box's width less 15
// pixels.
bool isFull(const QLineEdit *box, const QFont &font);
// Moves the focus from box to the next control of the tab order, as a Tab key would.
void focusNext(QLineEdit *box);

} // namespace oneLineBox
