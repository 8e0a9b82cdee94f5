// The printing case of the benchmark, run by dorvaneBench as a program of its own (it needs the
// widgets): prints a long one-paragraph text to a PDF file through the print form, and, in the
// same run, lays the same text out with QTextLayout on the same printer in the same font and
// column width (the baseline). Also times the print form's wrap alone. One line per measurement
// on stdout: "<what> <KiB> <ms>", what being print, wrap or layout.
//
//   printBench [--runs N] [--sizes 256,1024]
#include "compose/frmPrint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextLayout>

#include <cstdio>

namespace
{

// Words of 1 to 12 letters, one blank between them, no line break: one paragraph of the given
// length, the same in every run.
QString longParagraph(qsizetype length)
{
    QRandomGenerator random(17);
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        const int letters = 1 + int(random.bounded(12));
        for (int i = 0; i < letters; ++i)
            text.append(QChar(u'a' + int(random.bounded(26))));
        text.append(u' ');
    }
    text.truncate(length);
    return text;
}

// The font and the column of the printed text.
QFont textFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(8);
    return font;
}

void report(const char *what, qsizetype length, double ms)
{
    std::printf("%s %lld %.1f\n", what, static_cast<long long>(length / 1024), ms);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 3;
    QList<qsizetype> sizes{256 * 1024, 1024 * 1024};
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = qMax(1, args.at(at + 1).toInt());
    if (const qsizetype at = args.indexOf(QStringLiteral("--sizes")); at >= 0 && at + 1 < args.size()) {
        sizes.clear();
        for (const QString &kib : args.at(at + 1).split(u','))
            sizes.append(qsizetype(kib.toLongLong()) * 1024);
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QPrinter *printer = frmPrint::programPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(dir.filePath(QStringLiteral("message.pdf")));
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    const QFont font = textFont();
    const double columnUnits = frmPrint::textWidthCm / 2.54 * printer->logicalDpiX();

    for (const qsizetype size : std::as_const(sizes)) {
        const QString text = longParagraph(size);
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            // The print form: wrap, draw and write the PDF file.
            frmPrint *form = frmPrint::instance();
            form->message = text;
            clock.start();
            if (!form->PrintMessage())
                return 2;
            report("print", size, clock.nsecsElapsed() / 1e6);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            // Its wrap alone, measured as the form measures.
            const QFontMetricsF metrics(font, printer);
            const double cmPerUnit = 2.54 / printer->logicalDpiX();
            clock.start();
            const QStringList lines = frmPrint::textLines(text, frmPrint::textWidthCm, [&](const QString &t) {
                return metrics.horizontalAdvance(t) * cmPerUnit;
            });
            report("wrap", size, clock.nsecsElapsed() / 1e6);

            // The baseline: Qt's own line breaking of the same text in the same column.
            clock.start();
            QTextLayout layout(text, font, printer);
            layout.beginLayout();
            double y = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(columnUnits);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
            report("layout", size, clock.nsecsElapsed() / 1e6);
            if (lines.isEmpty() || layout.lineCount() == 0)
                return 3;
        }
    }
    return 0;
}
