#pragma once
// The find dialog of the message manager: "Find:", a text box, Find and Cancel. Find (or Enter
// in the text box) selects in the manager's list every message of the folder shown that holds
// the text; the dialog stays open, above every other window, for the next search until Cancel,
// Esc or its close box. It has no owner: closing the manager leaves it open, and a Find pressed
// while the manager is closed opens the manager first, behind its password.
#include "platform/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmFind : public Form
{
    Q_OBJECT
public:
    frmFind();

    QLabel *Label1 = nullptr;
    QLineEdit *txtFind = nullptr; // empty when the dialog opens
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdFind_Click();
    void cmdCancel_Click();
    void txtFind_KeyPress(int keyAscii);

protected:
    void Form_Load() override;
    void Form_Activate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
