/*
 * Builds and removes the namespace pair with the ip tool, and does plain socket work inside a
 * chosen namespace. NetnsPair's constructor first clears leftovers and registers both names for
 * removal should the process end early, then runs a chain of ip commands that stops at the first
 * failure. runInNamespace switches only the calling thread's namespace around a callback;
 * tcpExchange, isListening and portTaken use it just to create the socket, which keeps that
 * namespace, so binding, connecting and sending happen there after the thread has switched back.
 */
#include "common/netns.h"

#include "common/leftovers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testSupport
{

NetnsPair::NetnsPair(const QString &hereCidr, const QString &thereCidr)
    : m_hereAddress(hereCidr.section(u'/', 0, 0)), m_thereAddress(thereCidr.section(u'/', 0, 0))
{
    // The process number makes the names unique per process: with pid 4321 the namespaces are
    // "dvh4321" and "dvt4321" and the veth ends "vh4321" and "vt4321".
    const QString id = QString::number(QCoreApplication::applicationPid());
    m_here = QStringLiteral("dvh") + id;
    m_there = QStringLiteral("dvt") + id;
    removeLeftoverNamespaces();
    remove(); // left over from an earlier process with the same number
    // Deleted also when this process ends without running the destructor.
    removeWithTest(m_here);
    removeWithTest(m_there);
    const QString vethHere = QStringLiteral("vh") + id, vethThere = QStringLiteral("vt") + id;
    m_hereLink = vethHere;
    m_thereLink = vethThere;
    // The order matters: both namespaces must exist before the veth pair is created with an end in
    // each, and the addresses go on before the links come up; on the first failing command m_error
    // holds its message and the rest are skipped.
    m_ok = run({"netns", "add", m_here}) && run({"netns", "add", m_there}) &&
           run({"link", "add", vethHere, "netns", m_here, "type", "veth", "peer", "name", vethThere, "netns",
                m_there}) &&
           run({"-n", m_here, "addr", "add", hereCidr, "dev", vethHere}) &&
           run({"-n", m_there, "addr", "add", thereCidr, "dev", vethThere}) &&
           run({"-n", m_here, "link", "set", "lo", "up"}) &&
           run({"-n", m_there, "link", "set", "lo", "up"}) &&
           run({"-n", m_here, "link", "set", vethHere, "up"}) &&
           run({"-n", m_there, "link", "set", vethThere, "up"});
    // A half-built pair is removed at once, so a failed constructor leaves no namespace behind.
    if (!m_ok)
        remove();
}

NetnsPair::~NetnsPair()
{
    remove();
}

// Each failure overwrites m_error, so error() reports the most recent failing command.
bool NetnsPair::run(const QStringList &args)
{
    return runIp(args, &m_error);
}

void NetnsPair::remove()
{
    // Deleting a namespace removes its end of the veth pair, and with it the other end.
    deleteNamespaces({m_here, m_there});
}

// A command counts as failed when it has not ended within 10 seconds, crashed, or exited non-zero;
// the error then reads "ip <arguments>: <its standard error>".
bool runIp(const QStringList &args, QString *error)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1: %2")
                         .arg(args.join(u' '), QString::fromLocal8Bit(ip.readAllStandardError()));
        return false;
    }
    return true;
}

// forgetNamespace runs only when the name's file is absent after the attempt, whether it was
// deleted now or never existed; a namespace whose delete failed is not forgotten.
void deleteNamespaces(const QStringList &names)
{
    for (const QString &ns : names) {
        if (QFile::exists(QStringLiteral("/var/run/netns/") + ns))
            runIp({QStringLiteral("netns"), QStringLiteral("delete"), ns});
        if (!QFile::exists(QStringLiteral("/var/run/netns/") + ns))
            forgetNamespace(ns);
    }
}

bool runInNamespace(const QString &ns, const std::function<void()> &fn)
{
    if (ns.isEmpty()) {
        fn();
        return true;
    }
    // The thread's current namespace is opened first so the thread can switch back after fn;
    // "thread-self" is used because setns changes only the calling thread.
    const int original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target =
        ::open(QFile::encodeName(QStringLiteral("/var/run/netns/") + ns).constData(), O_RDONLY | O_CLOEXEC);
    // fn runs only when both files opened and setns succeeded; otherwise nothing runs and the
    // result is false.
    bool entered = original >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (entered) {
        fn();
        ::setns(original, CLONE_NEWNET);
    }
    if (original >= 0)
        ::close(original);
    if (target >= 0)
        ::close(target);
    return entered;
}

namespace
{
sockaddr_in socketAddress(const QHostAddress &address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address.toIPv4Address());
    return a;
}
} // namespace

// Any failure before the connection is made returns a default Exchange, so connected stays false
// and answer is empty.
Exchange tcpExchange(const QString &ns, const QHostAddress &to, quint16 port, const QByteArray &bytes,
                     bool halfClose, int timeoutMs, const QHostAddress &from)
{
    Exchange result;
    int fd = -1;
    runInNamespace(ns, [&]() { fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
    if (fd < 0)
        return result;
    // Binding with port 0 lets the system choose the local port while fixing the source address.
    if (!from.isNull()) {
        const sockaddr_in local = socketAddress(from, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
            ::close(fd);
            return result;
        }
    }
    const sockaddr_in remote = socketAddress(to, port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return result;
    }
    result.connected = true;
    qsizetype sent = 0;
    // send may take only part of the bytes, so it loops; MSG_NOSIGNAL makes a closed peer give an
    // error instead of a SIGPIPE that would end the test process.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            // A reset seen while sending: reading afterwards finds a plain end.
            result.reset = n < 0 && (errno == ECONNRESET || errno == EPIPE);
            break;
        }
        sent += n;
    }
    if (halfClose)
        ::shutdown(fd, SHUT_WR);
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    // Waits in 100 ms polls until timeoutMs has passed, retrying after EINTR; recv returning 0
    // (orderly close) or an error both end the loop as closedByPeer, and only ECONNRESET also sets
    // reset.
    while (timer.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            result.answer.append(buffer, int(n));
        } else {
            result.closedByPeer = true;
            result.reset = result.reset || (n < 0 && errno == ECONNRESET);
            break;
        }
    }
    ::close(fd);
    return result;
}

// A completed connect means a listener; a refused or failed connect, or no socket at all, gives
// false.
bool isListening(const QString &ns, const QHostAddress &to, quint16 port)
{
    int fd = -1;
    runInNamespace(ns, [&]() { fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
    if (fd < 0)
        return false;
    const sockaddr_in remote = socketAddress(to, port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0;
    ::close(fd);
    return ok;
}

// A socket that cannot be created reports the port as free; a failing setsockopt or bind reports
// it taken.
bool portTaken(const QString &ns, quint16 port)
{
    int fd = -1;
    runInNamespace(ns, [&]() { fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
    if (fd < 0)
        return false;
    // As a listener binds it: connections that the system still keeps after their end do not
    // count.
    const int one = 1;
    const sockaddr_in any = socketAddress(QHostAddress(QHostAddress::AnyIPv4), port);
    const bool taken = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
                       ::bind(fd, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0;
    ::close(fd);
    return taken;
}

} // namespace testSupport
