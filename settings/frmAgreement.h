#pragma once
// The user agreement, shown modally on the first run before anything else starts. "Yes" lets
// the start-up go on; "No" or closing the dialog ends the program at once.
#include "platform/Form.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QKeyEvent;

class frmAgreement : public Form
{
    Q_OBJECT
public:
    frmAgreement();

    QTextEdit *txtAgreement = nullptr; // scroll and select, never change
    QLabel *Label1 = nullptr;          // "Do You Agree?"
    QPushButton *Command2 = nullptr;   // "Yes"
    QPushButton *Command1 = nullptr;   // "No"
    bool agreed = false;

    // Shows the dialog modally through the dialog runner (purpose "agreement") and returns
    // whether the user agreed. The dialog is unloaded afterwards.
    bool showModal();

    void Command2_Click();
    void Command1_Click();
    // Key filters of the agreement text: set swallow to drop the key.
    void txtAgreement_KeyDown(int keyCode, bool &swallow);
    void txtAgreement_KeyPress(const QString &typed, bool &swallow);

protected:
    void Form_Load() override;
    void Form_Unload() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
