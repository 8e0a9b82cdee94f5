/*
 * Listens for deliveries on port 9001 and keeps one shared Connection record per accepted socket.
 * Each record is filled as bytes arrive and marked when the peer disconnects. received() and
 * allClosed() read those records in arrival order.
 */
#include "common/recipient.h"

#include <QTcpSocket>

namespace testSupport
{

bool Recipient::listen(const QString &address)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connections.append(connection);
            connect(socket, &QTcpSocket::readyRead, socket,
                    [socket, connection] { connection->bytes += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, socket, [socket, connection] {
                // The rest is read before the record is marked closed, so bytes that come with the
                // disconnect are kept. The shared_ptr keeps the record alive after the socket is
                // deleted.
                connection->bytes += socket->readAll();
                connection->closedByPeer = true;
                socket->deleteLater();
            });
        }
    });
    return m_server.listen(QHostAddress(address), 9001);
}

bool Recipient::allClosed() const
{
    for (const auto &c : connections)
        if (!c->closedByPeer)
            return false;
    return true;
}

QList<QByteArray> Recipient::received() const
{
    QList<QByteArray> out;
    for (const auto &c : connections)
        out.append(c->bytes);
    return out;
}

} // namespace testSupport
