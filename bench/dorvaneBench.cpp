// The benchmark of the receive road: one running copy against baselines of our own, measured in
// the same run on this machine. Prints a table and writes it to a Markdown file.
//
//   dorvaneBench [--out FILE] [--commit TEXT] [--messages N] [--samples N] [--runs N]
//                [--storing-runs N] [--window N] [--senders N] [--program PATH]
//                [--manager-messages N] [--manager-runs N] [--unread-runs N] [--burst N]
//                [--busy-runs N] [--burst-runs N] [--case busy|storing|burst] [--trace FILE]
//                [--compare PATH]
//
// --case busy measures only serving while busy and prints its rows (nothing is written).
// --case storing measures only storing in the "folder" style at --window, against the durable
// baselines, the grouped baseline run twice (the second against the first shows the noise) and the
// grouped baseline storing on a second thread (what two threads cost), all in turns, and prints
// each run's rate, the disk's busy share of each run (/proc/diskstats), the ratios of the runs and
// the processor time per message (nothing is written); --compare adds another build of the program
// to the turns. --case burst measures only the messages in a row in the "popUp" style (--burst of
// them, --burst-runs runs in turns with the durable baseline) and prints its rows. With --trace,
// every storing run (of the program and of the baselines) counts its system calls while the
// messages come (strace -c, FILE.<server>.<run>) and the rows show the calls per stored message; the
// counting slows the servers, so their rates are no rates then.
// --program measures another build of the program in place of the one built with the benchmark.
//
// Every process runs in a network namespace of the benchmark's own, so port 9001 is free
// whatever else runs on the machine, and no traffic leaves loopback.
#include "bench/baselineWriting.h"
#include "bench/benchSupport.h"
#include "bench/printCase.h"
#include "bench/programDir.h"
#include "common/sampleMessage.h"
#include "common/waveBuilder.h"
#include "net/listenerProtocol.h"
#include "platform/dates.h"
#include "platform/legacyText.h"
#include "settings/addressBook.h"
#include "settings/yourData.h"
#include "store/messageFile.h"
#include "store/storeGroup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{

using namespace bench;

constexpr quint16 port = 9001;

struct Options {
    QString out;
    QString commit;
    int messages = 1000;         // per storing run, and stored messages for the second start-up
    int samples = 500;           // sequential messages per run for the connect-to-close time
    int runs = 7;                // start-ups per kind (after one warm-up)
    int storingRuns = 3;         // storing runs per server
    int window = 8;              // messages sent and not yet stored during the throughput run
    int senders = 100;           // distinct sender addresses
    int managerMessages = 10000; // stored messages the message manager opens on
    int managerRuns = 5;
    int unreadRuns = 3;  // start-ups per kind with unread messages (after one warm-up)
    int burst = 3000;    // messages received in a row in the "popUp" style
    int busyRuns = 3;    // runs of each situation of serving while busy
    int burstRuns = 5;   // runs of the messages in a row, in turns with the durable baseline
    bool warmUp = false; // a message from each sender stored before the counted ones
};

// How one kind of server is started in a program directory.
struct Server {
    QString name;
    QString program;
    QStringList args; // "%DIR%" stands for the program directory
    bool answersProbe = false;
    NotifyStyle style = NotifyStyle::Folder; // the program's announcement style
    bool reopens = false;                    // its start-up opens windows: measured until it has gone quiet
};

struct Startup {
    double listening = 0;   // ms from process start to the port accepting
    double serving = 0;     // ms from process start to the first answered probe (0: no probe)
    double quiet = 0;       // ms from process start to the end of its start-up work (0: not measured)
    double residentMiB = 0; // 1 s after start-up (after it went quiet when measured)
};

QString scratchRoot;
QStringList childEnvironment;

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

Process startServer(const Server &server, const QString &dir)
{
    QStringList args;
    for (const QString &a : server.args)
        args << (a == QLatin1String("%DIR%") ? dir : a);
    return startProcess(server.program, args, dir, childEnvironment);
}

QString freshDir(const QString &name)
{
    static int counter = 0;
    const QString dir = QDir(scratchRoot).filePath(QStringLiteral("%1-%2").arg(name).arg(++counter));
    QDir().mkpath(dir);
    return dir;
}

void settle(int ms)
{
    QThread::msleep(ulong(ms));
}

// One start, or nothing when the server never listened.
std::optional<Startup> startOnce(const Server &server, const QString &dir)
{
    Process p = startServer(server, dir);
    const auto listening = waitListening(p, port, 60000);
    const auto serving = listening && server.answersProbe ? waitAnswered(p, port, 60000) : std::nullopt;
    const auto quiet = listening && server.reopens ? waitIdle(p, 500, 300000) : std::nullopt;
    // Let the start-up finish before memory is read and the process ended, as a user's start would.
    if (listening)
        settle(1000);
    const auto memory = memoryOf(p.pid);
    stopProcess(p);
    if (!listening || (server.answersProbe && !serving) || (server.reopens && !quiet) || !memory) {
        say(QStringLiteral("%1 did not listen and answer on port %2").arg(server.name).arg(port));
        return std::nullopt;
    }
    return Startup{*listening - p.startedMs, serving ? *serving - p.startedMs : 0,
                   quiet ? *quiet - p.startedMs : 0, memory->residentMiB};
}

// Start-up times of `runs` starts of each server in its directory, taken in turns so that a
// busy phase of the machine does not fall on one of them alone; each server's first start
// is not counted (it warms the caches and makes what a first start makes).
std::optional<QList<QList<Startup>>> measureStartup(const QList<std::pair<Server, QString>> &servers,
                                                    int runs)
{
    QList<QList<Startup>> times(servers.size());
    for (int round = 0; round <= runs; ++round) {
        for (qsizetype i = 0; i < servers.size(); ++i) {
            const auto startup = startOnce(servers[i].first, servers[i].second);
            if (!startup)
                return std::nullopt;
            if (round > 0)
                times[i] << *startup;
        }
    }
    return times;
}

// One figure of every start.
QList<double> column(const QList<Startup> &startups, double Startup::*figure)
{
    QList<double> values;
    for (const Startup &s : startups)
        values << s.*figure;
    return values;
}

// Where the system calls of the program's storing runs are counted (empty: not counted).
QString traceFile;

// Counts of the system calls of a traced storing run, by name.
using CallCounts = QHash<QString, qint64>;

// Starts counting the system calls of every thread of a running process.
Process startTrace(pid_t pid, const QString &file)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        say(QStringLiteral("strace is not installed: nothing is counted"));
        return Process();
    }
    Process trace = startProcess(strace,
                                 {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-o"), file,
                                  QStringLiteral("-p"), QString::number(pid)},
                                 QDir::tempPath(), {});
    settle(1000); // attached to every thread
    return trace;
}

// Stops counting (strace detaches and writes its table) and reads the counts back.
CallCounts stopTrace(Process &trace, const QString &file)
{
    CallCounts counts;
    if (trace.pid <= 0)
        return counts;
    ::kill(trace.pid, SIGINT);
    int status = 0;
    ::waitpid(trace.pid, &status, 0);
    trace.pid = -1;
    QFile table(file);
    if (!table.open(QIODevice::ReadOnly))
        return counts;
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    while (!table.atEnd()) {
        const QStringList fields = QString::fromLatin1(table.readLine()).split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 5 || fields[0].startsWith(u'%') || fields[0].startsWith(u'-'))
            continue;
        bool ok = false;
        const qint64 calls = fields[3].toLongLong(&ok);
        if (ok && fields.last().trimmed() != QLatin1String("total"))
            counts[fields.last().trimmed()] += calls;
    }
    return counts;
}

// How busy the disk that holds the program directories is: its time spent doing I/O
// (/proc/diskstats, io_ticks, ms) read before and after a run.
struct Disk {
    QString name; // the device found for the scratch folder (empty: none found)
    int major = -1, minor = -1;
};
Disk scratchDisk;

// The fields of the disk's line in /proc/diskstats (major, minor, name, then the counters).
std::optional<QList<QByteArray>> diskStats(int major, int minor)
{
    QFile stats(QStringLiteral("/proc/diskstats"));
    if (!stats.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : stats.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 12 && f[0].toInt() == major && f[1].toInt() == minor)
            return f;
    }
    return std::nullopt;
}

Disk diskOf(const QString &path)
{
    struct stat st {
    };
    Disk disk;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return disk;
    disk.major = int(major(st.st_dev));
    disk.minor = int(minor(st.st_dev));
    if (const auto fields = diskStats(disk.major, disk.minor))
        disk.name = QString::fromLatin1(fields->at(2));
    return disk;
}

// The disk's io_ticks now, ms; nothing when the disk is not known.
std::optional<qint64> diskBusyMs(const Disk &disk)
{
    if (disk.name.isEmpty())
        return std::nullopt;
    if (const auto fields = diskStats(disk.major, disk.minor))
        return fields->at(12).toLongLong();
    return std::nullopt;
}

