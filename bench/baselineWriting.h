#pragma once
// How the baseline server writes a received message: one file per message in folder, named by
// its number. Durable writes it under a temporary name, flushes it to disk and renames it into
// place; DurableWithFolder also syncs the folder after the rename, so that the name is on the
// disk too (as durable as the program's stored messages). Shared by the baseline server and the
// benchmark's case without the network.
#include <QByteArray>
#include <QDir>
#include <QList>

namespace bench
{

enum class Durability { Plain, Durable, DurableWithFolder };

bool writeBaselineMessage(const QDir &folder, quint64 number, const QByteArray &bytes, Durability durability);

// The messages of one group, numbered from firstNumber, as durable as DurableWithFolder and the
// way the program stores a group: each written under a temporary name, the data of all started
// on its way to the disk, then synced as the program syncs a group's (messageFile::syncDataOf: in
// turn while quick, the rest from threads once one is slow), renamed into place, then the folder
// synced once. False when any of them failed.
bool writeBaselineGroup(const QDir &folder, quint64 firstNumber, const QList<QByteArray> &messages);

} // namespace bench
