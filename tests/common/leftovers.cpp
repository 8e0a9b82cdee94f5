#include "common/leftovers.h"

#include "common/netns.h"

#include <QByteArray>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testSupport
{

namespace
{

// Waits until the test process has gone (its end of the pipe on standard input closes with it,
// however it ends), ends what still runs in the process's folder, deletes the namespaces listed
// there and removes the folder (again, for a moment, while a program that was just ended may
// still write in it).
const char sentinelScript[] = R"sh(cat > /dev/null
for p in /proc/[0-9]*; do
  case "$(readlink "$p/cwd" 2>/dev/null)" in
    "$1"|"$1"/*) kill -KILL "${p#/proc/}" 2>/dev/null ;;
  esac
done
if [ -f "$1/.namespaces" ]; then
  while IFS= read -r ns; do ip netns delete "$ns" 2>/dev/null; done < "$1/.namespaces"
fi
n=0
while [ -e "$1" ] && [ $n -lt 50 ]; do
  rm -rf -- "$1" 2>/dev/null || sleep 0.2
  n=$((n + 1))
done)sh";

const QString folderPrefix = QStringLiteral("dorvane-test-");

struct Scratch {
    QString folder;
    QMutex mutex;
    QStringList namespaces;
};

Scratch &scratch()
{
    static Scratch s;
    return s;
}

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The folders that test processes which no longer run left behind.
void removeLeftoverFolders(const QString &base)
{
    const QRegularExpression name(QStringLiteral("^") + folderPrefix + QStringLiteral("(\\d+)-"));
    const QDir dir(base);
    for (const QString &entry :
         dir.entryList({folderPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden)) {
        const auto match = name.match(entry);
        if (match.hasMatch() && !processRuns(match.captured(1).toLongLong()))
            QDir(dir.filePath(entry)).removeRecursively();
    }
}

// Starts the sentinel: a shell that is no child of this process (the child that starts it ends
// at once), in a session of its own, reading the pipe whose other end only this process holds.
bool startSentinel(const QByteArray &folder)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec from here on.
        if (::fork() != 0)
            ::_exit(0);
        ::setsid();
        ::dup2(pipeEnds[0], STDIN_FILENO);
        if (nothing >= 0) {
            ::dup2(nothing, STDOUT_FILENO);
            ::dup2(nothing, STDERR_FILENO);
        }
        ::execl("/bin/sh", "sh", "-c", sentinelScript, "sh", folder.constData(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[0]);
    if (nothing >= 0)
        ::close(nothing);
    if (child < 0) {
        ::close(pipeEnds[1]);
        return false;
    }
    ::waitpid(child, nullptr, 0);
    // pipeEnds[1] stays open for the life of this process; the programs it starts do not get it.
    return true;
}

// Runs before main(): the process's own temporary folder, watched by the sentinel.
bool prepareScratch()
{
    const QByteArray given = qgetenv("TMPDIR");
    const QByteArray base = given.isEmpty() ? QByteArray("/tmp") : given;
    removeLeftoverFolders(QString::fromLocal8Bit(base));
    QByteArray folder = base + '/' + folderPrefix.toLatin1() + QByteArray::number(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return false;
    if (!startSentinel(folder)) {
        QDir(QString::fromLocal8Bit(folder)).removeRecursively();
        return false;
    }
    scratch().folder = QString::fromLocal8Bit(folder);
    qputenv("TMPDIR", folder);
    return true;
}

const bool scratchPrepared = prepareScratch();

void writeNamespaces(const Scratch &s)
{
    if (s.folder.isEmpty())
        return;
    QSaveFile list(QDir(s.folder).filePath(QStringLiteral(".namespaces")));
    if (list.open(QIODevice::WriteOnly)) {
        for (const QString &ns : s.namespaces)
            list.write(ns.toLocal8Bit() + '\n');
        list.commit();
    }
}

} // namespace

void endWithTest(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test process may have gone before the request took effect.
        if (::getppid() != parent)
            ::_exit(1);
    });
}

QString scratchFolder()
{
    return scratchPrepared ? scratch().folder : QString();
}

void removeWithTest(const QString &ns)
{
    Scratch &s = scratch();
    const QMutexLocker lock(&s.mutex);
    if (!s.namespaces.contains(ns))
        s.namespaces << ns;
    writeNamespaces(s);
}

void forgetNamespace(const QString &ns)
{
    Scratch &s = scratch();
    const QMutexLocker lock(&s.mutex);
    if (s.namespaces.removeAll(ns) > 0)
        writeNamespaces(s);
}

void removeLeftoverNamespaces()
{
    const QRegularExpression name(QStringLiteral("^dv[hte](\\d+)"));
    QStringList leftover;
    for (const QString &ns : QDir(QStringLiteral("/var/run/netns")).entryList(QDir::Files | QDir::System)) {
        const auto match = name.match(ns);
        if (match.hasMatch() && !processRuns(match.captured(1).toLongLong()))
            leftover << ns;
    }
    deleteNamespaces(leftover);
}

} // namespace testSupport
