#pragma once
// How the baseline server writes a received message: one file per message in folder, named by
// its number; durable writes it under a temporary name, flushes it to disk and renames it into
// place. Shared by the baseline server and the benchmark's case without the network.
#include <QByteArray>
#include <QDir>

namespace bench
{

bool writeBaselineMessage(const QDir &folder, quint64 number, const QByteArray &bytes, bool durable);

} // namespace bench
