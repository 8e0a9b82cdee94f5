#pragma once
// Network namespaces for tests that need "another computer": two namespaces of this test
// process's own, joined by a veth pair, each with one private address that exists only there.
// Names are unique per test process; both namespaces are removed again by the destructor (also
// when a test fails), and when the process ends without it (see leftovers.h). Needs root and the
// "ip" tool.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <functional>

namespace testSupport
{

class NetnsPair
{
public:
    // Each side's address with its prefix length on its end of the veth pair.
    explicit NetnsPair(const QString &hereCidr = QStringLiteral("10.203.1.1/24"),
                       const QString &thereCidr = QStringLiteral("10.203.1.2/24"));
    ~NetnsPair();
    NetnsPair(const NetnsPair &) = delete;
    NetnsPair &operator=(const NetnsPair &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    // "here": where the program under test runs; "there": the other computer.
    QString here() const { return m_here; }
    QString there() const { return m_there; }
    QHostAddress hereAddress() const { return m_hereAddress; }
    QHostAddress thereAddress() const { return m_thereAddress; }
    // The two ends of the veth pair, for further set-up (routes) with run().
    QString hereLink() const { return m_hereLink; }
    QString thereLink() const { return m_thereLink; }
    // Runs "ip" with the arguments; false (and error()) when it fails.
    bool run(const QStringList &args);

private:
    void remove();

    QString m_here, m_there, m_hereLink, m_thereLink;
    QHostAddress m_hereAddress, m_thereAddress;
    bool m_ok = false;
    QString m_error;
};

// Runs "ip" with the arguments; false, with the reason in *error, when it fails.
bool runIp(const QStringList &args, QString *error = nullptr);
// Deletes those of the named namespaces that exist.
void deleteNamespaces(const QStringList &names);

// Runs fn with the calling thread inside the named namespace (the process's own namespace when
// ns is empty); sockets made inside fn stay in that namespace. False when it cannot enter.
bool runInNamespace(const QString &ns, const std::function<void()> &fn);

// One request over a plain blocking TCP connection, made inside namespace ns: connects to
// to:port (from a bound local address when from is not null), sends bytes, then either closes
// its sending side (halfClose) or keeps it open, and returns everything that comes back until
// the other side closes or timeoutMs pass. "connected" tells whether the connection was made.
struct Exchange {
    bool connected = false;
    bool closedByPeer = false;
    bool reset = false; // the other side reset the connection instead of closing it (also while sending)
    QByteArray answer;
};
Exchange tcpExchange(const QString &ns, const QHostAddress &to, quint16 port, const QByteArray &bytes,
                     bool halfClose, int timeoutMs = 20000, const QHostAddress &from = QHostAddress());
// Whether something listens on to:port inside namespace ns.
bool isListening(const QString &ns, const QHostAddress &to, quint16 port);
// Whether a socket inside namespace ns holds the port so that no other could listen on it now (one
// listens on it, or has it bound for itself alone).
bool portTaken(const QString &ns, quint16 port);

} // namespace testSupport
