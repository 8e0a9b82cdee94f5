/*
 * Runs the misbehaving recipient declared with FakePeer. listen() binds a blocking socket and
 * starts a thread on serve(). That thread takes one connection at a time, reads it until the
 * sender ends its stream, and then closes, resets or keeps it as m_ending says. The thread shares
 * only the stop flag and the accepted count with the test's thread, plus the received list, which
 * is guarded by m_mutex. stop() joins the thread before closing the listening socket, and the
 * destructor calls stop(), so the thread ends with the object.
 */
#include "common/fakePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace testSupport
{

FakePeer::~FakePeer()
{
    stop();
}

bool FakePeer::listen(const QString &address, quint16 port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    // SO_REUSEADDR lets a test bind the same address and port again while an earlier socket on it
    // is still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr) != 1)
        return false;
    // getsockname reads back the port the kernel chose, so after a listen on port 0, port()
    // reports the real port rather than 0.
    socklen_t length = sizeof where;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 ||
        ::listen(m_listenFd, 16) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&where), &length) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(where.sin_port);
    m_thread = std::thread([this] { serve(); });
    return true;
}

QList<QByteArray> FakePeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void FakePeer::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}

void FakePeer::serve()
{
    std::vector<int> held;
    while (!m_stop) {
        pollfd listening{m_listenFd, POLLIN, 0};
        // Polling with a 20 ms time-out instead of blocking in accept checks m_stop at least that
        // often, so stop() does not wait long for the join.
        if (::poll(&listening, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_accepted;
        QByteArray bytes;
        bool ended = false;
        // A second connection waits in the listen queue until this one is done, because the thread
        // serves one connection at a time.
        while (!m_stop) {
            pollfd connection{fd, POLLIN, 0};
            if (::poll(&connection, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                bytes.append(buffer, n);
                continue;
            }
            // Only a recv of 0, the sender's orderly end of stream, counts. A receive error or a
            // stop mid-read leaves ended false and the bytes unrecorded, but the ending below
            // still applies.
            ended = n == 0;
            break;
        }
        if (ended) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(bytes);
        }
        switch (m_ending) {
        case Ending::Close:
            ::close(fd);
            break;
        case Ending::Reset: {
            // A linger time of zero makes close send a reset instead of the normal closing
            // exchange.
            const linger abortive{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::close(fd);
            break;
        }
        case Ending::Hold:
            held.push_back(fd);
            break;
        }
    }
    for (int fd : held)
        ::close(fd);
}

} // namespace testSupport
