/*
 * Runs dialogs and the program's own forms modally. run() defers to QDialog::exec(), and runForm()
 * spins a local event loop that the form's hiding, unloading or destruction ends. The free
 * functions send both through the program context's runner, so that a test runner can take their
 * place.
 */
#include "platform/DialogRunner.h"

#include "platform/Form.h"
#include "platform/ProgramContext.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace
{
// Ends a modal showing when its form hides.
class HideWatcher : public QObject
{
public:
    // Watches the form's events without taking any; as a stack object in runForm, it stops
    // filtering when that call returns.
    HideWatcher(QWidget *watched, QEventLoop *loop) : m_loop(loop) { watched->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop *m_loop;
};
} // namespace

int DialogRunner::run(QDialog *dialog, const QString &purpose)
{
    Q_UNUSED(purpose);
    return dialog->exec();
}

void DialogRunner::runForm(Form *form, const QString &purpose)
{
    Q_UNUSED(purpose);
    QPointer<Form> guard(form);
    // Modality is set only on a form that is not yet shown; a form already visible keeps its
    // modality.
    if (!form->isVisible())
        form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(form, &loop);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(form, &Form::unloaded, &loop, &QEventLoop::quit);
    form->show();
    // show() may itself hide, unload or delete the form; no loop runs then, since no later signal
    // would end it.
    if (guard && guard->isVisible() && !guard->isUnloading())
        loop.exec(QEventLoop::DialogExec);
    // A form that is hidden but still exists drops back to non-modal, so that a later ordinary
    // show does not block the program.
    if (guard && !guard->isVisible())
        guard->setWindowModality(Qt::NonModal);
}

int runDialog(QDialog *dialog, const QString &purpose)
{
    return program().dialogs().run(dialog, purpose);
}
void runFormModal(Form *form, const QString &purpose)
{
    program().dialogs().runForm(form, purpose);
}
