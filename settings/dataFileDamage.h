#pragma once
// Damage found in the program's data files (yourdata.dat, employee.dat, groups.dat,
// position.dat) is told to the user once for each state of a file: a reader that finds the file
// as it was told of tells nothing again; a file changed since (another size, time or file) is
// told of anew. Telling never changes a file.
#include "platform/legacyText.h"

#include <QString>
#include <functional>
#include <optional>

namespace dataFileDamage
{

// Who hears the notices (nothing is told while none is set); forgets what was told.
void setReport(std::function<void(const QString &notice)> report);
// Tells the notice about the file at path, whose state when it was read is stamp, unless this
// state of the file was told of already. A file without a stamp (it went meanwhile) is told of
// every time it is read.
void tell(const QString &path, const std::optional<legacy::FileStamp> &stamp, const QString &notice);
// Reads yourdata.dat, employee.dat, groups.dat and position.dat of the program directory as
// their readers do, so that damage in any of them is told now (start-up calls it), and tells
// of an own name or address in yourdata.dat that holds the separator "`~`" (every message sent
// under it is refused). Writes nothing.
void checkDataFiles(const QString &mainDir);

} // namespace dataFileDamage
