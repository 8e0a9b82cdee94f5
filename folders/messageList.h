#pragma once
// The rows of the message manager's list: one row per stored message of a folder (its
// "*.mes" files) or per entry of the queue of messages to be sent later, with the rules that
// make a row's texts and put the rows in order. Widget-free: the window measures texts and
// hands the widths in.
//
// A row shows four columns, separated by TAB in the list line: subject, names, addresses,
// then date " " time. In a folder the date, time and addresses come from the file name
// (month_day_year-hour_minutes_seconds_AM-addresses.mes) and the subject from line 7 of the
// file (line 21, or line 23 of a group message, when line 7 is empty); in the queue from the
// entry's schedule, recipient and subject lines. Names come from the address book.
//
// Listing only reads: no file is ever written, moved or created.
#include "platform/result.h"
#include "store/queueFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace messageList
{

// Folder entries of the selector that are no user folder.
inline const QString receivedEntry = QStringLiteral("Received");
inline const QString sentEntry = QStringLiteral("Sent");
inline const QString unsentEntry = QStringLiteral("Unsent Messages");
inline const QString trashEntry = QStringLiteral("Trash");

inline const QString noSubject = QStringLiteral("(no subject)");
inline const QString groupMessagePrefix = QStringLiteral("GROUP MESSAGE:");

// The directory a folder entry lists: "Received" is OldMessages itself, "Sent" and "Trash"
// their folders, any other text t OldMessages/t. Only "Unsent Messages" has none (callers
// list the queue for it before they ask).
QString folderPath(const QString &mainDir, const QString &entry);

// What the view of "Unsent Messages" shows when the queue cannot be read: that its messages
// cannot be listed, and why.
QString unsentUnlisted(const QString &why);

// ---- Rows ----

struct Row {
    QString subject;   // column 0, display form
    QString names;     // column 1
    QString addresses; // column 2
    QString date;      // column 3: as the file name gives it ("9/4/98"), or the queue's in short-date form
    QString time;      // column 4: "10:30:15 AM"
    // Column 5: the file name within its folder, or the queue entry's number in file order.
    QString key;
    // The date and time as one value of the wall clock (UTC, no zone); empty when they cannot
    // be read.
    std::optional<QDateTime> when;
    // Queue rows: the entry's lines from its recipient line to the line before its end tag.
    QStringList entryLines;

    bool operator==(const Row &) const = default;
};

// The list line: subject TAB names TAB addresses TAB date " " time.
QString listLine(const Row &r);

// ---- File names ----

struct FileNameFields {
    QString date;      // month "/" day "/" year, digits as in the name
    QString time;      // hour ":" minutes ":" seconds " " AM or PM
    QString addresses; // the address part with every "_" as ", "
    bool operator==(const FileNameFields &) const = default;
};
// Reads a stored message's name month_day_year-hour_minutes_seconds_AM-addresses.mes (any
// four-character extension). std::nullopt for a name of another form.
std::optional<FileNameFields> parseFileName(const QString &fileName);
// The date and time texts read as one value of the wall clock, in UTC (two-digit years are
// 1930-2029).
std::optional<QDateTime> dateTimeOf(const QString &date, const QString &time);

// ---- Subject ----

// The subject of a message: its subject line; when that is empty the first text line, or,
// when that line starts with "GROUP MESSAGE:" (letter case counts), the last one there is
// of the second and third text lines; "(no subject)" when the result is empty.
// textLines: the first (up to three) text lines there are.
QString subjectOf(const QString &subjectLine, const QStringList &textLines);
// Lines a folder listing reads of a file at most: the subject on line 7, the text from 21.
inline constexpr int listedLineCount = 23;
// The subject of a stored message from its first lines (fewer when the file is shorter).
QString subjectOfFile(const QStringList &firstLines);
// The first count lines of a file, reading no further than needed (line ends as every data
// file reader takes them). Fails when the file cannot be opened or read, is no regular file, or
// runs past the longest message file without them.
Result<QStringList> readFirstLines(const QString &path, int count);

// ---- Names ----

// The window's copy of the address book, in file order (at most 101 entries).
struct AddressBook {
    QStringList names;
    QStringList addresses;
};
inline constexpr int addressBookSlots = 101;
// The first 101 entries of employee.dat (a missing file is an empty book).
AddressBook readAddressBook(const QString &mainDir);
// The names of addressesText: for a text without a comma, the name of the first entry whose
// address equals it; otherwise each comma-separated address, blanks removed, looked up in
// turn and the names found joined by ", ". Addresses without an entry add nothing.
QString namesFor(const QString &addressesText, const AddressBook &book);

// ---- Truncation ----

// How many characters a cut text keeps: the list's inner width in pixels times 0.035,
// rounded to the nearest whole number, halves to the even one (640 gives 22).
int truncationLength(int innerWidth);
// A text whose width is greater than its column header's width less 5 pixels becomes its
// first k characters and "...".
QString truncated(const QString &text, int textWidth, int headerWidth, int k);
struct HeaderWidths {
    int subject = 0;
    int names = 0;
    int addresses = 0;
};
// Cuts the subject, names and addresses of each row, in this order, by the rule above.
void truncateRows(std::vector<Row> &rows, const std::function<int(const QString &)> &textWidth,
                  const HeaderWidths &headers, int innerWidth);

// ---- Order ----

enum class SortKey { Subject, Name, Address, Date };
enum class SortDirection { Ascending, Descending };
// The display order as indexes into rows. Text keys: ascending compares the key texts without
// regard to letter case, equal ones by their row numbers written as text (row 10 before row
// 2); descending is exactly the reverse. Date: ascending puts the newest first and of equal
// date-times the later row above; descending is exactly the reverse. A row whose date and time
// cannot be read counts as later than every dated row.
std::vector<int> displayOrder(const std::vector<Row> &rows, SortKey key, SortDirection direction);

// ---- Listings ----

// One row per ordinary "*.mes" file of the folder (hidden files, links and folders are not
// listed) in the order the file system gives them: subject from the file, date, time and
// addresses from the name, names from the book, nothing cut. A missing folder gives no rows;
// a file that cannot be read or ends early gets "(no subject)"; a name of another form gets
// empty date, time and addresses.
std::vector<Row> readFolderRows(const QString &folder, const AddressBook &book);

// One row per entry of the queue in file order, key = the entry's number: subject (subject
// line, then the entry's own text lines), addresses = the recipient line less its first
// character, names from the book, the scheduled date and time in short-date and long-time form
// (empty when they cannot be read), entryLines as the entry's, nothing cut.
std::vector<Row> queueRows(const QList<queueFile::queueEntry> &entries, const AddressBook &book);

} // namespace messageList
