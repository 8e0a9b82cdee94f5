/*
 * Linux helpers for the benchmark. They put the process in its own network namespace, fork and
 * reap child programs, and poll a loopback port until it accepts a connection or answers the
 * "searchNet" probe. They also read a process's processor ticks and memory from /proc, and
 * generate load with silent connections or windowed sends that wait for the receiver to close.
 * Every timestamp comes from nowMs, so the times returned can be compared with Process::startedMs.
 * percentile uses the nearest-rank method.
 */
#include "bench/benchSupport.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The POSIX list of this process's environment; startProcess copies it for the child.
extern char **environ;

namespace bench
{

double nowMs()
{
    // The monotonic clock is not moved by changes to the wall clock, so the difference between two
    // calls is a true duration.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

namespace
{

// Runs the "ip" tool with the arguments; true when it succeeded.
bool runIp(const std::vector<const char *> &args)
{
    // The strings are never modified; the cast is there because exec takes char *const[]. execvp
    // searches PATH for "ip".
    std::vector<char *> argv{const_cast<char *>("ip")};
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp("ip", argv.data());
        ::_exit(127);
    }
    int status = 0;
    // True only when fork worked, the child was reaped and it exited with 0. An ip that cannot be
    // run exits with 127 and so gives false.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool enterOwnNetwork(QString *error)
{
    // Only the calling thread moves into the new, empty namespace; processes forked later inherit
    // it.
    if (::unshare(CLONE_NEWNET) != 0) {
        *error = QStringLiteral("no network namespace of our own (%1)")
                     .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // Loopback, and a pair of linked interfaces that gives the computer an address of its own
    // (the program warns at start-up, and waits for an answer, when it finds none).
    const bool up = runIp({"link", "set", "lo", "up"}) &&
                    runIp({"link", "add", "benchnet0", "type", "veth", "peer", "name", "benchnet1"}) &&
                    runIp({"addr", "add", "10.77.0.1/24", "dev", "benchnet0"}) &&
                    runIp({"link", "set", "benchnet0", "up"}) && runIp({"link", "set", "benchnet1", "up"});
    // The && chain stops at the first command that fails and skips the rest; the error does not
    // say which step failed.
    if (!up)
        *error = QStringLiteral(
            "the interfaces of the new namespace could not be set up (ip from iproute2 is needed)");
    return up;
}

Process startProcess(const QString &program, const QStringList &args, const QString &workDir,
                     const QStringList &environment)
{
    // Everything the child needs is made before fork: after it only exec-safe calls run.
    std::vector<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    // These pointers point into argBytes, which must stay alive until execve.
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envBytes;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // The name keeps its '=', so "HOME=" does not match an addition "HOMEDIR=...". An
        // inherited "HOME=/root" is dropped when the additions hold "HOME=/x", and the addition is
        // appended below. An entry without '=' gets an empty name, which every addition matches.
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        const bool replaced = std::any_of(environment.begin(), environment.end(),
                                          [&](const QString &x) { return x.toLocal8Bit().startsWith(name); });
        if (!replaced)
            envBytes.push_back(entry);
    }
    for (const QString &x : environment)
        envBytes.push_back(x.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workDir);

    Process process;
    // Taken before fork, so the measured start-up includes fork and exec.
    process.startedMs = nowMs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, a failed chdir exits with 126 and a failed exec with 127. The parent still
        // gets a positive pid and sees the failure only through isRunning or the exit status.
        if (::chdir(dir.constData()) != 0)
            ::_exit(126);
        // stdin, stdout and stderr go to /dev/null, so the child's output never mixes with the
        // table this program prints.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // If fork fails, pid is -1, and every helper here treats that as not started.
    process.pid = pid;
    return process;
}

bool isRunning(const Process &process)
{
    if (process.pid <= 0)
        return false;
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped, so stopProcess can still collect it, and WNOHANG returns
    // at once. si_pid stays 0 in the zeroed info while the child lives. An error, such as a pid
    // that is not our child, counts as not running.
    if (::waitid(P_PID, id_t(process.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

void stopProcess(Process &process)
{
    if (process.pid <= 0)
        return;
    ::kill(process.pid, SIGTERM);
    // Five seconds of grace, checked every 2 ms, then SIGKILL and a blocking wait.
    const double until = nowMs() + 5000;
    int status = 0;
    while (::waitpid(process.pid, &status, WNOHANG) == 0) {
        if (nowMs() > until) {
            ::kill(process.pid, SIGKILL);
            ::waitpid(process.pid, &status, 0);
            break;
        }
        ::usleep(2000);
    }
    // A pid of -1 turns later calls on this process into no-ops.
    process.pid = -1;
}

namespace
{

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

std::optional<double> waitListening(const Process &process, quint16 port, double timeoutMs)
{
    const sockaddr_in address = loopback(port);
    const double until = nowMs() + timeoutMs;
    while (nowMs() < until) {
        // Each try uses a fresh socket. The time is taken right after connect succeeds, before the
        // close.
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return std::nullopt;
        const int result = ::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        const double at = nowMs();
        ::close(s);
        if (result == 0)
            return at;
        // A child that has died ends the wait at once instead of running to the timeout.
        if (!isRunning(process))
            return std::nullopt;
        ::usleep(100);
    }
    return std::nullopt;
}

std::optional<double> probe(quint16 port, double timeoutMs)
{
    const sockaddr_in address = loopback(port);
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return std::nullopt;
    // The receive limit is whole seconds plus one: 500 ms gives 1 s and 30000 gives 31 s. It
    // bounds recv only.
    timeval limit{int(timeoutMs / 1000) + 1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    bool answered = false;
    if (::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::send(s, "searchNet", 9, MSG_NOSIGNAL) == 9) {
        char byte = 0;
        // Any one byte counts as the answer; a close (0) or the timeout does not.
        answered = ::recv(s, &byte, 1, 0) == 1;
    }
    const double at = nowMs();
    ::close(s);
    return answered ? std::optional<double>(at) : std::nullopt;
}

std::optional<double> waitAnswered(const Process &process, quint16 port, double timeoutMs)
{
    const double until = nowMs() + timeoutMs;
    // The deadline is checked only between probes, and one probe can wait up to its own recv
    // limit.
    while (nowMs() < until && isRunning(process)) {
        if (const auto at = probe(port, timeoutMs))
            return at;
        ::usleep(1000);
    }
    return std::nullopt;
}

bool allowOpenFiles(int count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur < rlim_t(count)) {
        // The soft limit is raised no higher than the hard limit. The setrlimit result is ignored
        // and the limit read again, so the check reflects what actually holds. For example, count
        // 5256 with a hard limit of 4096 ends at 4096 and returns false.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(count));
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur >= rlim_t(count);
}

SilentConnections::SilentConnections(const char *fromAddress, quint16 port, int count)
{
    // Adds 256 descriptors beyond the connections for the process's other files. On failure the
    // object stays empty and open() returns 0.
    if (!allowOpenFiles(count + 256))
        return;
    const sockaddr_in to = loopback(port);
    // Binding to fromAddress with port 0 lets the kernel pick the source port, so the server sees
    // the connections come from that address.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (::inet_pton(AF_INET, fromAddress, &from.sin_addr) != 1)
        return;
    m_fds.reserve(size_t(count));
    // Stops at the first failure and keeps the connections already made; open() tells how many.
    for (int i = 0; i < count; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return;
        if (::bind(s, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0 ||
            ::connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
            ::close(s);
            return;
        }
        m_fds.push_back(s);
    }
}

SilentConnections::~SilentConnections()
{
    for (const int s : m_fds)
        ::close(s);
}

int SilentConnections::ended() const
{
    std::vector<pollfd> polls;
    for (const int s : m_fds)
        polls.push_back(pollfd{s, POLLIN, 0});
    // The zero timeout only checks. A descriptor counts once if it has data, reached end of file,
    // or reports POLLHUP/POLLERR, which poll returns without being asked. A poll error counts as
    // 0.
    return std::max(0, ::poll(polls.data(), polls.size(), 0));
}

namespace
{

// User and system processor time of a process so far, in clock ticks.
std::optional<long long> processorTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The name in brackets may hold blanks: the fields are counted after its closing bracket.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the line (utime, stime) are 12 and 13 after the name.
    if (fields.size() < 13)
        return std::nullopt;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

} // namespace

std::optional<double> waitIdle(const Process &process, double quietMs, double timeoutMs)
{
    const double until = nowMs() + timeoutMs;
    // If the first read fails, the loop never runs and the result is nothing.
    auto ticks = processorTicks(process.pid);
    double lastWork = nowMs();
    while (ticks && isRunning(process) && nowMs() < until) {
        ::usleep(10000);
        const auto now = processorTicks(process.pid);
        if (!now)
            return std::nullopt;
        // Any change in ticks restarts the quiet period. The result is when work was last seen, to
        // within the 10 ms polling step. With quietMs 500, a last change at 1200 and no change by
        // 1710, it returns 1200.
        if (*now != *ticks) {
            ticks = now;
            lastWork = nowMs();
        } else if (nowMs() - lastWork >= quietMs) {
            return lastWork;
        }
    }
    return std::nullopt;
}

std::optional<Memory> memoryOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory memory;
    bool found = false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // mid(6) skips "VmRSS:" or "VmHWM:", both six characters long; the first word left is the
        // kB count. For example, 20480 kB gives 20.0 MiB.
        const auto kib = [&] { return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0; };
        if (line.startsWith("VmRSS:")) {
            memory.residentMiB = kib();
            found = true;
        } else if (line.startsWith("VmHWM:")) {
            memory.peakMiB = kib();
        }
    }
    // Only VmRSS decides; a missing VmHWM leaves peakMiB at 0.
    if (!found)
        return std::nullopt;
    return memory;
}

namespace
{

// A connection to the port that has sent every byte of the request; -1 when it could not be made
// or the sending failed.
int connectedAndSent(quint16 port, const QByteArray &bytes)
{
    const sockaddr_in address = loopback(port);
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    bool ok = ::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    for (qsizetype sent = 0; ok && sent < bytes.size();) {
        const ssize_t n = ::send(s, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        // EINTR retries without moving sent; a return of 0 or any other error ends the loop as a
        // failure.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        sent += n;
    }
    if (!ok) {
        ::close(s);
        return -1;
    }
    return s;
}

} // namespace

bool sendRequest(quint16 port, const QByteArray &bytes)
{
    const int s = connectedAndSent(port, bytes);
    if (s < 0)
        return false;
    ::close(s);
    return true;
}

namespace
{

// A connection that has sent its request and waits for the close; -1 when it could not be made.
int sendAndEnd(quint16 port, const QByteArray &bytes)
{
    const int s = connectedAndSent(port, bytes);
    if (s < 0)
        return -1;
    // SHUT_WR sends the end of the request, and the socket can still read the receiver's close.
    if (::shutdown(s, SHUT_WR) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

} // namespace

ClosedSends sendAwaitingClose(quint16 port, const QList<QByteArray> &requests, int window, double timeoutMs)
{
    ClosedSends result;
    std::vector<pollfd> open;
    qsizetype next = 0;
    double lastProgress = nowMs();
    while (next < requests.size() || !open.empty()) {
        // A send that fails frees its slot at once, so failures never hold the window shut.
        while (next < requests.size() && int(open.size()) < window) {
            const int s = sendAndEnd(port, requests.at(next++));
            if (s < 0)
                ++result.failed;
            else
                open.push_back(pollfd{s, POLLIN, 0});
        }
        if (open.empty())
            continue;
        // The 100 ms limit makes sure the timeout check below runs even when nothing happens.
        const int ready = ::poll(open.data(), open.size(), 100);
        if (ready < 0 && errno != EINTR)
            break;
        const double now = nowMs();
        for (size_t i = 0; i < open.size();) {
            if (open[i].revents == 0) {
                ++i;
                continue;
            }
            char byte;
            // A non-blocking read of one byte: 0 is an orderly close, more than 0 means the
            // receiver sent data, and any other error, such as a reset, is a refusal.
            const ssize_t n = ::recv(open[i].fd, &byte, 1, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                ++i;
                continue;
            }
            // An orderly close (0) counts; a reset or any answer does not.
            if (n == 0)
                result.closedMs << now;
            else
                ++result.refused;
            ::close(open[i].fd);
            // Swap-remove: the last entry moves into slot i and i stays put, so the moved entry,
            // with revents from this poll, is checked in the same pass.
            open[i] = open.back();
            open.pop_back();
            // The timeout counts from the last connection to finish, not from each connection's
            // own start.
            lastProgress = now;
        }
        if (now - lastProgress > timeoutMs) {
            for (const pollfd &p : open)
                ::close(p.fd);
            // Requests still unsent when time runs out count as refused, not failed.
            result.refused += int(open.size()) + int(requests.size() - next);
            break;
        }
    }
    return result;
}

std::optional<double> processorMs(pid_t pid)
{
    const std::optional<long long> ticks = processorTicks(pid);
    if (!ticks)
        return std::nullopt;
    // sysconf gives ticks per second; for example, 250 ticks at 100 per second is 2500 ms.
    return double(*ticks) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

double median(QList<double> values)
{
    return percentile(std::move(values), 50);
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    // values is a copy, so sorting it leaves the caller's list alone.
    std::sort(values.begin(), values.end());
    // Nearest rank: with n = 5 and p = 50, ceil(2.5) = 3 gives index 2. With n = 4 and p = 50,
    // rank 2 gives index 1, the lower middle, with no averaging. p = 0 gives rank 0, clamped to
    // the minimum.
    const auto rank = qsizetype(std::ceil(p / 100.0 * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank - 1, 0, values.size() - 1));
}

} // namespace bench
