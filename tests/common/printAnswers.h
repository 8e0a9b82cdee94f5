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

// The words of the message text of a sheet printed on printToPdf's paper, alone in its document:
// those of the first page from the text's top (7.5 cm) down, then every word of the further
// pages, in reading order.
QList<PdfWord> sheetTextWords(const QList<PdfWord> &words);
// The words of one sheet on printToPdf's paper that paper would not show, or not inside the
// sheet: any word that passes the printable area of its page, and any word of the text (as
// sheetTextWords takes them) that passes the text's column, 0.5 to 10 cm, inside the frame.
// Each as "text on page N at x1,y1 to x2,y2 cm" (centimetres of the printable area).
QStringList wordsOffTheSheet(const QList<PdfWord> &words);
// The text of the words, joined with nothing between them.
QString joinedWords(const QList<PdfWord> &words);

// A word of length characters with no blank in it, of the characters of web addresses and
// encoded data, the same for the same seed.
QString longWord(qsizetype length, quint32 seed);
// The characters the printed words of a text join to: the text without blanks and line breaks.
QString printedCharacters(QString text);

// A value printed on a sheet: its label, where it prints (centimetres of the printable area).
struct SheetValue {
    QString label;
    double x = 0, y = 0;
    QString value;
};
// What a sheet, printed alone on printToPdf's paper, loses of its text and values (in the order
// of the sheet), or prints off the sheet: empty when nothing. Each value starts on its line on
// the first page; what of it does not fit there goes on after the text, behind its label; the
// text and those rests print, every character in order, in the text's column (sheetTextWords),
// and no word passes the printable area (wordsOffTheSheet).
QString sheetLoses(const QList<PdfWord> &words, const QString &text, const QList<SheetValue> &values);

} // namespace testSupport
