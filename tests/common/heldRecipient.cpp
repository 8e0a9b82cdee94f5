/*
 * Helpers for holding a sender's connection in SYN_SENT. connectingTo() looks for such a
 * connection in a process's TCP table under /proc. HeldRecipient::listen() makes a listener with a
 * backlog of one, fills its queue with two connections of its own and pauses accepting. It then
 * wires each socket accepted later to a shared buffer. release() resumes accepting, received()
 * copies the buffers as they stand, and requests() keeps only connections whose sender closed in
 * order.
 */
#include "common/heldRecipient.h"

#include "common/netns.h"

#include <QFile>
#include <QtEndian>

namespace testSupport
{

bool connectingTo(qint64 pid, const QHostAddress &address, quint16 port)
{
    // The kernel writes the address as the 32-bit word in memory order, in hex.
    const QByteArray remote =
        QString::asprintf("%08X:%04X", unsigned(qToBigEndian(address.toIPv4Address())), unsigned(port))
            .toLatin1();
    QFile tcp(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!tcp.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // After simplified(), the fields are slot, local address, remote address and state, and
        // state 02 is SYN_SENT.
        if (fields.size() > 3 && fields[2] == remote && fields[3] == "02")
            return true;
    }
    return false;
}

HeldRecipient::~HeldRecipient()
{
    // The connections still open end with the server; they bring nothing more.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        socket->disconnect();
}

bool HeldRecipient::listen(const QString &ns, const QHostAddress &address)
{
    bool ok = false;
    // start runs either here or through runInNamespace, so the listener and the fillers open their
    // sockets in namespace ns. ok stays false if any step fails.
    auto start = [&] {
        m_server.setListenBacklogSize(1);
        if (!m_server.listen(address, 9001))
            return;
        m_server.pauseAccepting();
        // Connections the server does not take fill its queue.
        for (int i = 0; i < 2; ++i) {
            m_fillers.push_back(std::make_unique<QTcpSocket>());
            m_fillers.back()->connectToHost(address, 9001);
            if (!m_fillers.back()->waitForConnected(5000))
                return;
        }
        ok = true;
    };
    if (ns.isEmpty())
        start();
    else
        runInNamespace(ns, start);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Each connection gets a buffer shared by m_received and its handlers. This lets
            // received() see partial data and keeps the buffer alive after the socket's
            // deleteLater.
            auto bytes = std::make_shared<QByteArray>();
            m_received.append(bytes);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, bytes] { *bytes += socket->readAll(); });
            // The sender's end of stream: the socket closes its side in order.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, bytes] {
                *bytes += socket->readAll();
                // RemoteHostClosedError marks an orderly close by the sender. A reset sets another
                // error, so it is kept out of m_requests.
                if (socket->error() == QAbstractSocket::RemoteHostClosedError)
                    m_requests << *bytes;
                socket->deleteLater();
            });
        }
    });
    return ok;
}

void HeldRecipient::release()
{
    // Only the first call resumes accepting; later calls just leave m_released set.
    if (!m_released)
        m_server.resumeAccepting();
    m_released = true;
}

QList<QByteArray> HeldRecipient::received() const
{
    QList<QByteArray> out;
    for (const auto &bytes : m_received)
        out << *bytes;
    return out;
}

} // namespace testSupport
