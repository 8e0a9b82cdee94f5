/*
 * Answers the program's dialogs and forms from queues filled by the test, so no user is needed,
 * and records each one shown with its purpose and title so a test can check what appeared and in
 * what order. run() handles modal dialogs: file and colour dialogs take the next queued answer,
 * and message boxes are accepted. runForm() shows a form and, when it is the password prompt,
 * drives it with the next password answer. The free functions clear forms and the message box away
 * between tests.
 */
#include "common/settingsWindowSupport.h"

#include "platform/Form.h"
#include "platform/frmMessageBox.h"
#include "settings/frmPassword.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace testSupport
{

int ScriptedDialogs::run(QDialog *dialog, const QString &purpose)
{
    Shown s;
    s.purpose = purpose;
    s.title = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        s.text = box->text();
    if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        s.directory = files->directory().absolutePath();
        shown.append(s);
        // With the queue empty the answer is an empty path, so a file dialog the test did not
        // script is cancelled.
        const QString answer = fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        if (answer.isEmpty())
            return QDialog::Rejected;
        files->selectFile(answer);
        return QDialog::Accepted;
    }
    if (auto *colors = qobject_cast<QColorDialog *>(dialog)) {
        shown.append(s);
        // With the queue empty the answer is an invalid QColor, which cancels the dialog just as a
        // queued invalid colour does.
        const QColor answer = colorAnswers.isEmpty() ? QColor() : colorAnswers.takeFirst();
        if (!answer.isValid())
            return QDialog::Rejected;
        colors->setCurrentColor(answer);
        return QDialog::Accepted;
    }
    shown.append(s);
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        return box->standardButtons().testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
    return QDialog::Accepted;
}

void ScriptedDialogs::runForm(Form *form, const QString &purpose)
{
    Shown s;
    s.purpose = purpose;
    s.title = form->windowTitle();
    shown.append(s);
    // Showing the form can run code that unloads and deletes it; the guard then turns null, and
    // the prompt is not touched after that.
    QPointer<Form> guard(form);
    form->show();
    auto *prompt = qobject_cast<frmPassword *>(form);
    // An answer is taken for every form shown, even one that is not the password prompt, so each
    // form uses up one queued answer; with none left the answer is "cancel".
    const QString answer = passwordAnswers.isEmpty() ? QStringLiteral("cancel") : passwordAnswers.takeFirst();
    if (!prompt || !guard)
        return;
    if (answer.startsWith(QLatin1String("type:"))) {
        // mid(5) drops the "type:" prefix: "type:abc" types abc into the box before Ok is pressed.
        prompt->txtPassword->setText(answer.mid(5));
        prompt->cmdOk->click();
    } else if (answer == QLatin1String("close")) {
        prompt->close();
    } else {
        prompt->cmdCancel->click();
    }
}

QStringList ScriptedDialogs::purposes() const
{
    QStringList out;
    for (const Shown &s : shown)
        out.append(s.purpose);
    return out;
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.purpose == QLatin1String("message"))
            out.append(s.text);
    return out;
}

void ScriptedDialogs::clear()
{
    shown.clear();
    passwordAnswers.clear();
    colorAnswers.clear();
    fileAnswers.clear();
}

void unloadAllForms()
{
    const QList<Form *> forms = Form::forms();
    // Unloads from the newest form to the oldest, over a copy of the list taken before unloading
    // changes it.
    for (int i = forms.size() - 1; i >= 0; --i)
        forms[i]->unload(CloseReason::Code);
    // Unloading may only schedule deletion; delivering the DeferredDelete events now deletes those
    // forms before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString messageBoxText()
{
    return frmMessageBox::shownText();
}

void closeMessageBox()
{
    if (frmMessageBox *box = Form::existingSingle<frmMessageBox>())
        box->unload(CloseReason::Code);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testSupport
