#pragma once
// The message behind a line of the message manager's list, as Find and Print read it: the
// stored file of a folder's row, or the queued message of an "Unsent Messages" row, found again
// by its lines (the list may be older than the queue). Widget-free.
#include "folders/messageList.h"
#include "store/message.h"
#include "store/queueFile.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace listedMessage
{

// The stored file of a row of a message folder (any folder entry but "Unsent Messages").
QString storedPath(const QString &mainDir, const QString &folderEntry, const messageList::Row &row);
// The queue entry that an "Unsent Messages" row shows: the entry at the row's number when its
// lines are still the row's, else the first entry with the row's lines; std::nullopt when the
// message has left the queue.
std::optional<int> queueEntryOf(const QList<queueFile::queueEntry> &entries, const messageList::Row &row);

// ---- Finding ----

// Whether one of the lines contains text, letter case ignored. An empty line never does; an
// empty text is in every other line.
bool anyLineHolds(const QStringList &lines, const QString &text);
// Whether a stored file holds text on one of its lines (every line, from the names to the last
// text line); false when the file cannot be read.
bool fileHolds(const QString &path, const QString &text);
// Whether a queued message holds text on one of its lines from its schedule line to its last
// text line (the two tags are not searched).
bool entryHolds(const queueFile::queueEntry &entry, const QString &text);

// ---- Printing ----

// What a printed sheet shows of a message, before the window decides From and To: the message
// (the print form takes its subject, caller's details, flags and text), the names it names
// (fromName) and its date and time.
struct PrintedMessage {
    Message message; // its text with one LF after each text line
    QString dateTime;

    bool operator==(const PrintedMessage &) const = default;
};
// A stored message, as messageFile::readMessageFile reads it: its names (line 1), date " "
// time (lines 3 and 4), the fields and flags of lines 5 to 20 and its text from line 21.
PrintedMessage printedFromFile(const Message &stored);
// A queued message: the given names, its schedule line as stored, the fields and flags of its
// lines 4 to 19 (a flag set when it is "1" without the blanks around it) and its text lines.
PrintedMessage printedFromEntry(const queueFile::queueEntry &entry, const QString &names);

} // namespace listedMessage
