#pragma once
// A dialog runner that answers the printer dialog instead of a user: it accepts the dialog with
// the printer writing a PDF file (A4, 1 cm margins all round), or cancels it, and notes the
// options the dialog was given. Every other dialog and form is refused and noted. It is the
// program context's dialog runner while it lives.
#include "common/pdfReader.h"
#include "platform/DialogRunner.h"

#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;

namespace testSupport
{

// Points the printer at a PDF file: A4 upright, 1 cm margins all round.
void printToPdf(QPrinter *printer, const QString &path);

class PrintAnswers : public DialogRunner
{
public:
    PrintAnswers();
    ~PrintAnswers() override;

    bool accept = true;
    QString pdf;
    int asked = 0;
    bool printToFileOffered = false;
    bool selectionOffered = true;
    int copies = 0;
    QStringList printersListed; // what the dialog offers to print on, as it shows it
    QStringList otherPurposes;

    int run(QDialog *dialog, const QString &purpose) override;
    void runForm(Form *form, const QString &purpose) override;

private:
    DialogRunner *m_previous; // the runner of the program context before this one
};

// The words printed on the line at y centimetres of the printable area, from x centimetres on
// (a tolerance of 0.12 cm each way), joined by blanks: a field's value on the printed sheet.
QString printedValueAt(const QList<PdfWord> &words, double x, double y);

} // namespace testSupport
