#pragma once
// The program's one message box: non-modal, above all windows, titled "Error", with an OK
// button, opening centred over the window the user works in (or the screen). The caller does
// not wait; a later notice replaces the text shown.
#include "platform/Form.h"

class QLabel;
class QPushButton;

class frmMessageBox : public Form {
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
    // Places the box, before it opens, centred over owner (the screen when nullptr).
    void placeOver(QWidget *owner);
};
