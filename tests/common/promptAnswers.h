#pragma once
// A dialog runner that answers the password prompt instead of a user: every modal showing
// of frmPassword takes the next queued answer and gives it through the prompt's own controls
// (typing, the Ok and Cancel buttons, the Enter key, the frame's close box). It answers for
// the program context made before it, while it lives.
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace testSupport
{

class PromptAnswers : public DialogRunner
{
public:
    enum class Action {
        TypeAndOk,
        TypeAndEnter,
        Cancel,
        CloseByFrame,
        Unload,
        TypeAndEscape,
        EnterOnOk,
        EnterOnCancel
    };

    PromptAnswers();
    ~PromptAnswers() override;

    PromptAnswers &typeAndOk(const QString &text);
    PromptAnswers &typeAndEnter(const QString &text);
    PromptAnswers &cancel();
    // Types the text, then presses Esc in the text box.
    PromptAnswers &typeAndEscape(const QString &text);
    // Types the text, moves the focus to the button and presses Enter there.
    PromptAnswers &typeAndEnterOn(const QString &text, bool cancelButton);
    PromptAnswers &closeByFrame();
    // The program unloads the prompt while it is open (for instance at shut-down).
    PromptAnswers &unloadWhileOpen();
    // One of the answers above by a table's word: "ok:<text>" (type and Ok), "cancel" or
    // "frame" (closed by its frame).
    PromptAnswers &answer(const QString &spec);

    int pending() const { return int(m_answers.size()); }

    // Runs at every showing of the prompt, before its answer (what else happens meanwhile).
    std::function<void()> whileShown;

    // What the prompt showed at each showing, once its activation had run.
    int shown = 0;
    QStringList textAtShow;
    QList<bool> focusedAtShow;
    QList<bool> modalAtShow;
    // Showings that the answer did not end (the prompt was still open after it).
    int leftOpen = 0;
    // Dialogs and forms other than the prompt that were asked for (each refused at once).
    QStringList otherPurposes;

    int run(QDialog *dialog, const QString &purpose) override;
    void runForm(Form *form, const QString &purpose) override;

private:
    struct Answer {
        Action action;
        QString text;
    };
    QList<Answer> m_answers;
    QPointer<ProgramContext> m_context;
    DialogRunner *m_previous = nullptr;
};

} // namespace testSupport
