#pragma once
// A recipient for tests that deliver: a listener on <address>:9001 (an address of the test's
// own network namespace) that keeps what every connection brought and whether the sender
// closed it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <memory>

namespace testSupport
{

class Recipient : public QObject
{
public:
    struct Connection {
        QByteArray bytes;
        bool closedByPeer = false;
    };

    bool listen(const QString &address);
    // count connections came, and the sender closed every one of them.
    bool finished(int count) const { return connections.size() == count && allClosed(); }
    bool allClosed() const;
    QList<QByteArray> received() const;

    QList<std::shared_ptr<Connection>> connections;

private:
    QTcpServer m_server;
};

} // namespace testSupport