struct StoringFigures {
    QList<double> throughputs; // messages per second, one per run
    QList<double> diskBusy;    // the share of each run's time the disk was busy (io_ticks), 0..1
    QList<double> latencies;   // connect-to-file, ms, all samples of all runs
    // Messages per second of the first and of the last hundred stored in each run.
    QList<double> firstRates, lastRates;
    QList<double> processorPerMessage; // ms of the server's processor time per stored message, per run
    QList<CallCounts> callsPerRun;     // system calls while the messages came (traced runs)
    QList<int> storedPerRun;           // messages stored in each traced run
    double residentAfterStart = 0;     // MiB, of the run with the largest growth
    double residentAfterLoad = 0;
    double peak = 0;
    int lost = 0; // messages sent but never stored
    int failedSends = 0;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

void storingRun(const Server &server, const Options &o, int senders, bool withLatency, StoringFigures &f)
{
    const QString dir = freshDir(server.name.section(u' ', 0, 0).toLower());
    QString error;
    if (!prepareProgramDir(dir, &error, server.style)) {
        f.problem = error;
        return;
    }
    Process p = startServer(server, dir);
    if (!waitListening(p, port, 30000)) {
        f.problem = QStringLiteral("%1 did not listen").arg(server.name);
        stopProcess(p);
        return;
    }
    if (o.warmUp) {
        // What only the first messages cost, the first window of a process (styles, fonts,
        // pictures) and each new sender's entry in the address book, comes before the first
        // hundred counts: the hundreds then differ only by the windows already open.
        QList<QByteArray> first;
        for (int i = 0; i < senders; ++i)
            first << messageRequest(o.messages + o.samples + i, senderAddress(i, senders));
        if (sendAwaitingClose(port, first, o.window, 30000).closedMs.size() < first.size()) {
            f.problem = QStringLiteral("%1 did not store the first messages").arg(server.name);
            stopProcess(p);
            return;
        }
    }
    settle(1000);
    const auto before = memoryOf(p.pid);
    if (!before) {
        f.problem = QStringLiteral("cannot read the memory of %1").arg(server.name);
        stopProcess(p);
        return;
    }

    QList<QByteArray> requests;
    for (int i = 0; i < o.messages; ++i)
        requests << messageRequest(i, senderAddress(i, senders));
    // A message counts as stored when its sender sees its connection closed: the program closes
    // it once the message is stored and announced, the baselines once its file is written.
    const bool traced = !traceFile.isEmpty();
    const QString trace = QStringLiteral("%1.%2.%3")
                              .arg(traceFile, server.name.section(u' ', 0, 1).replace(u' ', u'-'))
                              .arg(f.callsPerRun.size() + 1);
    Process tracer = traced ? startTrace(p.pid, trace) : Process();
    const auto cpuBefore = processorMs(p.pid);
    const auto diskBefore = diskBusyMs(scratchDisk);
    const double t0 = nowMs();
    const ClosedSends sends = sendAwaitingClose(port, requests, o.window, 30000);
    const auto cpuAfter = processorMs(p.pid);
    const auto diskAfter = diskBusyMs(scratchDisk);
    if (diskBefore && diskAfter && nowMs() > t0)
        f.diskBusy << double(*diskAfter - *diskBefore) / (nowMs() - t0);
    const int stored = int(sends.closedMs.size());
    if (traced) {
        f.callsPerRun << stopTrace(tracer, trace);
        f.storedPerRun << stored;
    }
    f.failedSends += sends.failed;
    if (stored > 0) {
        f.throughputs << stored / ((sends.closedMs.last() - t0) / 1000.0);
        if (cpuBefore && cpuAfter)
            f.processorPerMessage << (*cpuAfter - *cpuBefore) / stored;
    }
    const QList<double> &times = sends.closedMs;
    if (times.size() >= 200) {
        f.firstRates << 100 / ((times[99] - t0) / 1000.0);
        f.lastRates << 100 / ((times.last() - times[times.size() - 101]) / 1000.0);
    }
    f.lost += o.messages - stored;
    if (stored < o.messages)
        f.problem =
            QStringLiteral("%1 stored %2 of %3 messages").arg(server.name).arg(stored).arg(o.messages);
    settle(1000);
    const auto after = memoryOf(p.pid);
    if (after && after->residentMiB - before->residentMiB >= f.residentAfterLoad - f.residentAfterStart) {
        f.residentAfterStart = before->residentMiB;
        f.residentAfterLoad = after->residentMiB;
    }
    if (after)
        f.peak = std::max(f.peak, after->peakMiB);

    if (withLatency && f.ok()) {
        for (int i = 0; i < o.samples; ++i) {
            const double start = nowMs();
            const ClosedSends one = sendAwaitingClose(
                port, {messageRequest(o.messages + i, senderAddress(i, senders))}, 1, 30000);
            if (one.closedMs.isEmpty()) {
                f.problem = QStringLiteral("%1 did not store message %2 within 30 s").arg(server.name).arg(i);
                break;
            }
            f.latencies << one.closedMs.first() - start;
        }
    }
    if (!isRunning(p))
        f.problem = QStringLiteral("%1 ended during the run").arg(server.name);
    stopProcess(p);
}

// Storing runs of several servers, interleaved run by run so that a slow phase of the machine
// does not fall on one server alone.
QList<StoringFigures> measureStoring(const QList<Server> &servers, const Options &o, int senders,
                                     bool withLatency)
{
    QList<StoringFigures> figures(servers.size());
    for (int run = 0; run < o.storingRuns; ++run) {
        // Each turn starts with the next server: what the file system still does for the files
        // of a case before (ext4 checks recently freed inodes when it makes a file) weighs on
        // whoever runs first.
        for (qsizetype turn = 0; turn < servers.size(); ++turn) {
            const qsizetype i = (turn + run) % servers.size();
            if (!figures[i].ok())
                continue;
            say(QStringLiteral("  %1: storing run %2 of %3")
                    .arg(servers[i].name)
                    .arg(run + 1)
                    .arg(o.storingRuns));
            storingRun(servers[i], o, senders, withLatency, figures[i]);
        }
    }
    return figures;
}

// Storing without the network, in this process: the program's own code that takes a request
// apart and stores it (groups of `window` messages, written, synced together and placed, as a
// serve pass stores them) against the baseline server's writing of the same requests, durable
// and plain. What the file system's work alone leaves for the storing ratios.
struct WritingFigures {
    QList<double> ours, durable, plain; // messages/s, one per run
    QList<double> grouped;              // the grouped baseline's writing in the same groups
    QList<double> oursCpu, groupedCpu;  // processor time per message (ms, every thread of this process)
    QString problem;
};

WritingFigures measureWritingAlone(const Options &o)
{
    WritingFigures f;
    QList<QByteArray> requests;
    for (int i = 0; i < o.messages; ++i)
        requests << messageRequest(i, senderAddress(i, o.senders));
    const auto rate = [&](int stored, double t0) { return stored / ((nowMs() - t0) / 1000.0); };
    // This process's processor time, to the nanosecond: processorMs counts clock ticks, too coarse
    // for runs of a tenth of a second.
    const auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    };
    for (int run = 0; run < o.storingRuns && f.problem.isEmpty(); ++run) {
        say(QStringLiteral("  storing without the network: run %1 of %2").arg(run + 1).arg(o.storingRuns));
        const QString dir = freshDir(QStringLiteral("writing-dorvane"));
        if (QString error; !prepareProgramDir(dir, &error)) {
            f.problem = error;
            break;
        }
        int stored = 0;
        double t0 = nowMs();
        double c0 = cpuMs();
        for (qsizetype first = 0; first < requests.size(); first += o.window) {
            messageFile::StoreGroup group(messageFile::StoreGroup::Waiting::Unnamed);
            for (qsizetype i = first; i < std::min(first + qsizetype(o.window), requests.size()); ++i) {
                const auto message = listener::receivedMessage(legacy::fromCp1252(requests.at(i)));
                if (!message)
                    continue;
                const QDateTime now = dates::now();
                messageFile::addNewMessage(group, dir, messageFile::stampedNow(*message, now), true, now);
            }
            for (const Result<QString> &result : group.commit())
                stored += result.ok() ? 1 : 0;
        }
        f.ours << rate(stored, t0);
        f.oursCpu << (cpuMs() - c0) / std::max(1, stored);
        if (stored < o.messages) {
            f.problem = QStringLiteral("the store code stored %1 of %2 messages").arg(stored).arg(o.messages);
            break;
        }
        {
            QDir folder(freshDir(QStringLiteral("writing-grouped")));
            if (!folder.mkpath(QStringLiteral("OldMessages")) || !folder.cd(QStringLiteral("OldMessages"))) {
                f.problem = QStringLiteral("cannot make a folder for the grouped baseline's writing");
                break;
            }
            int written = 0;
            t0 = nowMs();
            c0 = cpuMs();
            for (qsizetype first = 0; first < requests.size(); first += o.window) {
                const QList<QByteArray> group = requests.mid(first, o.window);
                if (writeBaselineGroup(folder, quint64(first) + 1, group))
                    written += int(group.size());
            }
            f.grouped << rate(written, t0);
            f.groupedCpu << (cpuMs() - c0) / std::max(1, written);
        }
        for (const bool durable : {true, false}) {
            QDir folder(
                freshDir(durable ? QStringLiteral("writing-durable") : QStringLiteral("writing-plain")));
            int written = 0;
            t0 = nowMs();
            for (qsizetype i = 0; i < requests.size(); ++i)
                written += writeBaselineMessage(folder, quint64(i) + 1, requests.at(i),
                                                durable ? Durability::Durable : Durability::Plain)
                               ? 1
                               : 0;
            (durable ? f.durable : f.plain) << rate(written, t0);
            if (written < o.messages)
                f.problem = QStringLiteral("the baseline's writing stored %1 of %2 messages")
                                .arg(written)
                                .arg(o.messages);
        }
    }
    return f;
}

// A figure of the table; nothing when the runs it comes from failed.
using Figure = std::optional<double>;

Figure medianOf(const QList<double> &values)
{
    return values.isEmpty() ? Figure() : Figure(median(values));
}

Figure percentileOf(const QList<double> &values, double p)
{
    return values.isEmpty() ? Figure() : Figure(percentile(values, p));
}

QString show(const Figure &value, int decimals = 1)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("failed");
}

QString ratio(const Figure &ours, const Figure &base)
{
    return ours && base && *base > 0 ? QString::number(*ours / *base, 'f', 2) : QStringLiteral("-");
}

// A median with the spread of the runs: "2891 (2049–3288)".
QString withSpread(const QList<double> &values, int decimals = 0)
{
    if (values.isEmpty())
        return QStringLiteral("failed");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 (%2–%3)")
        .arg(QString::number(median(values), 'f', decimals), QString::number(*low, 'f', decimals),
             QString::number(*high, 'f', decimals));
}

// The ratios of the runs taken in the same turn, their median and spread.
QList<double> runRatios(const QList<double> &ours, const QList<double> &base)
{
    QList<double> ratios;
    for (qsizetype i = 0; i < std::min(ours.size(), base.size()); ++i) {
        if (base[i] > 0)
            ratios << ours[i] / base[i];
    }
    return ratios;
}

template <typename Test> QString met(bool measured, Test test)
{
    if (!measured)
        return QStringLiteral("-");
    return test() ? QStringLiteral("yes") : QStringLiteral("**no**");
}

// The system's load average over the last minute (other work on the machine skews every figure).
QString loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(load.readAll().split(' ').value(0));
}

