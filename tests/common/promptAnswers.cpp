/*
 * Queues scripted answers for the password prompt and replays them through the prompt's real
 * controls. The constructor installs this object as the dialog runner of the context that
 * program() returns and keeps the runner it replaced. Each builder call appends one answer to a
 * first-in, first-out list. runForm takes the first answer for each showing of a frmPassword,
 * records what the prompt showed, then drives it. Plain dialogs and other forms are refused, and
 * only their purpose is noted.
 */
#include "common/promptAnswers.h"

#include "platform/ProgramContext.h"
#include "settings/frmPassword.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace testSupport
{

PromptAnswers::PromptAnswers() : m_context(&program())
{
    // setDialogs returns the runner it replaced, which is kept so the destructor can put it back.
    m_previous = m_context->setDialogs(this);
}

PromptAnswers::~PromptAnswers()
{
    // The previous runner is restored only while this one is still installed, so a runner
    // installed later is not overwritten. The QPointer check skips the restore once the context is
    // gone.
    if (m_context && &m_context->dialogs() == this)
        m_context->setDialogs(m_previous);
}

PromptAnswers &PromptAnswers::typeAndOk(const QString &text)
{
    m_answers.append({Action::TypeAndOk, text});
    return *this;
}

PromptAnswers &PromptAnswers::typeAndEnter(const QString &text)
{
    m_answers.append({Action::TypeAndEnter, text});
    return *this;
}

PromptAnswers &PromptAnswers::cancel()
{
    m_answers.append({Action::Cancel, QString()});
    return *this;
}

PromptAnswers &PromptAnswers::typeAndEscape(const QString &text)
{
    m_answers.append({Action::TypeAndEscape, text});
    return *this;
}

PromptAnswers &PromptAnswers::typeAndEnterOn(const QString &text, bool cancelButton)
{
    m_answers.append({cancelButton ? Action::EnterOnCancel : Action::EnterOnOk, text});
    return *this;
}

PromptAnswers &PromptAnswers::closeByFrame()
{
    m_answers.append({Action::CloseByFrame, QString()});
    return *this;
}

PromptAnswers &PromptAnswers::unloadWhileOpen()
{
    m_answers.append({Action::Unload, QString()});
    return *this;
}

PromptAnswers &PromptAnswers::answer(const QString &spec)
{
    // mid(3) drops the three-character prefix, so "ok:secret" queues typeAndOk("secret").
    if (spec.startsWith(QStringLiteral("ok:")))
        return typeAndOk(spec.mid(3));
    if (spec == QStringLiteral("cancel"))
        return cancel();
    // Any spec other than an "ok:" prefix or "cancel" closes by the frame, so "frame" and any
    // unknown word behave alike.
    return closeByFrame();
}

int PromptAnswers::run(QDialog *dialog, const QString &purpose)
{
    // Every QDialog is refused with Rejected without being shown; only its purpose is kept.
    Q_UNUSED(dialog);
    otherPurposes << purpose;
    return QDialog::Rejected;
}

void PromptAnswers::runForm(Form *form, const QString &purpose)
{
    auto *prompt = qobject_cast<frmPassword *>(form);
    // Forms other than the password prompt are hidden and recorded, not answered.
    if (!prompt) {
        otherPurposes << purpose;
        form->hide();
        return;
    }
    prompt->setWindowModality(Qt::ApplicationModal);
    prompt->show();
    ++shown;
    textAtShow << prompt->txtPassword->text();
    focusedAtShow << (prompt->focusWidget() == prompt->txtPassword);
    modalAtShow << prompt->isModal();
    // The hook runs while the prompt is open and before its answer, so a test can act on the
    // program meanwhile.
    if (whileShown)
        whileShown();

    // With nothing queued the user closes the prompt by its frame.
    const Answer answer =
        m_answers.isEmpty() ? Answer{Action::CloseByFrame, QString()} : m_answers.takeFirst();
    switch (answer.action) {
    case Action::TypeAndOk:
        QTest::keyClicks(prompt->txtPassword, answer.text);
        QTest::mouseClick(prompt->cmdOk, Qt::LeftButton);
        break;
    case Action::TypeAndEnter:
        QTest::keyClicks(prompt->txtPassword, answer.text);
        QTest::keyClick(prompt->txtPassword, Qt::Key_Return);
        break;
    case Action::Cancel:
        QTest::mouseClick(prompt->cmdCancel, Qt::LeftButton);
        break;
    case Action::TypeAndEscape:
        QTest::keyClicks(prompt->txtPassword, answer.text);
        QTest::keyClick(prompt->txtPassword, Qt::Key_Escape);
        break;
    case Action::EnterOnOk:
    case Action::EnterOnCancel: {
        QTest::keyClicks(prompt->txtPassword, answer.text);
        QPushButton *button = answer.action == Action::EnterOnOk ? prompt->cmdOk : prompt->cmdCancel;
        // The tab focus reason moves the focus to the button, so Enter goes to that button rather
        // than to the text box.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        break;
    }
    case Action::CloseByFrame:
        prompt->close();
        break;
    case Action::Unload:
        prompt->unload(CloseReason::Code);
        break;
    }
    // A prompt that is unloading counts as ended even while it is still visible.
    if (prompt->isVisible() && !prompt->isUnloading()) {
        ++leftOpen;
        return; // still open: the caller sees a prompt that did not end (a test failure)
    }
    // Modality is reset only when the answer ended the prompt.
    prompt->setWindowModality(Qt::NonModal);
}

} // namespace testSupport
