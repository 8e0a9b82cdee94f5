#include "common/privateNetwork.h"

#include <QProcess>

#include <sched.h>
#include <unistd.h>

namespace testSupport
{

// Fails on a 10-second timeout, a crash or a non-zero exit, with the command and its standard
// error in *error.
static bool runIp(const QStringList &args, QString *error)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1 failed: %2")
                         .arg(args.join(u' '), QString::fromLocal8Bit(ip.readAllStandardError()));
        return false;
    }
    return true;
}

bool enterPrivateNetwork(const QStringList &addresses, QString *error)
{
    // unshare needs administrator rights; without them nothing has changed and the error says root
    // is needed.
    if (unshare(CLONE_NEWNET) != 0) {
        if (error)
            *error = QStringLiteral("unshare(CLONE_NEWNET) failed (root needed)");
        return false;
    }
    // Loopback starts down in a new namespace; the addresses added afterwards stop at the first
    // failure, leaving earlier ones in place.
    if (!runIp({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
               error))
        return false;
    for (const QString &address : addresses) {
        if (!runIp({QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/32"),
                    QStringLiteral("dev"), QStringLiteral("lo")},
                   error))
            return false;
    }
    return true;
}

} // namespace testSupport
