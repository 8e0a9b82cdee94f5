#include "common/printAnswers.h"

#include "platform/Form.h"
#include "platform/ProgramContext.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

namespace testSupport
{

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

void PrintAnswers::runForm(Form *form, const QString &purpose)
{
    otherPurposes.append(purpose);
    form->hide();
}

QString printedValueAt(const QList<PdfWord> &words, double x, double y)
{
    QStringList found;
    for (const PdfWord &word : words)
        if (qAbs(word.box.top() - 1.0 - y) < 0.12 && word.box.left() - 1.0 > x - 0.12)
            found.append(word.text);
    return found.join(u' ');
}

} // namespace testSupport
