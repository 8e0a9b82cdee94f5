/*
 * Drives printing in tests through the program context's dialog runner and checks the words of the
 * PDF that results. PrintAnswers installs itself when constructed and puts back the previous
 * runner when destroyed, so nested instances must end in the reverse order of their creation. The
 * sheet helpers move pdftotext's page coordinates onto the printable area by subtracting the 1 cm
 * margin that printToPdf sets, and sheetLoses combines printedValueAt, sheetTextWords and
 * wordsOffTheSheet into one problem report.
 */
#include "common/printAnswers.h"

#include "platform/Form.h"
#include "platform/ProgramContext.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QRandomGenerator>

namespace testSupport
{

// With setFullPage(false) the painter's origin is the printable area's corner, which is why the
// sheet helpers subtract 1 cm from every box.
void printToPdf(QPrinter *printer, const QString &path)
{
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setFullPage(false);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

PrintAnswers::PrintAnswers() : m_previous(program().setDialogs(this)) {}

PrintAnswers::~PrintAnswers()
{
    program().setDialogs(m_previous);
}

// The dialog is never executed: it is shown and events are processed once so it fills its printer
// list (the child named "printers"), then hidden; the options and copy count are read before the
// answer, so they are recorded even when accept is false.
int PrintAnswers::run(QDialog *dialog, const QString &purpose)
{
    auto *print = qobject_cast<QPrintDialog *>(dialog);
    if (purpose != QLatin1String("print") || !print) {
        otherPurposes.append(purpose);
        return QDialog::Rejected;
    }
    ++asked;
    printToFileOffered = print->testOption(QAbstractPrintDialog::PrintToFile);
    selectionOffered = print->testOption(QAbstractPrintDialog::PrintSelection);
    copies = print->printer()->copyCount();
    print->show();
    QCoreApplication::processEvents();
    if (auto *printers = print->findChild<QComboBox *>(QStringLiteral("printers")))
        for (int i = 0; i < printers->count(); ++i)
            printersListed << printers->itemText(i);
    print->hide();
    if (!accept)
        return QDialog::Rejected;
    printToPdf(print->printer(), pdf);
    return QDialog::Accepted;
}

// Forms are never shown to a user: each is hidden and its purpose recorded.
void PrintAnswers::runForm(Form *form, const QString &purpose)
{
    otherPurposes.append(purpose);
    form->hide();
}

// Both sides are measured on the printable area: with y = 2.0 and x = 4.0, a word whose box starts
// at 5.0, 3.05 cm on the page sits at 4.0, 2.05, within 0.12 cm of the line and right of 3.88, so
// it is kept.
QString printedValueAt(const QList<PdfWord> &words, double x, double y)
{
    QStringList found;
    for (const PdfWord &word : words)
        if (qAbs(word.box.top() - 1.0 - y) < 0.12 && word.box.left() - 1.0 > x - 0.12)
            found.append(word.text);
    return found.join(u' ');
}

namespace
{
constexpr double marginCm = 1.0;     // printToPdf's margins
constexpr double textTopCm = 7.5;    // the sheet's text, from the printable area's top
constexpr double columnLeftCm = 0.5; // the text's column, from the printable area's left
constexpr double columnRightCm = 10.0;
// pdftotext's box of a word takes the advance of its glyphs and the font's whole height: a
// line drawn where it belongs lies within it, give or take rounding.
constexpr double boxTolerance = 0.02;

bool inText(const PdfWord &word)
{
    return word.page > 1 || word.box.top() - marginCm >= textTopCm - boxTolerance;
}
} // namespace

QList<PdfWord> sheetTextWords(const QList<PdfWord> &words)
{
    QList<PdfWord> text;
    for (const PdfWord &word : words)
        if (inText(word))
            text.append(word);
    return text;
}

// The room is the page less both margins (A4's 21 × 29.7 cm gives 19 × 27.7 cm), narrowed to the
// 0.5 to 10 cm column for text words and widened by 0.02 cm all round before the containment test.
QStringList wordsOffTheSheet(const QList<PdfWord> &words)
{
    QStringList off;
    for (const PdfWord &word : words) {
        const QRectF box = word.box.translated(-marginCm, -marginCm);
        QRectF room(QPointF(0, 0), word.pageSize - QSizeF(2 * marginCm, 2 * marginCm));
        if (inText(word))
            room.setLeft(columnLeftCm), room.setRight(columnRightCm);
        if (!room.adjusted(-boxTolerance, -boxTolerance, boxTolerance, boxTolerance).contains(box))
            off.append(QStringLiteral("%1 on page %2 at %3,%4 to %5,%6 cm")
                           .arg(word.text.left(40))
                           .arg(word.page)
                           .arg(box.left())
                           .arg(box.top())
                           .arg(box.right())
                           .arg(box.bottom()));
    }
    return off;
}

QString joinedWords(const QList<PdfWord> &words)
{
    QString text;
    for (const PdfWord &word : words)
        text += word.text;
    return text;
}

// The generator is seeded with seed, so a given length and seed always give the same word.
QString longWord(qsizetype length, quint32 seed)
{
    static const QString characters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./:?=&%~+#");
    QRandomGenerator random(seed);
    QString word;
    word.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        word.append(characters.at(random.bounded(characters.size())));
    return word;
}

// Only blanks, carriage returns and line feeds are removed; tabs and other whitespace stay.
QString printedCharacters(QString text)
{
    text.remove(u' ');
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

// Each value's printed part must be a prefix of it: a value "0123456789" of which "01234" prints
// on its line adds its label's characters and "56789" to the expected text, while a line that
// shows other characters, or nothing for a non-empty value, is a problem.
QString sheetLoses(const QList<PdfWord> &words, const QString &text, const QList<SheetValue> &values)
{
    QStringList problems;
    // The values' lines of the first page; the label "Ext." stands on the telephone number's
    // line, which runs under it when it is long.
    QList<PdfWord> firstPage;
    for (const PdfWord &word : words)
        if (word.page == 1 && word.text != QLatin1String("Ext."))
            firstPage.append(word);
    QString expected = printedCharacters(text);
    for (const SheetValue &v : values) {
        const QString characters = printedCharacters(v.value);
        const QString onLine = printedCharacters(printedValueAt(firstPage, v.x, v.y));
        if (!characters.startsWith(onLine) || (onLine.isEmpty() && !characters.isEmpty()))
            problems.append(QStringLiteral("%1 prints \"%2\" on its line").arg(v.label, onLine.left(60)));
        else if (onLine.size() < characters.size())
            expected += printedCharacters(v.label) + characters.mid(onLine.size());
    }
    // On a mismatch the report gives the first differing position and up to 30 characters of each
    // side from there; at most 3 off-sheet words are listed.
    const QString found = joinedWords(sheetTextWords(words));
    if (found != expected) {
        qsizetype i = 0;
        while (i < found.size() && i < expected.size() && found.at(i) == expected.at(i))
            ++i;
        problems.append(
            QStringLiteral("%1 characters of the text found of %2; from character %3 found \"%4\", "
                           "expected \"%5\"")
                .arg(found.size())
                .arg(expected.size())
                .arg(i)
                .arg(found.mid(i, 30), expected.mid(i, 30)));
    }
    if (const QStringList off = wordsOffTheSheet(words); !off.isEmpty())
        problems.append(QStringLiteral("off the sheet: ") + off.mid(0, 3).join(QStringLiteral("; ")));
    return problems.join(QStringLiteral(" | "));
}

} // namespace testSupport
