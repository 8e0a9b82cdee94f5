#pragma once
// The queue of messages to be sent later, fMessage.dat in the program directory: entries
// back to back, no header, Windows-1252, CR LF lines. One entry:
//    1 newMessageDateTag "`~`NewMessageDate`~`"
//    2 scheduleLine      date "," time ("9/4/2026,10:30:00 AM"; the date may have a two-digit year)
//    3 recipientLine     "," before each address (",10.0.0.5,10.0.0.7")
//    4-19                urgent, must acknowledge (" 1 " / " 0 "), subject, caller's name, company,
//                        account, telephone, extension, fax, the seven check flags (" 1 " / " 0 ")
//   20 .. n-1            the text, one line per line of text (at least one line)
//    n endMessageTag     "`~`EndMessage`~`"
// Entries are numbered from 0 in file order.
//
// Reading is block by block: an entry runs from a newMessageDateTag line to the next
// endMessageTag line. A block that is cut short (it reaches the end of the file or the next
// newMessageDateTag first, or it has too few lines) is damaged: it is no entry, it hides none
// of the entries after it, and it is kept byte for byte, as are stray lines between entries.
// The pure functions here build the new file content of every change; QueueStore writes it.
// queueMessage.h converts between an entry and the message it carries.
#include "store/message.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace queueFile
{

inline const QString newMessageDateTag = QStringLiteral("`~`NewMessageDate`~`");
inline const QString endMessageTag = QStringLiteral("`~`EndMessage`~`");
inline const QString queueFileName = QStringLiteral("fMessage.dat");
inline const QString tempFileName = QStringLiteral("temp.dat");
// The most fMessage.dat may hold, far above any real queue (a message travels in at most 1 MiB;
// a queue holds a few messages of a few KiB). A longer file is too large: it is not read and
// stays as it is, and no change makes the queue longer than this.
constexpr qint64 fileLimit = 4 * 1024 * 1024;

// Lines 4 to 19 of an entry: payload fields 3 to 18.
constexpr int fieldLineCount = Message::urgentToManualFaxCount;
// The shortest entry: tag, schedule, recipients, the field lines, one text line, end tag.
constexpr int minimumEntryLines = 3 + fieldLineCount + 1 + 1;

// One queued message: the lines between its two tags, exactly as stored.
struct queueEntry {
    QString scheduleLine;
    QString recipientLine;
    std::array<QString, fieldLineCount> fieldLines; // lines 4..19
    QStringList textLines;                          // lines 20..n-1

    // Line 6, the subject, as stored.
    QString subject() const { return fieldLines[2]; }
    // The schedule line before and after its first comma (the whole line and "" without one).
    QString scheduleDate() const;
    QString scheduleTime() const;
    // When the entry is due; std::nullopt when the schedule line has no comma or its parts
    // are no date and time.
    std::optional<QDateTime> scheduledAt() const;
    // The recipient line from its second character: the addresses joined by ",".
    QString recipients() const;
    // The addresses one by one, split at every "," of recipients() (an empty place stays).
    QStringList recipientAddresses() const;
    // The first address: from the second character up to the next ",".
    QString firstRecipient() const;
    // Every line from newMessageDateTag to endMessageTag.
    QStringList lines() const;
    // The lines from the recipient line to the last text line: what identifies an entry for
    // a reader whose list may be out of date (the schedule line is not part of it).
    QStringList entryLines() const;

    bool operator==(const queueEntry &) const = default;
};

// The recipient line of the addresses, in order: "," and the addresses joined by ",".
QString recipientLine(const QStringList &addresses);

// Why an entry cannot be written (a line holds a CR or equals one of the two tags, so that
// it would end or split the entry for every reader), or an empty text when it can; worded for
// the command the user gave: a message to be sent later, or one sent now (which waits in the
// queue until it is delivered).
enum class Command { SendLater, SendNow };
QString refusal(const queueEntry &entry, Command command = Command::SendLater);
// The entry's lines, each followed by CR LF, in Windows-1252.
QByteArray serialise(const queueEntry &entry);

// A run of whole lines of the file, exactly as stored (line ends included).
struct Segment {
    enum class Kind {
        Entry,   // a complete entry
        Damaged, // a block from a newMessageDateTag line that is no complete entry
        Stray,   // lines outside every entry
    };
    Kind kind = Kind::Stray;
    QByteArray bytes;
    int entryNumber = -1; // Entry: its number
    // Entry: where the text of the schedule line and of the recipient line lie within bytes
    // (without their line ends).
    qsizetype scheduleStart = 0, scheduleEnd = 0;
    qsizetype recipientStart = 0, recipientEnd = 0;
    // Damaged and Stray: the lines as read.
    QStringList lines;
};

struct QueueContent {
    QList<Segment> segments; // the whole file in order
    QList<queueEntry> entries;

    // The file again, byte for byte.
    QByteArray bytes() const;
    // Whether a segment holds damage that a user should hear of: a damaged block, or stray
    // lines that are not all blank.
    static bool isDamage(const Segment &s);
};

QueueContent parse(const QByteArray &bytes);

// Finds an entry again: the entry at remembered when its entryLines() still equal lines,
// else the first entry whose entryLines() equal them; std::nullopt when none does.
std::optional<int> findEntry(const QList<queueEntry> &entries, int remembered, const QStringList &lines);

// Which entry a writer means: by its number alone, or by its number and the lines it read
// then (found again by findEntry, so that a list that is out of date still meets its entry),
// or by its number and every line it read, the schedule line too (the entry exactly as it was:
// one whose send time was changed since is another entry).
struct EntryLocator {
    int entryNumber = -1;
    std::optional<QStringList> entryLines;
    std::optional<QString> scheduleLine;

    static EntryLocator at(int entryNumber) { return {entryNumber, std::nullopt, std::nullopt}; }
    static EntryLocator matching(int entryNumber, const QStringList &lines)
    {
        return {entryNumber, lines, std::nullopt};
    }
    static EntryLocator exactly(int entryNumber, const queueEntry &entry)
    {
        return {entryNumber, entry.entryLines(), entry.scheduleLine};
    }
    std::optional<int> find(const QList<queueEntry> &entries) const;
};

// What several writers meet when each in turn takes its entry out of the queue that the ones
// before it left: for each locator, the number (in entries) of the entry it finds as find()
// would, or -1 when it finds none. Built for many locators: the lines of each entry are
// gathered once, not again for every locator.
QList<int> findInTurn(const QList<queueEntry> &entries, const QList<EntryLocator> &which);

// The new content of the file after a change; everything else stays byte for byte.
// The entry at the end (a last line without its line end first gets CR LF).
QByteArray withAppended(const QByteArray &bytes, const queueEntry &entry);
// Entry n without its lines. (Where a line ended by a lone CR comes to stand before a line
// that starts with LF, the CR gets an LF, so that neither line changes.)
QByteArray withoutEntry(const QueueContent &content, int n);
// The entries numbered in numbers without their lines, in one pass: the same bytes as taking
// them out one after another.
QByteArray withoutEntries(const QueueContent &content, const QSet<int> &numbers);
// Entry n with another schedule line (the line end it had stays).
QByteArray withScheduleLine(const QueueContent &content, int n, const QString &scheduleLine);
// Entry n with another recipient line (the line end it had stays).
QByteArray withRecipientLine(const QueueContent &content, int n, const QString &recipientLine);

// A recipient line without one address: its first place in the line (after the leading
// character) goes with the "," that joined it to the others. The line as it is when it holds no
// such address.
QString recipientLineWithout(const QString &recipientLine, const QString &address);

} // namespace queueFile
