#pragma once
// Moves the calling test process into a network namespace of its own (only loopback, no route
// anywhere else) and gives its loopback interface extra addresses, so a test can use addresses
// such as 10.0.0.1 for listeners and senders without any traffic leaving the process's own
// namespace. Needs root. Call it first thing in initTestCase(), before any socket exists.
#include <QString>
#include <QStringList>

namespace testSupport
{
// Returns false (with the reason in *error) when the namespace could not be set up.
bool enterPrivateNetwork(const QStringList &addresses, QString *error = nullptr);
} // namespace testSupport
