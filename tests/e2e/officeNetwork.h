#pragma once
// The office's network for end-to-end tests: one network namespace per computer, each with one
// address on a private test link (a bridge in a namespace of its own), made by the constructor
// and removed by the destructor, also when a test fails (and when the process ends without it, see
// leftovers.h). Computer i (from 0) has the address 10.231.0.hosts[i]. Each computer reaches the
// others' addresses over the link, while every other address of 10.231.0.0/24 is unreachable at
// once, so a search of the whole range takes no waiting.
// Names are unique per test process. Needs root and the "ip" tool.
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace e2e
{

class OfficeNetwork
{
public:
    explicit OfficeNetwork(const QList<int> &hosts);
    ~OfficeNetwork();
    OfficeNetwork(const OfficeNetwork &) = delete;
    OfficeNetwork &operator=(const OfficeNetwork &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    // The namespace and the address of computer i.
    QString ns(int i) const { return m_namespaces.value(i); }
    QHostAddress address(int i) const;

private:
    bool run(const QStringList &args);
    void remove();

    QString m_hub;
    QStringList m_namespaces;
    QList<int> m_hosts;
    bool m_ok = false;
    QString m_error;
};

} // namespace e2e
