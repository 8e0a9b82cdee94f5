#pragma once
// Helpers shared by the tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testSupport {

// Reads a whole file (empty when missing).
QByteArray readAll(const QString &path);
// Writes a whole file, creating folders on the way. Returns false on failure.
bool writeAll(const QString &path, const QByteArray &bytes);
// Lines joined with CR LF after each, as Windows-1252 bytes.
QByteArray crlfLines(const QStringList &lines);
// The unread messages stored in a program directory (names of OldMessages/*.unr).
QStringList unreadStored(const QString &mainDir);

} // namespace testSupport
