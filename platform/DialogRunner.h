#pragma once
// Runs the program's modal dialogs (system message boxes, file, colour and printer
// dialogs, and the program's own modal prompts). Tests install a runner of their own that
// answers a dialog instead of waiting for a user.
#include <QString>

class QDialog;

class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    // Runs the dialog modally and returns its result code (QDialog::exec()). purpose names
    // the dialog for a test runner ("password", "question", "color", "print", "wavefile" ...).
    virtual int run(QDialog *dialog, const QString &purpose);

    static DialogRunner &current();
    // Installs a runner (nullptr: the real one). The caller keeps ownership.
    static void install(DialogRunner *runner);
};

// Runs a dialog through the installed runner.
int runDialog(QDialog *dialog, const QString &purpose);
