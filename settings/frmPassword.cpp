/*
 * A password prompt with Ok and Cancel: ask shows it modally and reports whether Ok was pressed,
 * and passwordGate turns the typed text into a GateResult. Cancelling, closing the window or any
 * ending without an answer puts the word "cancel" into the box and marks the prompt cancelled.
 * Each showing by the program clears the box and focuses it. passwordGate shows no prompt when no
 * password code is given.
 */
#include "settings/frmPassword.h"

#include "platform/DialogKeys.h"
#include "platform/DialogRunner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace
{
// Put into the box on every cancel, and compared with the typed text in passwordGate.
const QString kCancelText = QStringLiteral("cancel");
}

frmPassword::frmPassword()
{
    setWindowTitle(QStringLiteral("Password"));

    lblPrompt = new QLabel(QStringLiteral("Please enter your password:"), this);
    lblPrompt->setTextFormat(Qt::PlainText);

    txtPassword = new QLineEdit(this);
    txtPassword->setEchoMode(QLineEdit::Password);
    // One "*" for every typed character, whatever the style would show.
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    txtPassword->installEventFilter(this);

    cmdOk = new QPushButton(QStringLiteral("Ok"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // With no auto-default button, Enter in the box is handled only by the event filter below; Esc
    // presses Cancel through DialogKeys.
    cmdOk->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    connect(cmdOk, &QPushButton::clicked, this, &frmPassword::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPassword::cmdCancel_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(txtPassword);
    layout->addLayout(buttons);
    setMinimumWidth(300);
    DialogKeys::install(this, cmdCancel);
}

void frmPassword::Form_Activate()
{
    txtPassword->clear();
    txtPassword->setFocus(Qt::ActiveWindowFocusReason);
}

void frmPassword::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Only a show the program asks for clears the box, not one the window system causes, such as a
    // restore from minimised.
    if (!event->spontaneous()) {
        txtPassword->clear();
        txtPassword->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void frmPassword::cmdOk_Click()
{
    m_cancelled = false;
    m_answered = true;
    // ask reads m_answered and m_cancelled once the modal run has ended.
    hide();
}

void frmPassword::cmdCancel_Click()
{
    txtPassword->setText(kCancelText);
    m_cancelled = true;
    m_answered = true;
    hide();
}

void frmPassword::txtPassword_KeyPress(int keyAscii)
{
    if (keyAscii == 13)
        cmdOk_Click();
}

bool frmPassword::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtPassword && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            txtPassword_KeyPress(13);
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

void frmPassword::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    // A close by the user becomes a Cancel, and the form stays loaded for the next prompt.
    if (reason == CloseReason::User) {
        cancel = true;
        cmdCancel_Click();
    }
}

bool frmPassword::ask()
{
    QPointer<frmPassword> self(this);
    load();
    // Loading may have deleted the form or begun unloading it; either counts as no answer.
    if (!self || isUnloading())
        return false;
    m_cancelled = false;
    m_answered = false;
    runFormModal(this, QStringLiteral("password"));
    if (!self)
        return false;
    if (!m_answered) {
        // Hidden or unloaded by something else: never an entry.
        txtPassword->setText(kCancelText);
        m_cancelled = true;
    }
    if (isVisible())
        hide();
    return !m_cancelled;
}

GateResult passwordGate(const std::optional<QString> &passwordCode, PasswordMode mode, CancelWord cancelWord)
{
    if (!passwordCode)
        return GateResult::NoGate;
    QPointer<frmPassword> prompt = frmPassword::instance();
    const bool entered = prompt->ask();
    // A prompt deleted meanwhile, or any cancel, ends the gate as Cancelled.
    if (!prompt || !entered)
        return GateResult::Cancelled;
    const QString typed = prompt->txtPassword->text();
    const bool typedCancel = typed == kCancelText;
    if (typedCancel && cancelWord == CancelWord::AlwaysCancels)
        return GateResult::Cancelled;
    if (checkPassword(*passwordCode, typed, mode))
        return GateResult::Passed;
    // Unless cancelWord is AlwaysCancels, "cancel" is first tried as a password; when it does not
    // match it gives Cancelled, not Refused.
    return typedCancel ? GateResult::Cancelled : GateResult::Refused;
}
