/*
 * Builds the message manager's list rows from two sources: the "*.mes" files of a folder, known by
 * their names and first lines, and the entries of the send queue. readFolderRows takes a row's
 * date, time and addresses from the file name, reads only as many lines as the subject needs, and
 * looks the addresses up in the address book; queueRows takes the same fields from each queue
 * entry. truncateRows then cuts long texts against the column header widths the window measured.
 * displayOrder returns indexes instead of moving rows, so the rows keep their file or queue order.
 */
#include "folders/messageList.h"

#include "platform/dates.h"
#include "platform/legacyText.h"
#include "settings/addressBook.h"
#include "store/messageFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace messageList
{

// Entries are compared with exact letter case; any other text, "Unsent Messages" included, is
// joined under OldMessages unchecked.
QString folderPath(const QString &mainDir, const QString &entry)
{
    const QDir dir(mainDir);
    if (entry == receivedEntry)
        return dir.filePath(QStringLiteral("OldMessages"));
    if (entry == sentEntry)
        return dir.filePath(QStringLiteral("OldMessages/Sent"));
    if (entry == trashEntry)
        return dir.filePath(QStringLiteral("OldMessages/Trash"));
    return dir.filePath(QStringLiteral("OldMessages/") + entry);
}

QString listLine(const Row &r)
{
    // A row "Hi", "Bob", "bob", "9/4/98", "10:30:15 AM" gives "Hi\tBob\tbob\t9/4/98 10:30:15 AM".
    return r.subject + u'\t' + r.names + u'\t' + r.addresses + u'\t' + r.date + u' ' + r.time;
}

// ---- File names ----

namespace
{

bool digits(QStringView text, int least, int most)
{
    if (text.size() < least || text.size() > most)
        return false;
    // Only ASCII digits count, not digits of other scripts that QChar::isDigit would accept.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<FileNameFields> parseFileName(const QString &fileName)
{
    // month_day_year-hour_minutes_seconds_AM-addresses.ext
    const QStringView name(fileName);
    // Each separator is searched after the one before it, and a -1 carries through, so a missing
    // separator anywhere ends in std::nullopt before any slicing.
    const qsizetype u1 = name.indexOf(u'_');
    const qsizetype u2 = u1 < 0 ? -1 : name.indexOf(u'_', u1 + 1);
    const qsizetype d1 = u2 < 0 ? -1 : name.indexOf(u'-', u2 + 1);
    if (d1 < 0)
        return std::nullopt;
    // The separator indexes are ordered, so every slice lies inside the name; an empty part such
    // as a leading '_' fails the digit test below.
    const QStringView month = name.sliced(0, u1);
    const QStringView day = name.sliced(u1 + 1, u2 - u1 - 1);
    const QStringView year = name.sliced(u2 + 1, d1 - u2 - 1);
    const qsizetype t1 = name.indexOf(u'_', d1 + 1);
    const qsizetype t2 = t1 < 0 ? -1 : name.indexOf(u'_', t1 + 1);
    const qsizetype t3 = t2 < 0 ? -1 : name.indexOf(u'_', t2 + 1);
    const qsizetype d2 = t3 < 0 ? -1 : name.indexOf(u'-', t3 + 1);
    if (d2 < 0)
        return std::nullopt;
    const QStringView hour = name.sliced(d1 + 1, t1 - d1 - 1);
    const QStringView minutes = name.sliced(t1 + 1, t2 - t1 - 1);
    const QStringView seconds = name.sliced(t2 + 1, t3 - t2 - 1);
    const QStringView half = name.sliced(t3 + 1, d2 - t3 - 1);
    // Everything after the second '-' is the addresses plus a four-character extension that is not
    // checked. For "9_4_98-10_30_15_AM-bob_ann.mes" this yields "9/4/98", "10:30:15 AM" and "bob,
    // ann".
    const QStringView rest = name.sliced(d2 + 1);
    // rest is tested for at least 4 characters before chopped(4) is used; a rest of just ".mes"
    // gives empty addresses.
    if (!digits(month, 1, 2) || !digits(day, 1, 2) || !digits(year, 1, 4) || !digits(hour, 1, 2) ||
        !digits(minutes, 2, 2) || !digits(seconds, 2, 2) || rest.size() < 4 ||
        (half.compare(u"AM", Qt::CaseInsensitive) != 0 && half.compare(u"PM", Qt::CaseInsensitive) != 0))
        return std::nullopt;
    FileNameFields f;
    f.date = QStringList{month.toString(), day.toString(), year.toString()}.join(u'/');
    f.time = QStringList{hour.toString(), minutes.toString(), seconds.toString()}.join(u':') + u' ' +
             half.toString();
    f.addresses = rest.chopped(4).toString().replace(u'_', QStringLiteral(", "));
    return f;
}

std::optional<QDateTime> dateTimeOf(const QString &date, const QString &time)
{
    // Both texts must parse; either one failing leaves the row undated.
    const auto d = dates::parseShortDate(date);
    const auto t = dates::parseTime(time);
    if (!d || !t)
        return std::nullopt;
    // A time of the wall clock, without a zone (no daylight-saving step moves it).
    return QDateTime(*d, *t, Qt::UTC);
}

// ---- Subject ----

QString subjectOf(const QString &subjectLine, const QStringList &textLines)
{
    // With text lines "GROUP MESSAGE: x", "" and "Hello" the subject is "Hello"; with only the
    // first two, the empty line is chosen and the result is "(no subject)".
    QString subject = subjectLine;
    if (subject.isEmpty() && !textLines.isEmpty()) {
        subject = textLines[0];
        if (subject.startsWith(groupMessagePrefix)) {
            // The prefix line, an empty line, then the first line the sender typed: the
            // last of them the message has.
            for (qsizetype i = 1; i < std::min<qsizetype>(textLines.size(), 3); ++i)
                subject = textLines[i];
        }
    }
    return subject.isEmpty() ? noSubject : subject;
}

QString unsentUnlisted(const QString &why)
{
    return QStringLiteral("The messages waiting to be sent later cannot be listed: ") + why;
}

QString subjectOfFile(const QStringList &firstLines)
{
    if (firstLines.size() < 7)
        return noSubject;
    return subjectOf(firstLines[6], firstLines.mid(20, 3));
}

Result<QStringList> readFirstLines(const QString &path, int count)
{
    QFile file(path);
    if (Result<void> opened = legacy::openRegularFile(file, path); !opened)
        return Failure(opened.error());
    // A line ends at CR (an LF right after it is swallowed); a lone LF stays in the line.
    QStringList lines;
    QByteArray current;
    bool pending = false; // the current line has text (a last line without its end counts)
    bool afterCr = false; // the byte before was a CR: an LF now is swallowed
    char block[4096];
    qint64 total = 0;
    // Reads 4 KiB blocks only until count lines are found, so the size limit below only fails a
    // file that still lacks lines at that point.
    while (lines.size() < count) {
        const qint64 got = file.read(block, sizeof block);
        if (got < 0)
            return Failure(QStringLiteral("%1 cannot be read").arg(path));
        // No message file is longer: one that is holds no lines worth listing.
        total += got;
        if (total > messageFile::fileLimit)
            return Failure(QStringLiteral("%1 is damaged: it is larger than %2 bytes")
                               .arg(path)
                               .arg(messageFile::fileLimit));
        if (got == 0)
            break;
        qint64 from = 0;
        for (qint64 i = 0; i < got && lines.size() < count; ++i) {
            // afterCr carries over from one block to the next, so a CR LF split between two blocks
            // is still one line end.
            if (afterCr && block[i] == '\n' && i == from) {
                from = i + 1;
                afterCr = false;
                continue;
            }
            afterCr = false;
            if (block[i] != '\r')
                continue;
            // The bytes since the last line end, added to any part carried over from earlier
            // blocks, make one line decoded from CP1252.
            current.append(block + from, i - from);
            lines.append(legacy::fromCp1252(current));
            current.clear();
            pending = false;
            afterCr = true;
            from = i + 1;
        }
        // A block's tail without a CR is kept for the next block.
        if (lines.size() < count && from < got) {
            current.append(block + from, got - from);
            pending = true;
        }
    }
    // A last line without a CR still counts: "a\rb" gives "a" and "b", "a\r\r" gives "a" and "",
    // and "a\nb\r" gives one line holding the LF.
    if (pending && lines.size() < count)
        lines.append(legacy::fromCp1252(current));
    return lines;
}

// ---- Names ----

AddressBook readAddressBook(const QString &mainDir)
{
    AddressBook book;
    // A book that cannot be read lists as empty.
    const QList<employeeRecord> records = readEmployees(mainDir).valueOr({});
    for (const employeeRecord &r : records) {
        // Names and addresses are appended together, so the same index pairs a name with its
        // address.
        if (book.names.size() == addressBookSlots)
            break;
        book.names.append(r.employeeName);
        book.addresses.append(r.employeeAddress);
    }
    return book;
}

namespace
{

QString nameOf(QStringView address, const AddressBook &book)
{
    // The first entry whose address matches exactly, letter case counting, wins; no match gives an
    // empty name.
    for (qsizetype i = 0; i < book.addresses.size(); ++i)
        if (book.addresses[i] == address)
            return book.names[i];
    return QString();
}

} // namespace

QString namesFor(const QString &addressesText, const AddressBook &book)
{
    // A text without a comma is looked up whole, blanks included.
    if (!addressesText.contains(u','))
        return nameOf(addressesText, book);
    // With "bob, zed" and only bob in the book the result is "Bob".
    QStringList found;
    for (QStringView address : QStringView(addressesText).split(u',')) {
        const QString name = nameOf(address.trimmed(), book);
        if (!name.isEmpty())
            found.append(name);
    }
    return found.join(QStringLiteral(", "));
}

// ---- Truncation ----

int truncationLength(int innerWidth)
{
    // innerWidth x 0.035 in whole thousandths, so that a half is an exact half.
    const qint64 thousandths = qint64(innerWidth) * 35;
    // 640 gives 22400 thousandths, 22 with 400 left, so 22. 100 gives 3500, 3 with a half left,
    // rounded up to the even 4; 300 gives 10500 and stays at the even 10.
    qint64 k = thousandths / 1000;
    const qint64 rest = thousandths % 1000;
    if (rest > 500 || (rest == 500 && k % 2 != 0))
        ++k;
    return int(k);
}

QString truncated(const QString &text, int textWidth, int headerWidth, int k)
{
    // With a header 100 pixels wide a text 95 wide stays and one 96 wide is cut; a negative k
    // keeps just "...".
    if (textWidth <= headerWidth - 5)
        return text;
    return text.left(std::max(k, 0)) + QStringLiteral("...");
}

void truncateRows(std::vector<Row> &rows, const std::function<int(const QString &)> &textWidth,
                  const HeaderWidths &headers, int innerWidth)
{
    // One k serves every row, and each width is measured on the uncut text.
    const int k = truncationLength(innerWidth);
    for (Row &r : rows) {
        r.subject = truncated(r.subject, textWidth(r.subject), headers.subject, k);
        r.names = truncated(r.names, textWidth(r.names), headers.names, k);
        r.addresses = truncated(r.addresses, textWidth(r.addresses), headers.addresses, k);
    }
}

// ---- Order ----

std::vector<int> displayOrder(const std::vector<Row> &rows, SortKey key, SortDirection direction)
{
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    if (key == SortKey::Date) {
        // Earliest first; of equal date-times the lower row first; undated rows last.
        std::stable_sort(order.begin(), order.end(), [&rows](int a, int b) {
            const auto &wa = rows[size_t(a)].when;
            const auto &wb = rows[size_t(b)].when;
            if (wa && wb)
                return *wa < *wb;
            return wa.has_value() && !wb.has_value();
        });
        // The newest on top under "Ascending".
        if (direction == SortDirection::Ascending)
            std::reverse(order.begin(), order.end());
        return order;
    }
    auto text = [key](const Row &r) -> const QString & {
        return key == SortKey::Subject ? r.subject : key == SortKey::Name ? r.names : r.addresses;
    };
    // Row numbers as text make equal keys order as strings: rows 2 and 10 give "10" before "2".
    // Being unique, they leave no tie, so std::sort needs no stability.
    std::vector<QString> numbers(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        numbers[i] = QString::number(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = QString::compare(text(rows[size_t(a)]), text(rows[size_t(b)]), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return numbers[size_t(a)] < numbers[size_t(b)];
    });
    if (direction == SortDirection::Descending)
        std::reverse(order.begin(), order.end());
    return order;
}

// ---- Listings ----

std::vector<Row> readFolderRows(const QString &folder, const AddressBook &book)
{
    std::vector<Row> rows;
    // Only plain files directly in the folder whose names end in ".mes" with that exact letter
    // case; links are excluded, and hidden files are too, as QDir::Hidden is not set.
    QDirIterator it(folder, {QStringLiteral("*.mes")}, QDir::Files | QDir::NoSymLinks | QDir::CaseSensitive);
    while (it.hasNext()) {
        it.next();
        Row r;
        r.key = it.fileName();
        // A file that cannot be read gives an empty list and so "(no subject)".
        const auto lines = readFirstLines(it.filePath(), listedLineCount);
        r.subject = subjectOfFile(lines.valueOr(QStringList()));
        // A name of another form leaves date, time, addresses and when empty.
        if (const auto fields = parseFileName(r.key)) {
            r.date = fields->date;
            r.time = fields->time;
            r.addresses = fields->addresses;
            r.when = dateTimeOf(r.date, r.time);
        }
        r.names = namesFor(r.addresses, book);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<Row> queueRows(const QList<queueFile::queueEntry> &entries, const AddressBook &book)
{
    std::vector<Row> rows;
    rows.reserve(size_t(entries.size()));
    for (qsizetype n = 0; n < entries.size(); ++n) {
        const queueFile::queueEntry &e = entries[n];
        Row r;
        // The key is the entry's position in the list passed in.
        r.key = QString::number(n);
        r.entryLines = e.entryLines();
        r.addresses = e.recipients();
        r.subject = subjectOf(e.subject(), e.textLines.mid(0, 3));
        r.names = namesFor(r.addresses, book);
        // The time is read only when the schedule line holds a comma; without one a readable date
        // still shows but the time and when stay empty.
        const bool comma = e.scheduleLine.contains(u',');
        const auto date = dates::parseShortDate(e.scheduleDate());
        const auto time = comma ? dates::parseTime(e.scheduleTime()) : std::nullopt;
        // Date and time are shown in dates' own short-date and long-time forms, not as the queue
        // stores them.
        if (date)
            r.date = dates::shortDate(*date);
        if (time)
            r.time = dates::longTime(*time);
        if (date && time)
            r.when = QDateTime(*date, *time, Qt::UTC);
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace messageList
