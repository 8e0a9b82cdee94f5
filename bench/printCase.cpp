/*
 * Runs the separate print benchmark program with the two sizes held in PrintFigures, waits for it
 * to finish and sorts its "<what> <KiB> <ms>" output lines into the lists. A failed run or missing
 * figures leave a reason in problem instead.
 */
#include "bench/printCase.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace bench
{

PrintFigures measurePrinting(const QString &program, int runs, const QStringList &environment)
{
    PrintFigures f;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each entry is NAME=value, split at the first '=', and it replaces any inherited variable of
    // that name.
    for (const QString &pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("--runs"), QString::number(runs), QStringLiteral("--sizes"),
                            QStringLiteral("%1,%2").arg(f.smallKib).arg(f.kib)});
    // A run longer than 30 minutes, a crash or any nonzero exit (printBench returns 1 to 3 when it
    // fails) gives up on all figures.
    if (!process.waitForFinished(30 * 60 * 1000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        f.problem = QStringLiteral("printing: %1 ended with %2 %3")
                        .arg(program)
                        .arg(process.exitCode())
                        .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return f;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3)
            continue;
        const int kib = parts[1].toInt();
        const double ms = parts[2].toDouble();
        // A print line of any size other than kib counts as the small text. Wrap and layout lines
        // keep only the long text's figures.
        if (parts[0] == "print")
            (kib == f.kib ? f.print : f.printSmall).append(ms);
        else if (parts[0] == "wrap" && kib == f.kib)
            f.wrap.append(ms);
        else if (parts[0] == "layout" && kib == f.kib)
            f.layout.append(ms);
    }
    // wrap is not checked, so figures can be ok with an empty wrap list.
    if (f.print.isEmpty() || f.layout.isEmpty() || f.printSmall.isEmpty())
        f.problem = QStringLiteral("printing: no figures from %1").arg(program);
    return f;
}

} // namespace bench
