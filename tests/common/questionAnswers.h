#pragma once
// A dialog runner that answers the program's Yes/No questions with the buttons queued for it, in
// order, and keeps the text of each question asked. Any other dialog, or a question with no
// answer queued, ends the test: nothing is meant to be asked then.
#include "platform/DialogRunner.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace testSupport
{

class QuestionAnswers : public DialogRunner
{
public:
    QList<int> answers; // QMessageBox::Yes or QMessageBox::No, taken in order
    QStringList asked;

    int run(QDialog *dialog, const QString &purpose) override
    {
        if (purpose != QStringLiteral("question") || answers.isEmpty())
            qFatal("a dialog nobody expected: %s", qPrintable(purpose));
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            asked << box->text();
        return answers.takeFirst();
    }
};

} // namespace testSupport
