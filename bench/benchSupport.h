#pragma once
// Measuring tools of the benchmark: starting and ending processes, waiting for a port to
// listen, resident memory, files arriving in a folder, and the load of senders on loopback.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>
#include <vector>

namespace bench
{

// Milliseconds on the monotonic clock.
double nowMs();

// Moves this process into a network namespace of its own, with loopback and one private address
// (10.77.0.1 on a veth pair that leads nowhere else), so that the port is ours whatever else runs
// on the machine and no traffic can leave. Must run before any thread exists (a namespace is a
// thread's). False, with the reason, when that is not possible.
bool enterOwnNetwork(QString *error);

struct Process {
    pid_t pid = -1;
    double startedMs = 0; // just before the process was made
};
// Starts a program in workDir with the environment of this process and the given additions
// ("NAME=value"). pid stays -1 when it cannot be started.
Process startProcess(const QString &program, const QStringList &args, const QString &workDir,
                     const QStringList &environment);
// True while the process has not ended (it is not reaped).
bool isRunning(const Process &process);
// Ends the process (SIGTERM, SIGKILL after 5 s) and reaps it.
void stopProcess(Process &process);

// Tries to connect to 127.0.0.1:port until a connection is accepted, and closes it again.
// The time of the accepted connection, or nothing when the process ended or timeoutMs passed.
std::optional<double> waitListening(const Process &process, quint16 port, double timeoutMs);

// Sends the probe "searchNet" once. The time its answer arrived, or nothing when no answer came
// within timeoutMs.
std::optional<double> probe(quint16 port, double timeoutMs);

// Sends the probe "searchNet" until an answer comes back (a copy answers it once its start-up
// is over). The time the first answer arrived, or nothing when the process ended or timeoutMs
// passed.
std::optional<double> waitAnswered(const Process &process, quint16 port, double timeoutMs);

// Waits until the process has used no processor time for quietMs (its start-up work, such as
// opening windows, is over). The time its last work was seen, or nothing when the process ended
// or timeoutMs passed first.
std::optional<double> waitIdle(const Process &process, double quietMs, double timeoutMs);

// Connections to 127.0.0.1:port from the given loopback address that say nothing and stay
// open until the object goes. Raises this process's limit of open files as far as needed (its
// children inherit the raised limit).
class SilentConnections
{
public:
    SilentConnections(const char *fromAddress, quint16 port, int count);
    ~SilentConnections();
    SilentConnections(const SilentConnections &) = delete;
    SilentConnections &operator=(const SilentConnections &) = delete;
    // How many are open.
    int open() const { return int(m_fds.size()); }
    // How many of them the other side has answered or closed.
    int ended() const;

private:
    std::vector<int> m_fds;
};
// Raises this process's limit of open files to at least count; false when it may not.
bool allowOpenFiles(int count);

// Resident memory of a process (/proc/PID/status VmRSS) and its peak (VmHWM), in MiB.
struct Memory {
    double residentMiB = 0;
    double peakMiB = 0;
};
std::optional<Memory> memoryOf(pid_t pid);

// One request as the program's senders make it: connect to 127.0.0.1:port, send the bytes,
// close. False when any step fails.
bool sendRequest(quint16 port, const QByteArray &bytes);
// Sends every request on a connection of its own, ends its sending side and waits for the
// receiver to close the connection (a receiver closes it once the message is stored), keeping at
// most `window` connections open at once. A connection that is reset, or not closed within
// timeoutMs, does not count.
struct ClosedSends {
    QList<double> closedMs; // when each closed connection was seen closed, in order
    int refused = 0;        // reset, or never closed
    int failed = 0;         // could not be sent
};
ClosedSends sendAwaitingClose(quint16 port, const QList<QByteArray> &requests, int window, double timeoutMs);

// Processor time (user and system, every thread) a process has used so far, in ms.
std::optional<double> processorMs(pid_t pid);

// Statistics over samples (nearest-rank percentile, p in 0..100). 0 for no samples.
double median(QList<double> values);
double percentile(QList<double> values, double p);

} // namespace bench
