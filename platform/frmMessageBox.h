#pragma once
// The program's one message box: non-modal, above all windows, titled "Error", with an OK
// button (Esc and Enter press it), opening centred over the window the user works in (or the
// screen) and kept wholly on that screen. Long texts wrap, long words too, so the box is never
// wider than the screen; a text higher than the screen scrolls. The caller does not wait; a
// later notice replaces the text shown.
#include "platform/Form.h"

class QLabel;
class QPushButton;
class QScrollArea;

class frmMessageBox : public Form
{
    Q_OBJECT
public:
    frmMessageBox();
    static void Mes(const QString &text);
    // The text shown now ("" when the box is not loaded) - for tests and callers that check.
    static QString shownText();

    QLabel *lblMessage = nullptr;
    QPushButton *cmdOk = nullptr;

    void cmdOk_Click();

protected:
    void Form_Load() override;

private:
    // Shows the text, wrapped for the screen that near lies on (the primary screen when
    // nullptr), and sizes the box for it.
    void setText(const QString &text, QWidget *near);
    // Places the box, before it opens, centred over owner (the screen when nullptr).
    void placeOver(QWidget *owner);

    QString m_text;
    QScrollArea *m_textArea = nullptr; // holds lblMessage
};
