#pragma once
// A sender that waits for the end of its connection to know whether its message was taken: it
// sends to the loopback port, ends its sending side and then sees the listener close the
// connection ("closed": taken) or reset it ("reset": not taken); "open" until then, "not sent"
// when the connection or the send failed. The first end seen is kept.
#include <QByteArray>
#include <QString>

namespace testSupport
{

class WaitingSender
{
public:
    WaitingSender(quint16 port, const QByteArray &bytes);
    ~WaitingSender();
    WaitingSender(const WaitingSender &) = delete;
    WaitingSender &operator=(const WaitingSender &) = delete;
    QString end() const;

private:
    int m_fd = -1;
    mutable int m_end = 0; // -1 not sent, 0 still open, 1 closed, 2 reset
};

} // namespace testSupport
