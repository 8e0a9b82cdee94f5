#pragma once
// A recipient that misbehaves on purpose, on raw sockets in a thread of its own (so that it
// answers while the test's event loop waits): it accepts connections on address:port, reads
// each to the sender's end of stream, and then closes in order, resets the connection
// (SO_LINGER 0), or holds it open until the peer is stopped.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace testSupport
{

class FakePeer
{
public:
    enum class Ending { Close, Reset, Hold };

    explicit FakePeer(Ending ending) : m_ending(ending) {}
    ~FakePeer();
    FakePeer(const FakePeer &) = delete;
    FakePeer &operator=(const FakePeer &) = delete;

    // Listens on address:port (port 0: any free port, see port()) and starts serving.
    bool listen(const QString &address, quint16 port);
    quint16 port() const { return m_port; }
    // The bytes of every connection that reached its end of stream, in order.
    QList<QByteArray> received() const;
    // Connections accepted so far.
    int accepted() const { return m_accepted.load(); }
    // Ends the thread; held connections are closed in order.
    void stop();

private:
    void serve();

    Ending m_ending;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_received;
};

} // namespace testSupport
