#pragma once
// The keys every window with buttons answers as the desktop's dialogs do: Esc presses the
// window's Cancel button (when it has one and it is enabled), Enter presses the focused push
// button. Tab and Shift+Tab are left to the focus chain. Give every window that has a Cancel
// or buttons these keys in its constructor:
//
//     DialogKeys::install(this, cmdCancel);
//
// Keys the focused control uses itself (Enter in a text box with a rule of its own, Esc in an
// open list) never reach these rules; key filters of the window must let Tab, Shift+Tab, Enter
// and Esc pass (isNavigationKey).
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

class DialogKeys : public QObject
{
    Q_OBJECT
public:
    // Installs the keys on window; cancel may be nullptr (Esc then presses nothing).
    static DialogKeys *install(QWidget *window, QAbstractButton *cancel = nullptr);

    // Tab, Shift+Tab, Enter and Esc: keys that move the focus or press a button, which no key
    // filter may take.
    static bool isNavigationKey(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DialogKeys(QWidget *window, QAbstractButton *cancel);
    QWidget *m_window;
    QPointer<QAbstractButton> m_cancel;
};
