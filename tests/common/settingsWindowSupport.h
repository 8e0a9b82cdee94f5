#pragma once
// Helpers for the settings window tests: a dialog runner that answers the system message
// boxes, the file and colour dialogs and the password prompt from a script, and a program
// directory of its own for every test.
#include "platform/DialogRunner.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class frmSettings;

namespace testSupport
{

class ScriptedDialogs : public DialogRunner
{
public:
    struct Shown {
        QString purpose;
        QString title;
        QString text;      // a message box's text
        QString directory; // the folder a file dialog opened in
    };
    QList<Shown> shown;
    // Answers for the password prompt, in order: "type:<text>" (types it and presses Ok),
    // "cancel" (presses Cancel) or "close" (closes it by its frame).
    QStringList passwordAnswers;
    // Answers for the colour dialog: a valid colour is chosen, an invalid one cancels.
    QList<QColor> colorAnswers;
    // Answers for the file dialog: a path is chosen, an empty text cancels.
    QStringList fileAnswers;

    int run(QDialog *dialog, const QString &purpose) override;
    void runForm(Form *form, const QString &purpose) override;

    QStringList purposes() const;
    QStringList messageTexts() const;
    void clear();
};

// Unloads every loaded form and deletes what waits for deletion.
void unloadAllForms();

// The text the program's message box shows now ("" when none) and closing it.
QString messageBoxText();
void closeMessageBox();

} // namespace testSupport
