#pragma once
// The printing case of the benchmark: runs printBench (a program of its own, it needs the
// widgets) and collects its measurements.
#include <QList>
#include <QString>
#include <QStringList>

namespace bench
{

struct PrintFigures {
    QList<double> print;      // the print form printing the long text to PDF, ms
    QList<double> wrap;       // the print form's wrap of it alone, ms
    QList<double> layout;     // QTextLayout laying the same text out, ms (the baseline)
    QList<double> printSmall; // the print form printing a quarter of the text, ms
    int kib = 1024;           // the long text's size
    int smallKib = 256;
    QString problem; // why figures are missing
    bool ok() const { return problem.isEmpty(); }
};

PrintFigures measurePrinting(const QString &program, int runs, const QStringList &environment);

} // namespace bench
