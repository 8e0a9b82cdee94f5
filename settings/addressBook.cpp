/*
 * Reads and writes the address book employee.dat and the group names file groups.dat in the main
 * directory. Each entry is a line "name,address,groups", where groups lists group indices as
 * digits or is "X" for none. Reading reports damaged lines through dataFileDamage::tell, parses
 * what it can and leaves the file unchanged. Writing sorts the lines by the user's locale,
 * case-insensitively with a case-sensitive tie-break, and goes through legacy::writeLinesAtomic.
 * The add helpers cap the book at maxEmployees, and keepSenderInBook keeps the sender of a shown
 * message in the book by address.
 */
#include "settings/addressBook.h"

#include "platform/legacyText.h"
#include "settings/dataFileDamage.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <memory>

namespace
{

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A line that holds an entry: anything but an empty line or one of blanks only.
bool isEmployeeLine(const QString &line)
{
    // std::all_of is true for an empty range, so an empty line is not an entry.
    return !std::all_of(line.begin(), line.end(), isBlank);
}

// One comma-separated item as the item readers take it: blanks around it and a pair of
// double quotes enclosing it dropped.
QString item(QStringView text)
{
    // Blanks are spaces and tabs: `  "Bob" ` becomes `Bob`. Only one pair of enclosing quotes is
    // dropped, and a lone quote stays.
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.sliced(1, text.size() - 2);
    return text.toString();
}

// A character no name, address or group name holds: a control character other than TAB.
bool isControl(QChar c)
{
    // 0x7f is DEL.
    return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f;
}

bool hasControl(const QString &line)
{
    return std::any_of(line.begin(), line.end(), isControl);
}

// The collator of the user's locale, made again when the locale changes.
const QCollator &bookCollator()
{
    static std::unique_ptr<QCollator> collator;
    static QString localeName;
    const QLocale locale;
    // The collator is rebuilt only when the locale's BCP 47 name differs from the last one used.
    if (!collator || localeName != locale.bcp47Name()) {
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        localeName = locale.bcp47Name();
    }
    return *collator;
}

bool lessWith(const QCollator &collator, const QString &a, const QString &b)
{
    const int order = collator.compare(a, b);
    if (order != 0)
        return order < 0;
    // Lines that are equal without case are ordered case-sensitively, so "Bob" comes before "bob"
    // and the order stays fixed.
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// Every line of a file; a missing file has none. Fails when the file exists but cannot be
// read. present, when given, tells whether the file exists.
Result<QStringList> readWholeFile(const QString &path, bool *present = nullptr)
{
    // present is set before the read, so it reports the file's existence even when the read fails.
    const bool found = QFileInfo::exists(path);
    if (present)
        *present = found;
    if (!found)
        return QStringList();
    return legacy::readLines(path);
}

} // namespace

QString employeePath(const QString &mainDir)
{
    return QDir(mainDir).filePath(QStringLiteral("employee.dat"));
}
QString groupsPath(const QString &mainDir)
{
    return QDir(mainDir).filePath(QStringLiteral("groups.dat"));
}

// ---------------------------------------------------------------------------------------
// Fields and lines

QString cleanEmployeeField(const QString &text)
{
    // Commas, CR and LF become spaces so a field can neither add an item nor split the line:
    // "Smith, J" becomes "Smith  J".
    QString out = text;
    for (QChar &c : out) {
        if (c == u',' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

QString cleanGroupName(const QString &text)
{
    return cleanEmployeeField(text);
}

// Each digit sets its index and other characters are skipped: "027" sets groups 0, 2 and 7.
std::array<bool, groupCount> groupsFromDigits(const QString &digits)
{
    std::array<bool, groupCount> groups{};
    for (QChar c : digits) {
        if (c >= u'0' && c <= u'9')
            groups[c.unicode() - u'0'] = true;
    }
    return groups;
}

QString digitsFromGroups(const std::array<bool, groupCount> &groups)
{
    QString digits;
    for (int k = 0; k < groupCount; ++k) {
        if (groups[k])
            digits += QChar(u'0' + k);
    }
    // Groups 1 and 4 give "14"; no group gives "X".
    return digits.isEmpty() ? QStringLiteral("X") : digits;
}

QString employeeLine(const QString &name, const QString &address, const QString &digits)
{
    return cleanEmployeeField(name) + u',' + cleanEmployeeField(address) + u',' + digits;
}

QString employeeRecord::groupDigits() const
{
    return digitsFromGroups(groups);
}

QString employeeRecord::line() const
{
    return employeeLine(employeeName, employeeAddress, groupDigits());
}

employeeRecord parseEmployeeRecord(const QString &line)
{
    employeeRecord record;
    const QStringView whole(line);
    const qsizetype first = whole.indexOf(u',');
    record.employeeName = item(first < 0 ? whole : whole.first(first));
    if (first < 0)
        return record;
    const QStringView afterName = whole.sliced(first + 1);
    const qsizetype second = afterName.indexOf(u',');
    record.employeeAddress = item(second < 0 ? afterName : afterName.first(second));
    if (second < 0)
        return record;
    QStringView digits = afterName.sliced(second + 1);
    const qsizetype third = digits.indexOf(u',');
    if (third >= 0)
        digits = digits.first(third);
    const QString groupItem = item(digits);
    if (groupItem != QStringLiteral("X"))
        record.groups = groupsFromDigits(groupItem);
    return record;
}

bool isAddressOctet(const QString &text)
{
    // Takes 1 to 3 digits with a value of at most 255: "007" passes and "256" fails. At most three
    // digits keeps value from growing large.
    if (text.isEmpty() || text.size() > 3)
        return false;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 255;
}

// Unlike parseEmployeeRecord, the items stay untrimmed, and rest keeps everything after the second
// comma.
EmployeeLineFields splitEmployeeLine(const QString &line)
{
    EmployeeLineFields fields;
    const qsizetype first = line.indexOf(u',');
    if (first < 0) {
        fields.name = line;
        return fields;
    }
    fields.name = line.left(first);
    const qsizetype second = line.indexOf(u',', first + 1);
    if (second < 0) {
        fields.address = line.mid(first + 1);
        return fields;
    }
    fields.address = line.mid(first + 1, second - first - 1);
    fields.rest = line.mid(second + 1);
    return fields;
}

// ---------------------------------------------------------------------------------------
// Order

bool employeeLineLess(const QString &a, const QString &b)
{
    return lessWith(bookCollator(), a, b);
}

void sortEmployeeLines(QStringList &lines)
{
    const QCollator &collator = bookCollator();
    const auto less = [&](const QString &a, const QString &b) { return lessWith(collator, a, b); };
    // A book is mostly in order already: one pass tells so.
    if (!std::is_sorted(lines.begin(), lines.end(), less))
        std::stable_sort(lines.begin(), lines.end(), less);
}

void insertEmployeeLine(QStringList &lines, const QString &line)
{
    const QCollator &collator = bookCollator();
    // upper_bound needs lines already sorted by the same order. It places the new line after any
    // lines equal to it.
    const auto at =
        std::upper_bound(lines.begin(), lines.end(), line,
                         [&](const QString &a, const QString &b) { return lessWith(collator, a, b); });
    lines.insert(at, line);
}

// ---------------------------------------------------------------------------------------
// employee.dat

Result<QStringList> readEmployeeLines(const QString &mainDir)
{
    const QString path = employeePath(mainDir);
    const std::optional<legacy::FileStamp> stamp = legacy::fileStamp(path);
    Result<QStringList> lines = readWholeFile(path);
    // Damage is only reported; the lines are returned unchanged.
    if (lines) {
        if (const QList<int> damaged = damagedEmployeeLines(*lines); !damaged.isEmpty())
            dataFileDamage::tell(path, stamp, employeeDamagedNotice(damaged));
    }
    return lines;
}

bool isEmployeeEntry(const QString &line)
{
    if (hasControl(line))
        return false;
    const qsizetype first = line.indexOf(u',');
    const qsizetype second = first < 0 ? -1 : line.indexOf(u',', first + 1);
    if (second < 0)
        return false;
    const qsizetype third = line.indexOf(u',', second + 1);
    const QString groups =
        item(QStringView(line).sliced(second + 1, (third < 0 ? line.size() : third) - second - 1));
    return groups == QStringLiteral("X") ||
           std::all_of(groups.begin(), groups.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QList<int> damagedEmployeeLines(const QStringList &lines)
{
    QList<int> damaged;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isEmployeeLine(lines[i]) && !isEmployeeEntry(lines[i]))
            damaged.append(int(i + 1));
    }
    return damaged;
}

QString employeeDamagedNotice(const QList<int> &lines)
{
    const QString which = lines.size() == 1
                              ? QStringLiteral("line %1 holds").arg(lines.first())
                              : QStringLiteral("%1 of its lines, the first of them line %2, hold")
                                    .arg(lines.size())
                                    .arg(lines.first());
    return QStringLiteral("The address book employee.dat is damaged: %1 no entry (a name, an address and its "
                          "groups). They are read as well as they go; the file stays as it is until the "
                          "address book is saved.")
        .arg(which);
}

Result<QList<employeeRecord>> readEmployees(const QString &mainDir)
{
    const Result<QStringList> lines = readEmployeeLines(mainDir);
    if (!lines)
        return Failure(lines.error());
    QList<employeeRecord> book;
    for (const QString &line : *lines) {
        // Blank lines are skipped, while damaged lines are still parsed as far as they go.
        if (!isEmployeeLine(line))
            continue;
        book.append(parseEmployeeRecord(line));
    }
    return book;
}

Result<void> writeEmployeeLines(const QString &mainDir, QStringList lines)
{
    // lines is a copy, so sorting leaves the caller's list as it was.
    sortEmployeeLines(lines);
    return legacy::writeLinesAtomic(employeePath(mainDir), lines);
}

// ---------------------------------------------------------------------------------------
// Additions

QString addressBookFullNotice()
{
    return QStringLiteral("The address book is full: it holds at most %1 entries.").arg(maxEmployees);
}

QString employeeReadFailedNotice()
{
    return QStringLiteral("Unable to read employee.dat! The address book was not saved.");
}

QString employeeWriteFailedNotice()
{
    return QStringLiteral("Unable to write employee.dat! The address book was not saved.");
}

QString groupsWriteFailedNotice()
{
    return QStringLiteral("Unable to write groups.dat! The group names were not saved.");
}

AddResult addEmployee(QList<employeeRecord> &book, const employeeRecord &record)
{
    if (book.size() >= maxEmployees)
        return AddResult::BookFull;
    book.append(record);
    return AddResult::Added;
}

AddResult addEmployeeLine(QStringList &lines, const QString &line)
{
    // Only lines with text count against maxEmployees.
    if (std::count_if(lines.cbegin(), lines.cend(), isEmployeeLine) >= maxEmployees)
        return AddResult::BookFull;
    insertEmployeeLine(lines, line);
    return AddResult::Added;
}

// ---------------------------------------------------------------------------------------
// The sender of a message shown

SenderChange keepSenderInBook(QStringList &lines, const QString &name, const QString &address,
                              bool renameEntries)
{
    const QString cleanName = cleanEmployeeField(name);
    const QString cleanAddress = cleanEmployeeField(address);
    // Sorting first lets insertEmployeeLine keep the list in order.
    sortEmployeeLines(lines);
    QList<qsizetype> ofAddress;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Addresses are compared as stored between the commas, untrimmed.
        if (splitEmployeeLine(lines[i]).address == cleanAddress)
            ofAddress.append(i);
    }
    if (ofAddress.isEmpty()) {
        return addEmployeeLine(lines, employeeLine(cleanName, cleanAddress, QStringLiteral("X"))) ==
                       AddResult::Added
                   ? SenderChange::Added
                   : SenderChange::BookFull;
    }
    if (!renameEntries)
        return SenderChange::None;
    QStringList renamed;
    // Walks the matches from the back, so removeAt never shifts an index still to be visited. The
    // renamed lines are inserted back in order afterwards.
    for (auto it = ofAddress.crbegin(); it != ofAddress.crend(); ++it) {
        const QString &line = lines[*it];
        // A line that contains the name anywhere in its text is left as it is.
        if (line.contains(cleanName))
            continue;
        // The new name takes the place of everything before the first comma.
        renamed.append(cleanName + line.mid(line.indexOf(u',')));
        lines.removeAt(*it);
    }
    for (const QString &line : renamed)
        insertEmployeeLine(lines, line);
    return renamed.isEmpty() ? SenderChange::None : SenderChange::Renamed;
}

// ---------------------------------------------------------------------------------------
// Lookups

QString employeeNameFor(const QList<employeeRecord> &book, const QString &address)
{
    // Returns the name of the first entry with this exact address, or an empty string when none
    // has it.
    for (const employeeRecord &record : book) {
        if (record.employeeAddress == address)
            return record.employeeName;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------
// groups.dat

QString groupsDamage(const QStringList &lines)
{
    qsizetype lastWithText = lines.size();
    // Blank lines at the end are not counted, so a trailing empty line is not damage.
    while (lastWithText > 0 && !isEmployeeLine(lines[lastWithText - 1]))
        --lastWithText;
    if (lastWithText > groupCount)
        return QStringLiteral("it holds %1 lines where there are %2 group names")
            .arg(lastWithText)
            .arg(groupCount);
    for (qsizetype i = 0; i < lastWithText; ++i) {
        if (hasControl(lines[i]))
            return QStringLiteral("line %1 holds characters that no group name has").arg(i + 1);
    }
    return QString();
}

GroupNames readGroups(const QString &mainDir, bool *exists)
{
    GroupNames names;
    // A file that cannot be read gives empty names, as a missing one does.
    bool present = false;
    const QString path = groupsPath(mainDir);
    const std::optional<legacy::FileStamp> stamp = legacy::fileStamp(path);
    const Result<QStringList> read = readWholeFile(path, &present);
    if (read) {
        if (const QString damage = groupsDamage(*read); !damage.isEmpty())
            dataFileDamage::tell(
                path, stamp,
                QStringLiteral("The group names file groups.dat is damaged: %1. Its first %2 "
                               "lines are read as the group names; the file stays as it is "
                               "until the groups are saved.")
                    .arg(damage)
                    .arg(groupCount));
    }
    // exists is true only when the file is present and could be read.
    if (exists)
        *exists = read && present;
    const QStringList lines = read.valueOr(QStringList());
    // Each name is a line's text up to its first comma, trimmed and unquoted. Names beyond the
    // file's lines stay as constructed.
    for (int k = 0; k < groupCount && k < lines.size(); ++k) {
        const QString &line = lines[k];
        const qsizetype comma = line.indexOf(u',');
        names[k] = item(comma < 0 ? QStringView(line) : QStringView(line).first(comma));
    }
    return names;
}

Result<void> writeGroups(const QString &mainDir, const GroupNames &names)
{
    QStringList lines;
    for (const QString &name : names)
        lines << cleanGroupName(name);
    return legacy::writeLinesAtomic(groupsPath(mainDir), lines);
}

// ---------------------------------------------------------------------------------------
// The save step

Result<void> writeAddressBook(const QString &mainDir, const QList<employeeRecord> &book,
                              const GroupNames &names)
{
    QStringList lines;
    lines.reserve(book.size());
    for (const employeeRecord &record : book)
        lines << record.line();
    // employee.dat is written first; when that fails, groups.dat is left untouched.
    if (!writeEmployeeLines(mainDir, lines))
        return Failure(employeeWriteFailedNotice());
    if (!writeGroups(mainDir, names))
        return Failure(groupsWriteFailedNotice());
    return {};
}
