/*
 * Connects to a loopback TCP port, sends one message and closes its sending side, then reports how
 * the listener ended the connection. end() checks without blocking and keeps the first end it sees
 * in m_end.
 */
#include "common/waitingSender.h"

#include <QStringList>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testSupport
{

WaitingSender::WaitingSender(quint16 port, const QByteArray &bytes)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A missing socket, a refused connect or a partial send all mark the message as not sent;
    // MSG_NOSIGNAL keeps a reset from raising SIGPIPE.
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 ||
        ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size())
        m_end = -1;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

WaitingSender::~WaitingSender()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString WaitingSender::end() const
{
    if (m_end == 0) {
        char c;
        // MSG_DONTWAIT keeps end() from blocking: with nothing to read it stays open, a read of 0
        // bytes is an orderly close, and ECONNRESET is a reset.
        const ssize_t n = ::recv(m_fd, &c, 1, MSG_DONTWAIT);
        if (n == 0)
            m_end = 1;
        else if (n < 0 && errno == ECONNRESET)
            m_end = 2;
    }
    static const QStringList names{"not sent", "open", "closed", "reset"};
    // m_end + 1 maps the states -1..2 onto indexes 0..3.
    return names[m_end + 1];
}

} // namespace testSupport