QString cpuModel()
{
    QFile cpu(QStringLiteral("/proc/cpuinfo"));
    if (cpu.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : cpu.readAll().split('\n')) {
            if (line.startsWith("model name"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QStringLiteral("unknown CPU");
}

// The message manager on a folder of many stored messages (managerBench, in a process of its
// own): opening it and sorting it by name, and the baseline that reads line 7 of each file.
struct ManagerFigures {
    Figure open, sort, baseline;
    QString problem;
};

ManagerFigures measureManager(const Options &o)
{
    ManagerFigures f;
    const QString dir = freshDir(QStringLiteral("manager"));
    QString error;
    if (!prepareProgramDir(dir, &error) || !addStoredMessages(dir, o.managerMessages, &error)) {
        f.problem = error;
        return f;
    }
    // The senders of the stored messages are in the address book, so the list has names to show.
    QStringList book;
    for (int k = 1; k <= 40; ++k)
        book << employeeLine(QStringLiteral("Colleague %1").arg(k), senderAddress(k - 1, 40),
                             QStringLiteral("X"));
    if (!writeEmployeeLines(dir, book)) {
        f.problem = QStringLiteral("cannot write employee.dat in %1").arg(dir);
        return f;
    }
    const QString result = QDir(scratchRoot).filePath(QStringLiteral("manager.txt"));
    Process p = startProcess(QStringLiteral(MANAGER_BENCH_BIN), {dir, result, QString::number(o.managerRuns)},
                             dir, childEnvironment);
    const double deadline = nowMs() + 600000;
    while (isRunning(p) && nowMs() < deadline)
        settle(50);
    stopProcess(p);
    QFile file(result);
    if (!file.open(QIODevice::ReadOnly)) {
        f.problem = QStringLiteral("the manager benchmark gave no result");
        return f;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "open")
            f.open = parts[1].toDouble();
        else if (parts[0] == "sort")
            f.sort = parts[1].toDouble();
        else if (parts[0] == "baseline")
            f.baseline = parts[1].toDouble();
        else if (parts[0] == "rows" && parts[1].toInt() != o.managerMessages)
            f.problem = QStringLiteral("the manager listed %1 of %2 messages")
                            .arg(QString::fromLatin1(parts[1]))
                            .arg(o.managerMessages);
    }
    if (!f.open || !f.sort || !f.baseline)
        f.problem = QStringLiteral("the manager benchmark failed");
    return f;
}

// Serving while busy: the longest time the probe "searchNet" waits for its answer while the
// program has something heavy on its hands. A healthy program answers at once; a listener held
// up by the heavy work answers late, or only when that work is over.
enum class Busy { OneLineText, Separators, SilentConnections, Sound, WindowGroup, SlowDisk };
constexpr Busy busySituations[] = {Busy::OneLineText, Busy::Separators,  Busy::SilentConnections,
                                   Busy::Sound,       Busy::WindowGroup, Busy::SlowDisk};
constexpr int windowGroup = 64;      // messages of a one-line text of 1,000,000 characters sent together
constexpr int slowSyncMs = 700;      // every sync of the slow disk
constexpr int slowDiskSenders = 8;   // a quarter-second apart
constexpr int silentCount = 5000;    // connections held open from one other address
constexpr int soundRate = 8000;      // 8-bit mono: bytes a second
constexpr int soundSeconds = 120;    // far longer than the probing
constexpr double busyTargetMs = 200; // the longest probe answer we accept

struct BusyFigures {
    QList<double> longest[std::size(busySituations)]; // ms, one per run
    QString problem;
};

// Probes every 20 ms while `busy` holds, and once more afterwards. The longest time a probe
// took to be answered, or nothing when one went unanswered within 30 s.
std::optional<double> longestProbe(const std::function<bool()> &busy)
{
    double longest = 0;
    for (bool more = true; more;) {
        more = busy();
        const double start = nowMs();
        const auto answered = probe(port, 30000);
        if (!answered)
            return std::nullopt;
        longest = std::max(longest, *answered - start);
        settle(20);
    }
    return longest;
}

// The sound card: takes the samples out of the pipe at the sound's own speed, from the first one
// on, on a thread of its own, as long as the object lives.
class PacedDevice
{
public:
    explicit PacedDevice(int reader) : m_thread([this, reader] { run(reader); }) {}
    ~PacedDevice()
    {
        m_stop = true;
        m_thread.join();
    }
    qint64 played() const { return m_played; }
    bool ended() const { return m_ended; } // the program closed its device

private:
    void run(int reader)
    {
        double firstMs = 0;
        char buffer[1024];
        while (!m_stop) {
            const qint64 due = firstMs > 0 ? qint64((nowMs() - firstMs) * soundRate / 1000) + 512 : 512;
            if (m_played < due) {
                const ssize_t n =
                    ::read(reader, buffer, size_t(std::min<qint64>(sizeof buffer, due - m_played)));
                if (n > 0 && firstMs == 0)
                    firstMs = nowMs();
                if (n > 0)
                    m_played += n;
                else if (n == 0 && m_played > 0)
                    m_ended = true;
            }
            settle(5);
        }
    }
    std::atomic<qint64> m_played{0};
    std::atomic_bool m_stop{false}, m_ended{false};
    std::thread m_thread;
};

// One run of one situation in a fresh program directory ("popUp" style, so each message is also
// shown). The longest probe answer, or the problem.
std::variant<double, QString> busyRun(const Server &server, Busy situation)
{
    const QString dir = freshDir(QStringLiteral("busy"));
    QString error;
    if (!prepareProgramDir(dir, &error, NotifyStyle::PopUp))
        return error;
    QStringList environment = childEnvironment;
    int reader = -1;
    const auto closeReader = qScopeGuard([&] {
        if (reader >= 0)
            ::close(reader);
    });
    if (situation == Busy::Sound) {
        // A sound of two minutes for every message, played through the program's "default"
        // device, which its own HOME makes ALSA's file device writing into a pipe.
        QByteArray samples(soundRate * soundSeconds, '\0');
        for (qsizetype i = 0; i < samples.size(); ++i)
            samples[i] = char(128 + ((i / 10) % 2 ? 40 : -40));
        const QString wave = QDir(dir).filePath(QStringLiteral("long.wav"));
        const QString pipe = QDir(dir).filePath(QStringLiteral("device"));
        const QString home = QDir(dir).filePath(QStringLiteral(".home"));
        QFile waveFile(wave), asoundrc(QDir(home).filePath(QStringLiteral(".asoundrc")));
        auto data = loadYourData(dir);
        if (!data.ok())
            return data.error();
        data.value().normalSound = data.value().urgentSound = SoundSetting{true, wave};
        const bool made =
            QDir().mkpath(home) && waveFile.open(QIODevice::WriteOnly) &&
            waveFile.write(
                testSupport::riff(testSupport::chunk("fmt ", testSupport::fmtBody(1, 1, soundRate, 8)) +
                                  testSupport::chunk("data", samples))) > 0 &&
            waveFile.flush() && asoundrc.open(QIODevice::WriteOnly) &&
            asoundrc.write(QStringLiteral("pcm.!default {\n type file\n slave.pcm \"null\"\n file \"%1\"\n"
                                          " format \"raw\"\n}\n")
                               .arg(pipe)
                               .toUtf8()) > 0 &&
            asoundrc.flush() && saveYourData(dir, data.value()).ok() &&
            ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0;
        reader = made ? ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (reader < 0 || ::fcntl(reader, F_SETPIPE_SZ, 4096) <= 0)
            return QStringLiteral("cannot make the sound device in %1").arg(dir);
        environment.removeIf([](const QString &e) { return e.startsWith(QLatin1String("HOME=")); });
        environment << QStringLiteral("HOME=") + home;
    }
    std::optional<PacedDevice> device;
    if (reader >= 0)
        device.emplace(reader);
    if (situation == Busy::SlowDisk)
        environment << QStringLiteral("LD_PRELOAD=") + QStringLiteral(SLOW_SYNC_LIB)
                    << QStringLiteral("SLOW_SYNC_MS=%1").arg(slowSyncMs);

    Process p = startProcess(server.program, {}, dir, environment);
    const auto stop = qScopeGuard([&] { stopProcess(p); });
    if (!waitAnswered(p, port, 60000))
        return QStringLiteral("%1 did not answer the probe").arg(server.name);
    // A short message first: what the first message of a run costs once (its window, the
    // sound device opened) is not counted against the situation.
    const auto storeOne = [&](const QByteArray &request, double timeoutMs) {
        return !sendAwaitingClose(port, {request}, 1, timeoutMs).closedMs.isEmpty();
    };
    if (!storeOne(messageRequest(1, QStringLiteral("10.0.1.1")), 30000))
        return QStringLiteral("%1 did not store the first message").arg(server.name);

    std::optional<double> longest;
    switch (situation) {
    case Busy::OneLineText:
    case Busy::Separators: {
        const QString separator = QStringLiteral("`~`");
        QStringList fields = testSupport::sampleFields();
        const qsizetype head = legacy::toCp1252(fields.mid(0, 18).join(separator) + separator).size();
        fields[18] = situation == Busy::OneLineText ? QString(1000000, u'x')
                                                    : separator.repeated((1024 * 1024 - head) / 3);
        const QByteArray request = legacy::toCp1252(fields.join(separator));
        std::atomic_bool delivered{false}, sent{false};
        std::thread sender([&] {
            delivered = storeOne(request, 60000);
            sent = true;
        });
        // While it arrives, is stored and shown, and for a second after.
        double sentAt = 0;
        longest = longestProbe([&] {
            if (!sent)
                return true;
            if (sentAt == 0)
                sentAt = nowMs();
            return nowMs() - sentAt < 1000;
        });
        sender.join();
        if (!delivered)
            return QStringLiteral("%1 did not store the big message").arg(server.name);
        break;
    }
    case Busy::WindowGroup:
    case Busy::SlowDisk: {
        // 64 messages of a long line together, each with its window; or eight short messages a
        // quarter-second apart while every sync takes its time.
        const bool group = situation == Busy::WindowGroup;
        const int count = group ? windowGroup : slowDiskSenders;
        QStringList fields = testSupport::sampleFields();
        if (group)
            fields[18] = QString(1000000, u'x');
        std::atomic_int delivered{0}, done{0};
        std::vector<std::thread> senders;
        for (int k = 0; k < count; ++k) {
            senders.emplace_back([&, k] {
                if (!group)
                    std::this_thread::sleep_for(std::chrono::milliseconds(250 * k));
                QStringList mine = fields;
                mine[1] = QStringLiteral("10.0.2.%1").arg(k + 1);
                if (storeOne(legacy::toCp1252(mine.join(QStringLiteral("`~`"))), 120000))
                    ++delivered;
                ++done;
            });
        }
        double doneAt = 0;
        longest = longestProbe([&] {
            if (done < count)
                return true;
            if (doneAt == 0)
                doneAt = nowMs();
            return nowMs() - doneAt < 1000;
        });
        for (std::thread &t : senders)
            t.join();
        if (delivered != count)
            return QStringLiteral("%1 stored %2 of %3 messages")
                .arg(server.name)
                .arg(int(delivered))
                .arg(count);
        break;
    }
    case Busy::SilentConnections: {
        // Another computer of the office (here another loopback address) holds many connections
        // open and says nothing; the probe comes from this computer.
        SilentConnections silent("127.0.0.2", port, silentCount);
        if (silent.open() < silentCount)
            return QStringLiteral("only %1 of %2 silent connections could be opened")
                .arg(silent.open())
                .arg(silentCount);
        const double from = nowMs();
        longest = longestProbe([&] { return nowMs() - from < 1000; });
        if (silent.ended() > 0)
            return QStringLiteral("%1 ended %2 silent connections").arg(server.name).arg(silent.ended());
        break;
    }
    case Busy::Sound: {
        const double until = nowMs() + 10000;
        while (device->played() == 0 && nowMs() < until)
            settle(10);
        if (device->played() == 0)
            return QStringLiteral("%1 did not play its sound").arg(server.name);
        const double from = nowMs();
        longest = longestProbe([&] { return nowMs() - from < 2000; });
        if (device->ended())
            return QStringLiteral("the sound of %1 ended early").arg(server.name);
        break;
    }
    }
    if (!longest)
        return QStringLiteral("%1 left a probe unanswered").arg(server.name);
    if (!isRunning(p))
        return QStringLiteral("%1 ended during the run").arg(server.name);
    return *longest;
}

BusyFigures measureBusy(const Server &server, int runs)
{
    BusyFigures f;
    for (int run = 0; run < runs && f.problem.isEmpty(); ++run) {
        for (size_t k = 0; k < std::size(busySituations) && f.problem.isEmpty(); ++k) {
            say(QStringLiteral("  serving while busy: situation %1, run %2 of %3")
                    .arg(k + 1)
                    .arg(run + 1)
                    .arg(runs));
            const auto result = busyRun(server, busySituations[k]);
            if (const double *ms = std::get_if<double>(&result))
                f.longest[k] << *ms;
            else
                f.problem = std::get<QString>(result);
        }
    }
    return f;
}

// The rows of the messages in a row ("popUp"): [0] the program, [1] the durable baseline. Each
// run's last hundred against its own first hundred: the 3000th window placed and shown as
// quickly as the first.
QStringList inARowRows(const QList<StoringFigures> &inARow, const Options &o)
{
    QStringList rows;
    const StoringFigures &row = inARow[0], &base = inARow[1];
    const Figure rowMemory = row.ok() ? Figure(row.residentAfterLoad) : Figure(),
                 baseMemory = base.ok() ? Figure(base.residentAfterLoad) : Figure();
    rows << QStringLiteral("| %1 messages in a row (\"popUp\"): resident memory after, MiB; baseline: the "
                           "durable baseline | %2 | %3 | %4 | < 600 MiB | %5 |")
                .arg(o.burst)
                .arg(show(rowMemory), show(baseMemory), ratio(rowMemory, baseMemory),
                     met(bool(rowMemory), [&] { return *rowMemory < 600; }));
    const QList<double> ratios = runRatios(row.lastRates, row.firstRates);
    rows << QStringLiteral("| %1 messages in a row (\"popUp\"): the last hundred stored against the first "
                           "hundred of the same run, messages/s, median (spread) of %2 runs | %3 | %4 | %5 | "
                           "ratio ≥ 0.8 | %6 |")
                .arg(o.burst)
                .arg(row.lastRates.size())
                .arg(withSpread(row.lastRates), withSpread(row.firstRates), withSpread(ratios, 2),
                     met(!ratios.isEmpty(), [&] { return median(ratios) >= 0.8; }));
    return rows;
}

// The rows of the results table.
QStringList busyRows(const BusyFigures &f)
{
    const QString situations[] = {
        QStringLiteral("while a one-line text of 1,000,000 characters arrives, is stored and shown"),
        QStringLiteral("while a mebibyte of field separators arrives, is stored and shown"),
        QStringLiteral("while another address holds %1 silent connections").arg(silentCount),
        QStringLiteral("while a sound of %1 s plays").arg(soundSeconds),
        QStringLiteral(
            "while %1 messages of a one-line text of 1,000,000 characters arrive together, are stored "
            "and shown")
            .arg(windowGroup),
        QStringLiteral(
            "while %1 senders a quarter-second apart are stored on a disk whose every sync takes %2 ms")
            .arg(slowDiskSenders)
            .arg(slowSyncMs),
    };
    QStringList rows;
    for (size_t k = 0; k < std::size(busySituations); ++k) {
        const Figure longest = medianOf(f.longest[k]);
        rows << QStringLiteral("| Serving while busy: longest probe answer (\"searchNet\") %1, ms, median "
                               "(spread) of %2 runs | %3 | — | — | ≤ %4 ms | %5 |")
                    .arg(situations[k])
                    .arg(f.longest[k].size())
                    .arg(withSpread(f.longest[k], 1))
                    .arg(busyTargetMs)
                    .arg(met(bool(longest), [&] { return *longest <= busyTargetMs; }));
    }
    return rows;
}

const QString busyNote =
    QStringLiteral(
        "- Serving while busy: Dorvane in the \"popUp\" style, one short message stored first; then the "
        "probe "
        "\"searchNet\" every 20 ms from the sender's connect to its answer, the longest of the situation: "
        "while a request of 1 MiB (a one-line text of 1,000,000 characters; a mebibyte of field separators) "
        "arrives, is stored and shown, and for 1 s after; for 1 s while 127.0.0.2 holds %1 connections "
        "open without a word (the probe comes from 127.0.0.1); for 2 s while the sound of a message (%2 s, "
        "8-bit mono at %3 Hz) plays through ALSA's file device into a pipe that is emptied at the sound's "
        "own speed; while %4 messages of a one-line text of 1,000,000 characters, sent together, arrive, are "
        "stored and shown, and for 1 s after; while %5 short messages, their senders a quarter-second apart, "
        "are stored with every fsync and fdatasync of the program made %6 ms slower (bench/slowSync.cpp, "
        "LD_PRELOAD), and for 1 s after. Each situation in a fresh process; median and spread of the runs.")
        .arg(silentCount)
        .arg(soundSeconds)
        .arg(soundRate)
        .arg(windowGroup)
        .arg(slowDiskSenders)
        .arg(slowSyncMs);

// A stream of the largest messages the listener takes, one after another, in the "popUp" style:
// the memory the program holds once it has stored them all and gone quiet, and how many got a
// window (unread files) and how many were stored without one (read files) once the windows' text
// had spent its budget.
struct MemoryStream {
    QString shape;
    int count = 0;
    int window = 1; // senders at once
    double peakMiB = 0;
    double residentMiB = 0;
    int withWindow = 0;
    int withoutWindow = 0;
    QString problem;
};

const std::pair<const char *, QChar> memoryShapes[] = {{"one line of 1,000,000 characters", u'x'},
                                                       {"1,000,000 line feeds", u'\n'}};
constexpr int memoryStreamCount = 400;

MemoryStream memoryStreamRun(const Server &server, const char *shape, QChar filler, int window)
{
    MemoryStream f;
    f.shape = QString::fromLatin1(shape);
    f.count = memoryStreamCount;
    f.window = window;
    const QString dir = freshDir(QStringLiteral("memory"));
    if (!prepareProgramDir(dir, &f.problem, NotifyStyle::PopUp))
        return f;
    QStringList fields = testSupport::sampleFields();
    fields[18] = QString(1000000, filler);
    const QByteArray request = legacy::toCp1252(fields.join(QStringLiteral("`~`")));
    Process p = startServer(server, dir);
    const auto stop = qScopeGuard([&] { stopProcess(p); });
    if (!waitAnswered(p, port, 30000)) {
        f.problem = QStringLiteral("%1 did not start").arg(server.name);
        return f;
    }
    const ClosedSends sent = sendAwaitingClose(port, QList<QByteArray>(f.count, request), window, 60000);
    if (!waitIdle(p, 1000, 300000) || sent.refused + sent.failed > 0) {
        f.problem = QStringLiteral("memory stream (%1): %2 refused, %3 not sent")
                        .arg(f.shape)
                        .arg(sent.refused)
                        .arg(sent.failed);
        return f;
    }
    if (const auto memory = memoryOf(p.pid)) {
        f.peakMiB = memory->peakMiB;
        f.residentMiB = memory->residentMiB;
    }
    const QDir received(QDir(dir).filePath(messageFile::receivedFolder));
    f.withWindow =
        int(received.entryList({QLatin1Char('*') + messageFile::unreadExtension}, QDir::Files).size());
    f.withoutWindow =
        int(received.entryList({QLatin1Char('*') + messageFile::readExtension}, QDir::Files).size());
    if (f.withWindow + f.withoutWindow != f.count)
        f.problem = QStringLiteral("memory stream (%1): %2 of %3 messages stored")
                        .arg(f.shape)
                        .arg(f.withWindow + f.withoutWindow)
                        .arg(f.count);
    return f;
}

QList<MemoryStream> measureMemoryStreams(const Server &server)
{
    QList<MemoryStream> streams;
    for (const int window : {1, 32}) {
        for (const auto &[shape, filler] : memoryShapes) {
            say(QStringLiteral("  memory: %1 messages of %2, %3 at once")
                    .arg(memoryStreamCount)
                    .arg(QString::fromLatin1(shape))
                    .arg(window));
            streams << memoryStreamRun(server, shape, filler, window);
        }
    }
    return streams;
}

QStringList memoryRows(const QList<MemoryStream> &streams)
{
    QStringList rows;
    for (const MemoryStream &f : streams)
        rows << QStringLiteral(
                    "| A stream of %1 messages of 1 MiB (%2) from %8, \"popUp\": peak resident memory "
                    "(VmHWM), "
                    "MiB; resident after (VmRSS); %3 shown in windows, %4 stored without (the windows' "
                    "text budget spent) | %5 | %6 | | < 600 MiB, every message stored | %7 |")
                    .arg(f.count)
                    .arg(f.shape)
                    .arg(f.withWindow)
                    .arg(f.withoutWindow)
                    .arg(f.peakMiB, 0, 'f', 0)
                    .arg(f.residentMiB, 0, 'f', 0)
                    .arg(f.problem.isEmpty() && f.peakMiB > 0 ? (f.peakMiB < 600 ? "yes" : "**no**")
                                                              : "**no**")
                    .arg(f.window == 1 ? QStringLiteral("one sender")
                                       : QStringLiteral("%1 senders at once").arg(f.window));
    return rows;
}

const QString memoryNote =
    QStringLiteral(
        "- A stream of large messages: Dorvane in the \"popUp\" style in a fresh process; %1 requests of "
        "1 MiB (a text of one line of 1,000,000 characters; of 1,000,000 line feeds) sent one after "
        "another, each once the one before was stored, and again from 32 senders at once; the memory read "
        "from /proc once the program has "
        "been idle for 1 s.")
        .arg(memoryStreamCount);

int argValue(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

QString argText(const QStringList &args, const QString &name, const QString &fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    // The namespace first: it belongs to the calling thread, and children inherit it.
    QString networkNote;
    QString networkError;
    if (enterOwnNetwork(&networkError))
        networkNote = QStringLiteral(
            "Every process ran in a network namespace of the benchmark's own (loopback and one private "
            "address that leads nowhere).");
    else
        networkNote = QStringLiteral("Ran on the machine's own loopback (%1).").arg(networkError);

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options o;
    o.out = argText(args, QStringLiteral("--out"), QString());
    o.commit = argText(args, QStringLiteral("--commit"), QStringLiteral("unknown"));
    o.messages = argValue(args, QStringLiteral("--messages"), o.messages);
    o.samples = argValue(args, QStringLiteral("--samples"), o.samples);
    o.runs = std::max(1, argValue(args, QStringLiteral("--runs"), o.runs));
    o.storingRuns = std::max(1, argValue(args, QStringLiteral("--storing-runs"), o.storingRuns));
    o.window = std::max(1, argValue(args, QStringLiteral("--window"), o.window));
    o.senders = std::max(1, argValue(args, QStringLiteral("--senders"), o.senders));
    o.managerMessages = std::max(1, argValue(args, QStringLiteral("--manager-messages"), o.managerMessages));
    o.managerRuns = std::max(1, argValue(args, QStringLiteral("--manager-runs"), o.managerRuns));
    o.unreadRuns = std::max(1, argValue(args, QStringLiteral("--unread-runs"), o.unreadRuns));
    o.burst = std::max(200, argValue(args, QStringLiteral("--burst"), o.burst));
    o.busyRuns = std::max(1, argValue(args, QStringLiteral("--busy-runs"), o.busyRuns));
    o.burstRuns = std::max(1, argValue(args, QStringLiteral("--burst-runs"), o.burstRuns));
    const QString onlyCase = argText(args, QStringLiteral("--case"), QString());
    if (!onlyCase.isEmpty() && onlyCase != QLatin1String("busy") && onlyCase != QLatin1String("storing") &&
        onlyCase != QLatin1String("memory") && onlyCase != QLatin1String("burst")) {
        say(QStringLiteral("unknown case %1 (known: busy, storing, memory, burst)").arg(onlyCase));
        return 1;
    }
    traceFile = argText(args, QStringLiteral("--trace"), QString());

    if (!networkError.isEmpty()) {
        if (sendRequest(port, QByteArray())) {
            say(QStringLiteral("Port %1 is taken on this machine and no network namespace can be made: %2")
                    .arg(port)
                    .arg(networkError));
            return 1;
        }
        say(QStringLiteral("warning: %1").arg(networkNote));
    }

    QTemporaryDir scratch(QDir::temp().filePath(QStringLiteral("dorvane-bench-XXXXXX")));
    if (!scratch.isValid()) {
        say(QStringLiteral("no scratch folder"));
        return 1;
    }
    scratchRoot = scratch.path();
    scratchDisk = diskOf(scratchRoot);
    const QString home = QDir(scratchRoot).filePath(QStringLiteral("home"));
    const QString runtime = QDir(scratchRoot).filePath(QStringLiteral("runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    childEnvironment = {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("HOME=") + home,
                        QStringLiteral("XDG_RUNTIME_DIR=") + runtime};

    const Server dorvane{QStringLiteral("Dorvane"),
                         argText(args, QStringLiteral("--program"), QStringLiteral(DORVANE_BIN)),
                         {},
                         true};
    const Server baseline{
        QStringLiteral("baseline server"), QStringLiteral(BASELINE_SERVER_BIN), {QStringLiteral("%DIR%")}};
    const Server durableBaseline{QStringLiteral("durable baseline server"),
                                 QStringLiteral(BASELINE_SERVER_BIN),
                                 {QStringLiteral("%DIR%"), QStringLiteral("--durable")}};
    const Server durableFolderBaseline{QStringLiteral("durable baseline server syncing its folder"),
                                       QStringLiteral(BASELINE_SERVER_BIN),
                                       {QStringLiteral("%DIR%"), QStringLiteral("--durable-folder")}};
    const Server groupedBaseline{QStringLiteral("grouped baseline server"),
                                 QStringLiteral(BASELINE_SERVER_BIN),
                                 {QStringLiteral("%DIR%"), QStringLiteral("--grouped")}};
    // The grouped baseline once more in the same turns: the second against the first shows the noise.
    const Server groupedBaselineAgain{QStringLiteral("grouped baseline server (second)"),
                                      QStringLiteral(BASELINE_SERVER_BIN),
                                      {QStringLiteral("%DIR%"), QStringLiteral("--grouped")}};
    // The grouped baseline storing on a second thread while the first reads, as the program does.
    const Server threadedBaseline{
        QStringLiteral("grouped baseline server storing on a thread"),
        QStringLiteral(BASELINE_SERVER_BIN),
        {QStringLiteral("%DIR%"), QStringLiteral("--grouped"), QStringLiteral("--threaded")}};
    const Server bare{QStringLiteral("bare Qt listener"), QStringLiteral(BARE_LISTENER_BIN), {}};
    const Server bareCore{QStringLiteral("bare QtCore listener"),
                          QStringLiteral(BARE_LISTENER_BIN),
                          {QStringLiteral("--core")}};

    const QString loadBefore = loadAverage();
    // The load average (1 min) before and after each case: other work on the machine hits the
    // program and its baseline alike (they run in turns), but it slows both.
    QStringList loads;
    const auto runCase = [&](const QString &name, const std::function<void()> &measure) {
        say(name);
        const QString before = loadAverage();
        measure();
        loads << QStringLiteral("| %1 | %2 | %3 |").arg(name, before, loadAverage());
    };
    QStringList problems;
    QString error;

    const Server dorvanePopUp = [&] {
        Server s = dorvane;
        s.name = QStringLiteral("Dorvane (popUp)");
        s.style = NotifyStyle::PopUp;
        return s;
    }();
    const Server dorvaneReopening = [&] {
        Server s = dorvanePopUp;
        s.reopens = true;
        return s;
    }();

    // Messages in a row, each in a window of its own: placing the 3000th window must cost what the
    // first did.
    Options burst = o;
    burst.storingRuns = o.burstRuns;
    burst.messages = o.burst;
    burst.warmUp = true;
    QList<StoringFigures> inARow;
    const auto measureInARow = [&] {
        runCase(QStringLiteral("%1 messages in a row, \"popUp\" style").arg(o.burst), [&] {
            inARow = measureStoring({dorvanePopUp, durableBaseline}, burst, o.senders, false);
        });
        for (const StoringFigures &f : std::as_const(inARow)) {
            if (!f.ok())
                problems << f.problem;
        }
    };
    if (onlyCase == QLatin1String("burst")) {
        measureInARow();
        std::printf("Load average (1 min) %s before, %s after.\n\n| Figure | Dorvane | Baseline | Ratio | "
                    "Target | Met |\n|---|---:|---:|---:|---|---|\n%s\n",
                    qPrintable(loadBefore), qPrintable(loadAverage()),
                    qPrintable(inARowRows(inARow, o).join(u'\n')));
        for (const QString &problem : std::as_const(problems))
            say(QStringLiteral("problem: ") + problem);
        return problems.isEmpty() ? 0 : 1;
    }

    BusyFigures busy;
    const auto measureServingWhileBusy = [&] {
        runCase(QStringLiteral("Serving while busy"), [&] { busy = measureBusy(dorvanePopUp, o.busyRuns); });
        if (!busy.problem.isEmpty())
            problems << busy.problem;
    };
    if (onlyCase == QLatin1String("busy")) {
        measureServingWhileBusy();
        std::printf("Load average (1 min) %s before, %s after.\n\n| Figure | Dorvane | Baseline | Ratio | "
                    "Target | Met |\n|---|---:|---:|---:|---|---|\n%s\n\n%s\n",
                    qPrintable(loadBefore), qPrintable(loadAverage()), qPrintable(busyRows(busy).join(u'\n')),
                    qPrintable(busyNote));
        for (const QString &problem : std::as_const(problems))
            say(QStringLiteral("problem: ") + problem);
        return problems.isEmpty() ? 0 : 1;
    }

    QList<MemoryStream> memoryStreams;
    const auto measureMemory = [&] {
        runCase(QStringLiteral("Memory of a stream of large messages"),
                [&] { memoryStreams = measureMemoryStreams(dorvanePopUp); });
        for (const MemoryStream &f : std::as_const(memoryStreams))
            if (!f.problem.isEmpty())
                problems << f.problem;
    };
    if (onlyCase == QLatin1String("memory")) {
        measureMemory();
        std::printf("Load average (1 min) %s before, %s after.\n\n| Figure | Dorvane | Resident after | | "
                    "Target | Met |\n|---|---:|---:|---:|---|---|\n%s\n",
                    qPrintable(loadBefore), qPrintable(loadAverage()),
                    qPrintable(memoryRows(memoryStreams).join(u'\n')));
        for (const QString &problem : std::as_const(problems))
            say(QStringLiteral("problem: ") + problem);
        return problems.isEmpty() ? 0 : 1;
    }

    if (onlyCase == QLatin1String("storing")) {
        // The program (and another build of it, --compare), the durable baselines and the grouped
        // baseline twice, in turns: the second grouped run against the first shows the noise.
        QList<Server> servers{dorvane};
        QStringList names{QStringLiteral("Dorvane")};
        const QString compare = argText(args, QStringLiteral("--compare"), QString());
        if (!compare.isEmpty()) {
            Server other = dorvane;
            other.name = QStringLiteral("Dorvane (other build)");
            other.program = compare;
            servers << other;
            names << QStringLiteral("Dorvane, ") + compare;
        }
        const qsizetype durableAt = servers.size();
        servers << durableBaseline << durableFolderBaseline << groupedBaseline << groupedBaselineAgain
                << threadedBaseline;
        names << QStringLiteral("durable baseline") << QStringLiteral("durable baseline syncing its folder")
              << QStringLiteral("grouped baseline") << QStringLiteral("grouped baseline (second)")
              << QStringLiteral("grouped baseline storing on a thread");
        QList<StoringFigures> storing;
        runCase(QStringLiteral("Storing"), [&] { storing = measureStoring(servers, o, o.senders, false); });
        std::printf("Measured %s; commit %s; load average (1 min) %s before, %s after; %d messages from %d "
                    "addresses, sender window %d, %d runs in turns; disk %s.\n\n",
                    qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                    qPrintable(o.commit), qPrintable(loadBefore), qPrintable(loadAverage()), o.messages,
                    o.senders, o.window, o.storingRuns,
                    qPrintable(scratchDisk.name.isEmpty() ? QStringLiteral("unknown") : scratchDisk.name));
        const auto list = [](const QList<double> &values, int decimals, double scale = 1) {
            QStringList out;
            for (const double v : values)
                out << QString::number(v * scale, 'f', decimals);
            return out.join(QStringLiteral(", "));
        };
        std::printf("| Server | messages/s, each run | median | disk busy, %% of each run | processor time "
                    "per message, ms, median |\n|---|---|---:|---|---:|\n");
        for (qsizetype i = 0; i < storing.size(); ++i) {
            const StoringFigures &f = storing[i];
            std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(names[i]),
                        qPrintable(list(f.throughputs, 0)), qPrintable(show(medianOf(f.throughputs), 0)),
                        qPrintable(list(f.diskBusy, 0, 100)),
                        qPrintable(show(medianOf(f.processorPerMessage), 3)));
            if (!f.ok())
                problems << f.problem;
        }
        const qsizetype grouped = durableAt + 2;
        std::printf("\n| Ratio (the runs of a turn) | each run | median (spread) |\n|---|---|---:|\n");
        const auto ratioRow = [&](qsizetype ours, qsizetype base) {
            const QList<double> ratios = runRatios(storing[ours].throughputs, storing[base].throughputs);
            std::printf("| %s / %s | %s | %s |\n", qPrintable(names[ours]), qPrintable(names[base]),
                        qPrintable(list(ratios, 2)), qPrintable(withSpread(ratios, 2)));
        };
        for (qsizetype i = 0; i < durableAt; ++i) {
            ratioRow(i, grouped);
            ratioRow(i, durableAt);
            ratioRow(i, durableAt + 1);
        }
        ratioRow(grouped + 1, grouped);
        ratioRow(grouped + 2, grouped);
        ratioRow(grouped + 2, durableAt + 1);
        // The same storing without the network and without threads: what the file system's work on
        // the program's files (their names, the name checks) costs against the grouped baseline's.
        WritingFigures writing;
        runCase(QStringLiteral("Storing without the network"), [&] { writing = measureWritingAlone(o); });
        if (!writing.problem.isEmpty())
            problems << writing.problem;
        const QList<double> writingRatios = runRatios(writing.ours, writing.grouped);
        std::printf(
            "| Without the network, in this process, groups of %d: the program's store code / the grouped "
            "baseline's writing | %s / %s | %s |\n",
            o.window, qPrintable(list(writing.ours, 0)), qPrintable(list(writing.grouped, 0)),
            qPrintable(withSpread(writingRatios, 2)));
        std::printf("| The same, processor time per message, ms: the program's store code / the grouped "
                    "baseline's writing | %s / %s | %s / %s |\n",
                    qPrintable(list(writing.oursCpu, 3)), qPrintable(list(writing.groupedCpu, 3)),
                    qPrintable(show(medianOf(writing.oursCpu), 3)),
                    qPrintable(show(medianOf(writing.groupedCpu), 3)));
        for (qsizetype server = 0; server < storing.size(); ++server) {
            const StoringFigures &ours = storing[server];
            for (qsizetype run = 0; run < ours.callsPerRun.size(); ++run) {
                const CallCounts &calls = ours.callsPerRun[run];
                const double stored = std::max(1, ours.storedPerRun[run]);
                qint64 stats = 0, all = 0;
                QStringList byName;
                for (auto it = calls.cbegin(); it != calls.cend(); ++it) {
                    all += it.value();
                    if (it.key().contains(QLatin1String("stat")) &&
                        !it.key().contains(QLatin1String("statfs")))
                        stats += it.value();
                    if (it.value() >= stored / 10)
                        byName << QStringLiteral("%1 %2").arg(it.key()).arg(it.value() / stored, 0, 'f', 2);
                }
                byName.sort();
                std::printf(
                    "%s, traced run %lld: %d stored; per message: stat calls %.2f, all calls %.1f (%s)\n",
                    qPrintable(names[server]), qlonglong(run + 1), ours.storedPerRun[run], stats / stored,
                    all / stored, qPrintable(byName.join(QStringLiteral(", "))));
            }
        }
        for (const QString &problem : std::as_const(problems))
            say(QStringLiteral("problem: ") + problem);
        return problems.isEmpty() ? 0 : 1;
    }

    std::optional<QList<QList<Startup>>> startups;
    runCase(QStringLiteral("Start-up"), [&] {
        const QString empty = freshDir(QStringLiteral("startup-empty"));
        const QString full = freshDir(QStringLiteral("startup-full"));
        if (!prepareProgramDir(empty, &error) || !prepareProgramDir(full, &error) ||
            !addStoredMessages(full, o.messages, &error))
            return;
        startups = measureStartup({{dorvane, empty},
                                   {dorvane, full},
                                   {bare, freshDir(QStringLiteral("bare"))},
                                   {bareCore, freshDir(QStringLiteral("core"))}},
                                  o.runs);
    });
    if (!startups) {
        say(error.isEmpty() ? QStringLiteral("the start-up case failed") : error);
        return 1;
    }

    // Start-up with unread messages in the "popUp" style: each comes back in a window of its own.
    const QList<int> unreadCounts{100, 1000};
    std::optional<QList<QList<Startup>>> unreadStartups;
    runCase(QStringLiteral("Start-up with unread messages"), [&] {
        QList<std::pair<Server, QString>> kinds;
        for (const int count : unreadCounts) {
            const QString dir = freshDir(QStringLiteral("unread-%1").arg(count));
            if (!prepareProgramDir(dir, &error, dorvaneReopening.style) ||
                !addStoredMessages(dir, count, &error, true))
                return;
            kinds.append({dorvaneReopening, dir});
        }
        kinds.append({bare, freshDir(QStringLiteral("bare-unread"))});
        unreadStartups = measureStartup(kinds, o.unreadRuns);
    });
    if (!unreadStartups)
        problems << (error.isEmpty() ? QStringLiteral("the start-up with unread messages failed") : error);

    // The "folder" style at several sender windows: one message at a time (the usual office),
    // the window of the other cases, and a busy moment.
    QList<int> windows{1, 8, 32};
    if (!windows.contains(o.window))
        windows << o.window;
    std::sort(windows.begin(), windows.end());
    QList<QList<StoringFigures>> byWindow;
    runCase(QStringLiteral("Storing, \"folder\" style"), [&] {
        for (const int window : std::as_const(windows)) {
            say(QStringLiteral("  sender window %1").arg(window));
            Options ow = o;
            ow.window = window;
            byWindow << measureStoring({dorvane, baseline, durableBaseline, durableFolderBaseline,
                                        groupedBaseline, groupedBaselineAgain},
                                       ow, o.senders, window == o.window);
        }
    });
    const QList<StoringFigures> &storing = byWindow[windows.indexOf(o.window)];
    const StoringFigures &ours = storing[0], &base = storing[1], &durable = storing[2];
    for (const QList<StoringFigures> &row : std::as_const(byWindow)) {
        for (const StoringFigures &f : row) {
            if (!f.ok())
                problems << f.problem;
        }
    }
    WritingFigures writing;
    runCase(QStringLiteral("Storing without the network"), [&] { writing = measureWritingAlone(o); });
    if (!writing.problem.isEmpty())
        problems << writing.problem;
    Options once = o;
    once.storingRuns = 1;
    StoringFigures oneSender;
    runCase(QStringLiteral("Storing from one sender address"),
            [&] { oneSender = measureStoring({dorvane}, once, 1, false).first(); });
    QList<StoringFigures> popUp;
    runCase(QStringLiteral("Storing, \"popUp\" style"), [&] {
        popUp = measureStoring({dorvanePopUp, durableBaseline}, o, o.senders, false);
    });
    measureInARow();
    for (const StoringFigures *f :
         std::initializer_list<const StoringFigures *>{&oneSender, &popUp[0], &popUp[1]}) {
        if (!f->ok())
            problems << f->problem;
    }

    ManagerFigures manager;
    runCase(QStringLiteral("Message manager on %1 stored messages").arg(o.managerMessages),
            [&] { manager = measureManager(o); });
    if (!manager.problem.isEmpty())
        problems << manager.problem;

    PrintFigures printing;
    runCase(QStringLiteral("Printing"),
            [&] { printing = measurePrinting(QStringLiteral(PRINT_BENCH_BIN), 3, childEnvironment); });
    if (!printing.ok())
        problems << printing.problem;
    measureServingWhileBusy();
    measureMemory();

    const Figure mOurs = medianOf(ours.latencies), mBase = medianOf(base.latencies);
    const Figure sEmpty = medianOf(column(startups->at(0), &Startup::listening)),
                 sFull = medianOf(column(startups->at(1), &Startup::listening)),
                 sBare = medianOf(column(startups->at(2), &Startup::listening));
    const auto memory = [](const StoringFigures &f, double value) {
        return f.ok() ? Figure(value) : Figure();
    };
    const Figure growth = memory(ours, ours.residentAfterLoad - ours.residentAfterStart);

    QStringList table;
    table << QStringLiteral("| Figure | Dorvane | Baseline | Ratio | Target | Met |")
          << QStringLiteral("|---|---:|---:|---:|---|---|");
    // The "folder" style at each sender window: against the plain baseline, the durable one (its
    // data synced, not its folder) and the one as durable as the program (its folder synced too).
    // Each cell: the median of the runs and their spread; the ratio of the runs taken in turns.
    const Figure mDurable = medianOf(durable.latencies);
    for (qsizetype w = 0; w < windows.size(); ++w) {
        const int window = windows[w];
        const QList<StoringFigures> &row = byWindow[w];
        const QList<double> &program = row[0].throughputs;
        const struct {
            QString against;
            const QList<double> &rates;
            double target; // 0: none
        } rows[] = {
            {QStringLiteral("the plain baseline"), row[1].throughputs, window == 8 ? 0.3 : 0},
            {QStringLiteral("the durable baseline (temporary file, fsync, rename)"), row[2].throughputs,
             window == 8    ? 2.5
             : window == 32 ? 3
                            : 0},
            {QStringLiteral("the durable baseline that also syncs its folder (as durable as Dorvane)"),
             row[3].throughputs, window == 1 ? 1.0 : 0.0},
            {QStringLiteral(
                 "the grouped baseline (as durable as Dorvane, storing in groups as Dorvane does)"),
             row[4].throughputs, window == 8 || window == 32 ? 0.95 : 0.0},
        };
        for (const auto &r : rows) {
            const QList<double> ratios = runRatios(program, r.rates);
            const Figure middle = medianOf(ratios);
            table << QStringLiteral(
                         "| Storing throughput, \"folder\" style, sender window %1 (%2 messages, %3 "
                         "sender addresses), against %4, messages/s, median (spread) of %5 runs "
                         "| %6 | %7 | %8 | %9 | %10 |")
                         .arg(window)
                         .arg(o.messages)
                         .arg(o.senders)
                         .arg(r.against)
                         .arg(program.size())
                         .arg(withSpread(program), withSpread(r.rates), withSpread(ratios, 2),
                              r.target > 0 ? QStringLiteral("ratio ≥ %1").arg(r.target) : QString(),
                              r.target > 0 ? met(bool(middle), [&] { return *middle >= r.target; })
                                           : QString());
        }
        // The noise: the grouped baseline against itself, in the same turns; and how busy the disk was.
        const QList<double> noise = runRatios(row[5].throughputs, row[4].throughputs);
        QList<double> busy; // per cent
        for (const double share : row[0].diskBusy)
            busy << share * 100;
        table << QStringLiteral(
                     "| Storing throughput, \"folder\" style, sender window %1: the grouped baseline against "
                     "itself (a second run in each turn), messages/s, median (spread) of %2 runs; the "
                     "disk (%3) busy during the program's runs, %, median (spread): %4 | %5 | %6 | %7 | | |")
                     .arg(window)
                     .arg(noise.size())
                     .arg(scratchDisk.name.isEmpty() ? QStringLiteral("unknown") : scratchDisk.name,
                          busy.isEmpty() ? QStringLiteral("unknown") : withSpread(busy),
                          withSpread(row[5].throughputs), withSpread(row[4].throughputs),
                          withSpread(noise, 2));
        const Figure cpu = medianOf(row[0].processorPerMessage);
        table << QStringLiteral(
                     "| Processor time per stored message, \"folder\" style, sender window %1, ms, "
                     "median (spread); baseline: the one as durable as Dorvane | %2 | %3 | %4 | %5 | %6 |")
                     .arg(window)
                     .arg(withSpread(row[0].processorPerMessage, 3),
                          withSpread(row[3].processorPerMessage, 3),
                          ratio(cpu, medianOf(row[3].processorPerMessage)),
                          window == 8 ? QStringLiteral("≤ 0.22 ms") : QString(),
                          window == 8 ? met(bool(cpu), [&] { return *cpu <= 0.22; }) : QString());
    }
    const Figure wOurs = medianOf(writing.ours), wDurable = medianOf(writing.durable),
                 wPlain = medianOf(writing.plain);
    table << QStringLiteral("| Storing without the network (%1 messages in this process): the program's code "
                            "that takes a request apart and stores it, groups of %2, against the durable "
                            "baseline's writing, messages/s | %3 | %4 | %5 | | |")
                 .arg(o.messages)
                 .arg(o.window)
                 .arg(show(wOurs, 0), show(wDurable, 0), ratio(wOurs, wDurable));
    table << QStringLiteral(
                 "| The same against the plain baseline's writing, messages/s | %1 | %2 | %3 | | |")
                 .arg(show(wOurs, 0), show(wPlain, 0), ratio(wOurs, wPlain));
    const Figure tPopUp = medianOf(popUp[0].throughputs), tPopUpBase = medianOf(popUp[1].throughputs);
    table << QStringLiteral("| Storing throughput, \"popUp\" style (a window shown for each), messages/s; "
                            "baseline: the durable one | %1 | %2 | %3 | ≥ 500 messages/s | %4 |")
                 .arg(show(tPopUp, 0), show(tPopUpBase, 0), ratio(tPopUp, tPopUpBase),
                      met(bool(tPopUp), [&] { return *tPopUp >= 500; }));
    table << QStringLiteral("| Connect-to-close time, median, ms | %1 | %2 | %3 | ratio ≤ 2 | %4 |")
                 .arg(show(mOurs, 2), show(mBase, 2), ratio(mOurs, mBase),
                      met(mOurs && mBase, [&] { return *mOurs <= 2 * *mBase; }));
    table << QStringLiteral(
                 "| Connect-to-close time against the durable baseline, median, ms | %1 | %2 | %3 | "
                 "ratio ≤ 2 | %4 |")
                 .arg(show(mOurs, 2), show(mDurable, 2), ratio(mOurs, mDurable),
                      met(mOurs && mDurable, [&] { return *mOurs <= 2 * *mDurable; }));
    table << QStringLiteral("| Connect-to-close time, 99th percentile, ms | %1 | %2 | %3 | | |")
                 .arg(show(percentileOf(ours.latencies, 99), 2), show(percentileOf(base.latencies, 99), 2),
                      ratio(percentileOf(ours.latencies, 99), percentileOf(base.latencies, 99)));
    // Start-up cells: the median, and the fastest start in brackets.
    const auto cellOf = [&](const QList<double> &times) {
        return QStringLiteral("%1 (%2)").arg(show(medianOf(times)), show(percentileOf(times, 0)));
    };
    const auto startCell = [&](qsizetype kind, bool serving = false) {
        return cellOf(column(startups->at(kind), serving ? &Startup::serving : &Startup::listening));
    };
    table << QStringLiteral("| Start-up to listening, 0 stored messages, ms (fastest) | %1 | %2 | %3 | | |")
                 .arg(startCell(0), startCell(2), ratio(sEmpty, sBare));
    table << QStringLiteral("| Start-up to listening, %1 stored read messages, ms (fastest) | %2 | %3 | %4 | "
                            "< 300 ms | %5 |")
                 .arg(o.messages)
                 .arg(startCell(1), startCell(2), ratio(sFull, sBare),
                      met(bool(sFull), [&] { return *sFull < 300; }));
    const Figure rStart = medianOf(column(startups->at(0), &Startup::residentMiB)),
                 rBare = medianOf(column(startups->at(2), &Startup::residentMiB));
    table << QStringLiteral("| Resident memory 1 s after start-up, MiB; baseline: the bare Qt widgets "
                            "program that listens | %1 | %2 | %3 | ratio ≤ 1.2 | %4 |")
                 .arg(show(rStart), show(rBare), ratio(rStart, rBare),
                      met(rStart && rBare, [&] { return *rStart <= 1.2 * *rBare; }));
    if (unreadStartups) {
        const QList<Startup> &bareRuns = unreadStartups->constLast();
        const Figure bareListening = medianOf(column(bareRuns, &Startup::listening));
        const Figure bareMemory = medianOf(column(bareRuns, &Startup::residentMiB));
        for (qsizetype k = 0; k < unreadCounts.size(); ++k) {
            const QList<Startup> &runs = unreadStartups->at(k);
            const Figure serving = medianOf(column(runs, &Startup::serving)),
                         quiet = medianOf(column(runs, &Startup::quiet)),
                         resident = medianOf(column(runs, &Startup::residentMiB));
            const bool targeted = unreadCounts[k] == 1000;
            table << QStringLiteral(
                         "| Start-up with %1 unread messages (\"popUp\"): first probe answered, ms "
                         "(fastest); baseline: the bare listener listening | %2 | %3 | %4 | %5 | %6 |")
                         .arg(unreadCounts[k])
                         .arg(cellOf(column(runs, &Startup::serving)),
                              cellOf(column(bareRuns, &Startup::listening)), ratio(serving, bareListening),
                              targeted ? QStringLiteral("≤ 200 ms") : QString(),
                              targeted ? met(bool(serving), [&] { return *serving <= 200; }) : QString());
            table << QStringLiteral(
                         "| Start-up with %1 unread messages: every window open, ms (fastest) | %2 | "
                         "| | %3 | %4 |")
                         .arg(unreadCounts[k])
                         .arg(cellOf(column(runs, &Startup::quiet)),
                              targeted ? QStringLiteral("≤ 3000 ms") : QString(),
                              targeted ? met(bool(quiet), [&] { return *quiet <= 3000; }) : QString());
            table << QStringLiteral("| Start-up with %1 unread messages: resident memory, MiB; baseline: the "
                                    "bare listener | %2 | %3 | %4 | %5 | %6 |")
                         .arg(unreadCounts[k])
                         .arg(show(resident), show(bareMemory), ratio(resident, bareMemory),
                              targeted ? QStringLiteral("< 200 MiB") : QString(),
                              targeted ? met(bool(resident), [&] { return *resident < 200; }) : QString());
        }
    }
    table << QStringLiteral(
                 "| Resident memory after %1 received messages (\"folder\"), MiB; baseline: the plain "
                 "baseline server | %2 | %3 | %4 | ≤ 10 MiB more | %5 |")
                 .arg(o.messages)
                 .arg(show(memory(ours, ours.residentAfterLoad)), show(memory(base, base.residentAfterLoad)),
                      growth ? QStringLiteral("%1 MiB more").arg(show(growth)) : show(growth),
                      met(bool(growth), [&] { return *growth <= 10; }));
    const StoringFigures &row = inARow[0];
    const Figure rowFirst = medianOf(row.firstRates);
    table << inARowRows(inARow, o);
    table << QStringLiteral(
                 "| Opening the message manager on %1 stored messages (Received listed), ms | %2 | %3 | %4 "
                 "| | |")
                 .arg(o.managerMessages)
                 .arg(show(manager.open), show(manager.baseline), ratio(manager.open, manager.baseline));
    table << QStringLiteral("| Sorting that list by name (the folder listed again), ms | %1 | %2 | %3 | | |")
                 .arg(show(manager.sort), show(manager.baseline), ratio(manager.sort, manager.baseline));

    // Printing: the print form against Qt's own line breaking of the same text, and its growth
    // with the text's length (linear: 4 times the time for 4 times the text).
    const Figure pOurs = medianOf(printing.print), pBase = medianOf(printing.layout),
                 pSmall = medianOf(printing.printSmall), pWrap = medianOf(printing.wrap);
    table << QStringLiteral(
                 "| Printing a %1 KiB text (one paragraph) to PDF, ms; baseline: QTextLayout laying out "
                 "the same text | %2 | %3 | %4 | | |")
                 .arg(printing.kib)
                 .arg(show(pOurs), show(pBase), ratio(pOurs, pBase));
    table << QStringLiteral(
                 "| Printing %1 KiB against %2 KiB of the same text, ms | %3 | %4 | %5 | ratio ≤ 5 "
                 "(linear: 4) | %6 |")
                 .arg(printing.kib)
                 .arg(printing.smallKib)
                 .arg(show(pOurs), show(pSmall), ratio(pOurs, pSmall),
                      met(pOurs && pSmall, [&] { return *pOurs <= 5 * *pSmall; }));

    table << busyRows(busy);
    table << memoryRows(memoryStreams);

    QStringList more;
    more << QStringLiteral("| Figure | Value |") << QStringLiteral("|---|---:|");
    more << QStringLiteral("| Print form's wrap of the %1 KiB text alone (no drawing), ms | %2 |")
                .arg(printing.kib)
                .arg(show(pWrap));
    more << QStringLiteral(
                "| Dorvane storing throughput, all %1 messages from one sender address, messages/s | %2 |")
                .arg(o.messages)
                .arg(show(medianOf(oneSender.throughputs), 0));
    more << QStringLiteral("| Durable baseline connect-to-close time, 99th percentile, ms | %1 |")
                .arg(show(percentileOf(durable.latencies, 99), 2));
    more << QStringLiteral("| Dorvane start-up to serving (first probe answered), 0 / %1 stored messages, ms "
                           "(fastest) | %2 / %3 |")
                .arg(o.messages)
                .arg(startCell(0, true), startCell(1, true));
    more << QStringLiteral(
                "| Bare QtCore listener (QCoreApplication) start-up to listening, ms (fastest); its resident "
                "memory, MiB | %1; %2 |")
                .arg(startCell(3), show(medianOf(column(startups->at(3), &Startup::residentMiB))));
    more << QStringLiteral("| \"popUp\" style: the first hundred of %1 messages in a row, messages/s | %2 |")
                .arg(o.burst)
                .arg(show(rowFirst, 0));
    more << QStringLiteral("| \"popUp\" style: peak resident memory (VmHWM) of the %1 in a row, MiB | %2 |")
                .arg(o.burst)
                .arg(show(memory(row, row.peak)));
    more << QStringLiteral(
                "| Dorvane peak resident memory (VmHWM) during the \"folder\" storing runs, MiB | %1 |")
                .arg(show(memory(ours, ours.peak)));
    more << QStringLiteral("| Messages sent and not stored (Dorvane / baseline) | %1 / %2 |")
                .arg(ours.lost + ours.failedSends + popUp[0].lost + popUp[0].failedSends + row.lost +
                     row.failedSends)
                .arg(base.lost + base.failedSends);

    QStringList loadTable;
    loadTable << QStringLiteral("| Case | Load average (1 min) before | after |")
              << QStringLiteral("|---|---:|---:|") << loads;

    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QString text;
    QTextStream s(&text);
    s << "# Benchmark of the receive road\n\n"
      << "Measured " << when << " on " << QThread::idealThreadCount() << " cores (" << cpuModel() << "), "
      << QSysInfo::prettyProductName() << ", kernel " << QSysInfo::kernelVersion() << "; Release build of "
      << o.commit << ". Load average (1 min) " << loadBefore << " before the run, " << loadAverage()
      << " after it.\n\n"
      << table.join(u'\n') << "\n\n"
      << more.join(u'\n') << "\n\n"
      << loadTable.join(u'\n') << "\n\n"
      << "How it was measured:\n\n"
      << "- Dorvane ran in a fresh program directory with no sounds, in the \"folder\" announcement style "
         "unless a case names another. Every sender ends its sending side and waits for the connection's "
         "close; a message counts as stored when its sender sees the orderly close (Dorvane closes it once "
         "the message is stored and announced; a reset counts as lost), not when a file appears. The "
         "baseline is a server of our own (one thread, poll()) that accepts, reads each connection to its "
         "end, writes one file per message and then closes the connection; the durable baseline writes "
         "each file as a careful program would (under a temporary name, fsync, renamed into place) and "
         "does not sync its folder; the baseline \"as durable as Dorvane\" also syncs its folder after "
         "each rename; the grouped baseline is as durable and stores the messages that end in one pass of "
         "its "
         "poll() together, as Dorvane stores a group (each written, their data started to the disk and "
         "synced as Dorvane syncs a group's, in turn while quick and the rest from threads once one is "
         "slow, renamed, "
         "the folder synced once, then the connections closed): the least server that does Dorvane's "
         "storing, the floor of the program's own work; it runs twice in each turn, and the second run "
         "against the first shows the noise. The disk's busy share is the io_ticks of /proc/diskstats "
         "over each run's time, for the device that holds the program directories. Dorvane stores every "
         "message durably (the data and "
         "the folder entry) before it "
         "announces it, so that a message it has taken is not lost to a crash or a power cut; the plain "
         "baseline's files may still be in the page cache when it closes.\n"
      << "- Throughput: " << o.messages << " messages of about 400 bytes from a loopback sender, one "
      << "connection per message, with at most a sender window of 1, 8 or 32 connections open at once "
         "(the next is opened when one is closed), from the first connect to the last close; median and "
         "spread of "
      << o.storingRuns
      << " runs of fresh processes, the program and its baselines in turns, each turn started by the "
         "next of them (the ratio of each run is taken against the baseline run of the same turn). Processor "
         "time per message: the server's "
         "user and system time (every thread, /proc/PID/stat) over the run divided by the messages "
         "stored. The other cases use the window of "
      << o.window
      << ". In the \"popUp\" style every "
         "message gets a window of its own, shown on the offscreen platform.\n"
      << "- Storing without the network: the same " << o.messages << " requests handed, in the benchmark's "
      << "own process, to the program's code that takes a request apart and stores it, in groups of "
      << o.window << " (written, synced together, placed, the folder synced: a serve pass's work), and to "
      << "the baseline server's writing, durable and plain, each into a fresh folder; median of "
      << o.storingRuns << " runs, the three in turns. It shows how far the file system's own work lets "
      << "the storing ratios above go on this machine.\n"
      << "- " << o.burst << " in a row: the same in the \"popUp\" style with " << o.burst << " messages, "
      << o.burstRuns
      << " runs in turns with the durable baseline, each after a message from each sender address stored "
         "and shown (the first window of a process and each new sender's address book entry cost what no "
         "later message does); the rate of the first hundred is from the first connect to the hundredth "
         "close, that of the last hundred between the closes "
      << o.burst - 100 << " and " << o.burst << "; resident memory 1 s after the last.\n"
      << "- Connect-to-close time: " << o.samples << " messages one after another per run (" << o.storingRuns
      << " runs pooled), from the sender's connect to the close it sees.\n"
      << "- Start-up: from the start of the process to the first accepted connection on port 9001 (and to "
         "the first answer to the probe \"searchNet\"), median of "
      << o.runs
      << " starts after one uncounted start, the kinds taken in turns; the baseline is a bare widgets "
      << "program that only listens. Resident memory (VmRSS) 1 s after start-up.\n"
      << "- Start-up with unread messages: 100 and 1000 unread files in `OldMessages/`, \"popUp\" style, "
         "so each comes back in a window of its own; median of "
      << o.unreadRuns
      << " starts after one uncounted start, in turns with the bare listener. Every window is taken to be "
         "open when the process has used no processor time for 500 ms (the time of its last work is "
         "given); resident memory 1 s after that.\n"
      << "- Memory after storing: VmRSS 1 s after start-up and 1 s after the last of the " << o.messages
      << " messages was stored (the run with the largest growth).\n"
      << "- Message manager: " << o.managerMessages
      << " stored read messages in `OldMessages/` (senders in the "
      << "address book) in a process of its own on the offscreen platform; opening is the load up to the "
         "list "
      << "of Received built and the pending events handled, sorting by name is the Sort menu's ticks and the "
      << "folder listed again; the baseline reads each stored file of the folder up to its line 7 (the "
      << "subject), the least a listing must do. Median of " << o.managerRuns
      << " rounds after one uncounted round, the baseline and the manager taken in turns.\n"
      << "- Printing: a text of " << printing.kib
      << " KiB in one paragraph (words of 1 to 12 letters) printed "
      << "to a PDF file by the print form (wrap at 9.5 cm in 8-point Arial, drawing, writing the file), "
      << "against QTextLayout breaking the same text into lines of the same width in the same font on the "
      << "same printer; and the same print of its first " << printing.smallKib
      << " KiB; median of 3 runs, in "
      << "a program of its own (printBench).\n"
      << busyNote << "\n"
      << memoryNote << "\n"
      << "- " << networkNote << "\n";
    if (!problems.isEmpty())
        s << "\nProblems:\n\n- " << problems.join(QStringLiteral("\n- ")) << "\n";

    std::printf("%s", qPrintable(text));
    if (!o.out.isEmpty()) {
        QFile out(o.out);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0) {
            say(QStringLiteral("cannot write %1").arg(o.out));
            return 1;
        }
    }
    return problems.isEmpty() ? 0 : 1;
}
