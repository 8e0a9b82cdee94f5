#pragma once
// The address book: employee.dat, one entry per line ("name,address,digits"; the digits are
// the numbers less one of the groups the entry belongs to, ascending, or "X" for none),
// always sorted without regard to letter case; and groups.dat, the ten group names.
//
// Every line is one record by itself: a damaged line (too few commas, odd digits) is read as
// well as it goes and never disturbs the lines around it.
#include "platform/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

inline constexpr int maxEmployees = 101; // entries an addition may fill the book up to
inline constexpr int groupCount = 10;

struct employeeRecord {
    QString employeeName;
    QString employeeAddress;
    std::array<bool, groupCount> groups{}; // groups[k - 1]: member of group k

    // "X" for no group, else one digit (group number less one) per group, ascending.
    QString groupDigits() const;
    // The employee.dat line (name and address cleaned as employeeLine does).
    QString line() const;
    bool operator==(const employeeRecord &other) const = default;
};

QString employeePath(const QString &mainDir);
QString groupsPath(const QString &mainDir);

// --- Fields and lines ---------------------------------------------------------------
// A name or address for employee.dat: commas, CR and LF become a blank, so that the line
// keeps its three fields.
QString cleanEmployeeField(const QString &text);
// A group name for groups.dat: the same cleaning (a comma would cut the name when read).
QString cleanGroupName(const QString &text);
std::array<bool, groupCount> groupsFromDigits(const QString &digits);
QString digitsFromGroups(const std::array<bool, groupCount> &groups);
// name + "," + address + "," + digits, name and address cleaned.
QString employeeLine(const QString &name, const QString &address, const QString &digits);
// A record from one line, item by item: split at commas, blanks around each item and a
// pair of double quotes enclosing it dropped; item 3 is "X" or digits (other characters in
// it are ignored); missing items are empty; items after the third are ignored.
employeeRecord parseEmployeeRecord(const QString &line);
// A whole line split at its first two commas, nothing trimmed (the whole-line readers).
struct EmployeeLineFields {
    QString name;    // before the first comma (the whole line when there is none)
    QString address; // between the first and the second comma
    QString rest;    // after the second comma
};
EmployeeLineFields splitEmployeeLine(const QString &line);

// One part of a dotted address as the address boxes hold it: one to three digits, 255 at
// most (leading zeros as typed).
bool isAddressOctet(const QString &text);

// --- Order ---------------------------------------------------------------------------
// The book's order: whole lines compared without regard to letter case in the collation
// of the user's locale; lines equal that way are ordered by their exact text.
bool employeeLineLess(const QString &a, const QString &b);
void sortEmployeeLines(QStringList &lines);
// Inserts a line at its sorted place (as a sorted list keeps it).
void insertEmployeeLine(QStringList &lines, const QString &line);

// --- employee.dat ------------------------------------------------------------------------
// Every line of the file, whole (empty lines included); a missing file is an empty book.
// Fails only when the file exists but could not be read: a caller must not then write the
// book over it. Lines that hold no entry are named to the user (dataFileDamage), once for
// each state of the file.
Result<QStringList> readEmployeeLines(const QString &mainDir);
// Whether a line that is not blank holds an entry: a name, an address and its groups ("X" or
// digits), no control character.
bool isEmployeeEntry(const QString &line);
// The lines (numbered from 1) that are not blank and hold no entry.
QList<int> damagedEmployeeLines(const QStringList &lines);
QString employeeDamagedNotice(const QList<int> &lines);
// Every record of the file, one per line, in file order; lines that are empty or hold only
// blanks are skipped. A missing file is an empty book. Nothing is cut at maxEmployees, so
// a rewrite never loses an entry.
Result<QList<employeeRecord>> readEmployees(const QString &mainDir);
// Rewrites the file whole and sorted, atomically. When it cannot be written the old file is
// left as it was.
Result<void> writeEmployeeLines(const QString &mainDir, QStringList lines);

// --- Additions -------------------------------------------------------------------------
enum class AddResult { Added, BookFull };
// The notice for an addition the full book refused.
QString addressBookFullNotice();
// The notices for an employee.dat that could not be read or written (nothing was saved).
QString employeeReadFailedNotice();
QString employeeWriteFailedNotice();
QString groupsWriteFailedNotice();
// Appends the record unless the book already holds maxEmployees entries.
AddResult addEmployee(QList<employeeRecord> &book, const employeeRecord &record);
// Inserts the line at its sorted place unless the lines already hold maxEmployees entries
// (lines that are empty or hold only blanks are no entries).
AddResult addEmployeeLine(QStringList &lines, const QString &line);

// --- The sender of a message shown --------------------------------------------------------
enum class SenderChange { None, Added, Renamed, BookFull };
// Keeps the lines of employee.dat in step with a message's sender; the lines come back sorted
// (as the book is written), each whole. When no line's address
// field equals the address, the line name,address,X goes in at its sorted place (BookFull
// instead when the lines already hold maxEmployees entries; empty lines are kept and count
// for nothing). Otherwise, with renameEntries,
// every line of that address that does not contain the name anywhere (letter case counting)
// gets the name in place of the text before its first comma, address and group digits kept,
// and moves to its sorted place. Name and address are cleaned as employeeLine does first.
SenderChange keepSenderInBook(QStringList &lines, const QString &name, const QString &address,
                              bool renameEntries);

// --- Lookups -----------------------------------------------------------------------------
// The name of the first entry whose address equals address exactly; empty when none.
QString employeeNameFor(const QList<employeeRecord> &book, const QString &address);

// --- groups.dat --------------------------------------------------------------------------
using GroupNames = std::array<QString, groupCount>;
// The ten group names, each line taken as one item (text up to a comma, blanks and enclosing
// quotes dropped). A missing file, or one that cannot be read, gives ten empty names;
// *exists tells whether it was there. A damaged file (groupsDamage) is named to the user
// (dataFileDamage), once for each state of the file.
GroupNames readGroups(const QString &mainDir, bool *exists = nullptr);
// What is wrong with the lines of groups.dat: more lines with text than there are groups, or a
// control character in a name; empty when nothing is.
QString groupsDamage(const QStringList &lines);
Result<void> writeGroups(const QString &mainDir, const GroupNames &names);

// --- The save step of the settings window ----------------------------------------------
// Writes employee.dat (the records' lines, sorted) and then groups.dat (the ten names),
// each atomically. No checks of names, addresses, duplicates or count. When employee.dat
// cannot be written, groups.dat is not touched. A failure's text is the notice that says
// which file was not saved.
Result<void> writeAddressBook(const QString &mainDir, const QList<employeeRecord> &book,
                              const GroupNames &names);
