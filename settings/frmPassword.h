#pragma once
// The modal password prompt and the password gate every guarded window runs.
#include "platform/Form.h"
#include "settings/yourData.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmPassword : public Form
{
    Q_OBJECT
public:
    frmPassword();
    static frmPassword *instance() { return Form::single<frmPassword>(); }

    QLabel *lblPrompt = nullptr;
    QLineEdit *txtPassword = nullptr; // masked with "*", empty and focused at every showing
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Shows the prompt modally (through the DialogRunner, purpose "password") and returns
    // when it hides. True for Ok or Enter (the typed text is in txtPassword); false for
    // Cancel or closing it by its frame (txtPassword then holds "cancel"), and when the
    // prompt was hidden or unloaded by anything else. The prompt may have been unloaded
    // when this returns: callers hold it in a QPointer.
    bool ask();
    bool cancelled() const { return m_cancelled; }

    void cmdOk_Click();
    void cmdCancel_Click();
    void txtPassword_KeyPress(int keyAscii);

protected:
    void Form_Activate() override;
    // Closing by the frame is Cancel: the prompt hides and stays loaded.
    void Form_QueryUnload(bool &cancel, CloseReason reason) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Every showing starts empty and focused, also when the prompt was the active form
    // already (its activation then does not run again).
    void showEvent(QShowEvent *event) override;

private:
    bool m_cancelled = false;
    bool m_answered = false;
};

enum class GateResult { NoGate, Passed, Refused, Cancelled };

// How a gate takes the word "cancel" typed as the entry (the Cancel button and the frame's
// close box always give Cancelled, whatever the password is).
enum class CancelWord {
    // Settings window and message manager: "cancel" typed and refused counts as cancelled
    // (no "Incorrect Password!"); it passes when it is the password.
    AfterCheck,
    // Counter box and the restore of a minimised message window: "cancel" typed never
    // passes, even when it is the password.
    AlwaysCancels,
};

// The password gate: NoGate when there is no password (yourData::passwordCode holds nothing);
// otherwise the prompt is shown and checkPassword decides in the given mode. The prompt stays
// loaded; the caller unloads it when its window says so.
GateResult passwordGate(const std::optional<QString> &passwordCode, PasswordMode mode,
                        CancelWord cancelWord = CancelWord::AfterCheck);
