#pragma once
// The modal password prompt and the password gate every guarded window runs.
#include "platform/Form.h"
#include "settings/yourData.h"

class QLineEdit;
class QPushButton;

class frmPassword : public Form {
    Q_OBJECT
public:
    frmPassword();
    static frmPassword *instance() { return Form::single<frmPassword>(); }

    QLineEdit *txtPassword = nullptr; // masked with "*", empty and focused at every showing
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Shows the prompt modally (through the DialogRunner, purpose "password") and returns
    // when it hides. True for Ok or Enter (the typed text is in txtPassword); false for
    // Cancel or closing it by its frame (txtPassword then holds "cancel").
    bool ask();
    bool cancelled() const { return m_cancelled; }

private:
    bool m_cancelled = false;
};

enum class GateResult { NoGate, Passed, Refused, Cancelled };
// The password gate: no gate for "noPasswordForUser"; otherwise the prompt is shown and
// checkPassword decides. Cancelled is returned for the Cancel button or the frame's close
// box, whatever the password is.
GateResult passwordGate(const QString &passwordCode, PasswordMode mode);
