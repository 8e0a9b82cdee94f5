#include "e2e/officeNetwork.h"

#include "common/leftovers.h"
#include "common/netns.h"

#include <QCoreApplication>

namespace e2e
{

namespace
{
const QString subnet = QStringLiteral("10.231.0.");
}

OfficeNetwork::OfficeNetwork(const QList<int> &hosts) : m_hosts(hosts)
{
    const int computers = int(hosts.size());
    const QString id = QString::number(QCoreApplication::applicationPid());
    m_hub = QStringLiteral("dve") + id + QStringLiteral("hub");
    for (int i = 0; i < computers; ++i)
        m_namespaces << QStringLiteral("dve") + id + QChar(u'a' + i);
    testSupport::removeLeftoverNamespaces();
    remove(); // left over from an earlier process with the same number
    // Deleted also when this process ends without running the destructor.
    for (const QString &ns : m_namespaces + QStringList{m_hub})
        testSupport::removeWithTest(ns);

    m_ok = run({"netns", "add", m_hub}) && run({"-n", m_hub, "link", "add", "link0", "type", "bridge"}) &&
           run({"-n", m_hub, "link", "set", "link0", "up"});
    for (int i = 0; m_ok && i < computers; ++i) {
        const QString ns = m_namespaces[i];
        // Interface names stay within 15 characters: "e" or "p", the process number, a letter.
        const QString own = QStringLiteral("e") + id + QChar(u'a' + i);
        const QString port = QStringLiteral("p") + id + QChar(u'a' + i);
        m_ok = run({"netns", "add", ns}) &&
               run({"link", "add", own, "netns", ns, "type", "veth", "peer", "name", port, "netns", m_hub}) &&
               run({"-n", m_hub, "link", "set", port, "master", "link0", "up"}) &&
               run({"-n", ns, "addr", "add", address(i).toString() + QStringLiteral("/32"), "dev", own}) &&
               run({"-n", ns, "link", "set", "lo", "up"}) && run({"-n", ns, "link", "set", own, "up"}) &&
               run({"-n", ns, "route", "add", "unreachable", subnet + QStringLiteral("0/24")});
        for (int j = 0; m_ok && j < computers; ++j) {
            if (j != i)
                m_ok = run(
                    {"-n", ns, "route", "add", address(j).toString() + QStringLiteral("/32"), "dev", own});
        }
    }
    if (!m_ok)
        remove();
}

OfficeNetwork::~OfficeNetwork()
{
    remove();
}

QHostAddress OfficeNetwork::address(int i) const
{
    return QHostAddress(subnet + QString::number(m_hosts.value(i)));
}

bool OfficeNetwork::run(const QStringList &args)
{
    return testSupport::runIp(args, &m_error);
}

void OfficeNetwork::remove()
{
    // Deleting a namespace removes its interfaces; the other end of each pair goes with them.
    testSupport::deleteNamespaces(m_namespaces + QStringList{m_hub});
}

} // namespace e2e
