// The message manager on a folder of many stored messages: opening it (load, activation and the
// list of Received built) and sorting the list by name, against a baseline that only reads line 7
// of each stored file, measured in turns in one process. dorvaneBench starts it.
//
//   managerBench <program directory> <result file> [runs]
//
// The program directory holds the stored messages and the address book. The result file gets
// one line per figure: "open", "sort" and "baseline", each followed by the median in ms, and
// "rows" with the number of rows the manager listed.
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace
{

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The least a listing must do: every stored file of the folder opened and read to line 7.
qsizetype readSubjects(const QString &folder)
{
    qsizetype read = 0;
    QDirIterator it(folder, {QStringLiteral("*.mes")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray line;
        for (int i = 0; i < 7 && !file.atEnd(); ++i)
            line = file.readLine();
        read += line.isEmpty() ? 0 : 1;
    }
    return read;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: managerBench <program directory> <result file> [runs]\n");
        return 2;
    }
    const QString dir = args[1];
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;
    ProgramOptions options;
    options.mainDir = dir;
    const ProgramContext context(options);

    QList<double> open, sort, baseline;
    int rows = 0;
    QElapsedTimer clock;
    // One uncounted round first: it warms the caches for both.
    for (int round = 0; round <= runs; ++round) {
        clock.start();
        const qsizetype read = readSubjects(QDir(dir).filePath(QStringLiteral("OldMessages")));
        const double base = double(clock.nsecsElapsed()) / 1e6;

        clock.start();
        frmOpenFile *manager = Form::single<frmOpenFile>();
        manager->load();
        QCoreApplication::processEvents();
        const double opened = double(clock.nsecsElapsed()) / 1e6;

        // By name: the Sort menu's item, which lists the folder again.
        clock.start();
        manager->mnuSortName->trigger();
        QCoreApplication::processEvents();
        const double sorted = double(clock.nsecsElapsed()) / 1e6;

        rows = manager->lstMessages->count();
        if (!manager->isVisible() || rows != read) {
            std::fprintf(stderr, "the manager listed %d rows of %lld\n", rows, qlonglong(read));
            return 1;
        }
        manager->unload(CloseReason::Code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (round > 0) {
            baseline << base;
            open << opened;
            sort << sorted;
        }
    }

    QFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream s(&out);
    s << "open " << median(open) << "\nsort " << median(sort) << "\nbaseline " << median(baseline)
      << "\nrows " << rows << "\n";
    return 0;
}
