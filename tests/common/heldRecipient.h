#pragma once
// A recipient whose connection attempts get no answer until it is released: its listener's queue
// is full (a backlog of one, filled by connections of its own that it never takes), so a sender's
// connect waits in SYN_SENT. Once released it takes every connection and keeps what each brought.
// Listens on port 9001 of an address in a network namespace of the test's.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace testSupport
{

// Whether the process (in its own network namespace) has a connection to address:port that
// waits for the other side's answer (SYN_SENT).
bool connectingTo(qint64 pid, const QHostAddress &address, quint16 port);

class HeldRecipient
{
public:
    HeldRecipient() = default;
    HeldRecipient(const HeldRecipient &) = delete;
    HeldRecipient &operator=(const HeldRecipient &) = delete;
    ~HeldRecipient();

    // Listens in the namespace ns (empty: this one), held.
    bool listen(const QString &ns, const QHostAddress &address);
    void release();
    bool released() const { return m_released; }
    // What every connection taken brought so far, whole or not.
    QList<QByteArray> received() const;
    // What every connection that its sender ended in order brought (a reset is no request: the
    // program's listener drops it).
    QList<QByteArray> requests() const { return m_requests; }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
    QList<std::shared_ptr<QByteArray>> m_received;
    QList<QByteArray> m_requests;
    bool m_released = false;
};

} // namespace testSupport
