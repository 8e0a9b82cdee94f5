#pragma once
// Runs the program's modal dialogs (system message boxes, file, colour and printer
// dialogs, and the program's own modal prompts). Tests give the program context a runner of
// their own that answers a dialog instead of waiting for a user.
#include <QString>

class QDialog;
class Form;

class DialogRunner
{
public:
    virtual ~DialogRunner() = default;
    // Runs the dialog modally and returns its result code (QDialog::exec()). purpose names
    // the dialog for a test runner ("password", "question", "color", "print", "wavefile" ...).
    virtual int run(QDialog *dialog, const QString &purpose);
    // Shows one of the program's own windows modally (application modal, as the prompts of
    // the old run time were) and returns when it hides or unloads. The program's other
    // events go on meanwhile. The form may be gone when this returns: hold it in a QPointer.
    // A test runner answers instead: it shows the form (so that its activation runs) and
    // works its controls, or hides or closes it.
    virtual void runForm(Form *form, const QString &purpose);
};

// Runs a dialog through the program context's runner.
int runDialog(QDialog *dialog, const QString &purpose);
// Shows a form modally through the program context's runner.
void runFormModal(Form *form, const QString &purpose);
