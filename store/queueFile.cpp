/*
 * Reads and edits the queue of messages to send later, keeping every byte that an edit does not
 * touch. parse decodes the file and cuts it into segments: entries from the start tag to the end
 * tag, damaged blocks, and stray lines. Each segment keeps its original bytes, and each entry also
 * keeps the offsets of its schedule and recipient lines. The with... and without... functions
 * rebuild the file from one parse's segments, so they need the QueueContent of the very bytes they
 * replace. EntryLocator, findEntry and findInTurn find entries again in a fresh parse by number
 * and by content.
 */
#include "store/queueFile.h"

#include "platform/dates.h"
#include "platform/legacyText.h"

#include <numeric>
#include <vector>

namespace queueFile
{

namespace
{

// One line of the file with where it lies: its text runs from start to contentEnd, its line
// end (CR, CR LF or nothing at the end of the file) from contentEnd to end.
struct RawLine {
    QString text;
    qsizetype start = 0, contentEnd = 0, end = 0;
};

// The same lines as legacy::splitLines, with their places.
QList<RawLine> rawLines(const QString &text)
{
    // Only CR ends a line, so a lone LF stays text. "a\r\nb\rc" gives "a" (0,1,3), "b" (3,4,5) and
    // "c" (5,6,6).
    QList<RawLine> lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] != u'\r')
            continue;
        qsizetype end = i + 1;
        if (end < size && text[end] == u'\n')
            ++end;
        lines.append({text.mid(start, i - start), start, i, end});
        start = end;
        // Moves on past the LF that was taken as part of the line end.
        i = end - 1;
    }
    // A text that ends with a line end adds no empty last line; an empty text gives no lines.
    if (start < size)
        lines.append({text.mid(start), start, size, size});
    return lines;
}

const QByteArray crLf("\r\n");

// Joins the pieces of a file so that each keeps its lines: a line ended by a lone CR before
// a piece that starts with LF gets that LF as its own, so that the next line keeps its LF.
void appendPiece(QByteArray &out, const QByteArray &piece)
{
    // Without this LF, the piece's leading LF would pair with the CR into CR LF and drop out of
    // the piece's first line on the next read.
    if (out.endsWith('\r') && piece.startsWith('\n'))
        out += '\n';
    out += piece;
}

// Entry n with the line that lies from start to end of its segment (without its line end) replaced.
QByteArray withLine(const QueueContent &content, int n, qsizetype Segment::*start, qsizetype Segment::*end,
                    const QString &line)
{
    QByteArray out;
    for (const Segment &s : content.segments) {
        if (s.kind != Segment::Kind::Entry || s.entryNumber != n) {
            out += s.bytes;
            continue;
        }
        // The offsets count from the segment's start. The line end and everything after contentEnd
        // are kept; only the line's content changes.
        out += s.bytes.left(s.*start);
        out += legacy::toCp1252(line);
        out += s.bytes.mid(s.*end);
    }
    return out;
}

} // namespace

QString queueEntry::scheduleDate() const
{
    // With no comma, the date is the whole line.
    return scheduleLine.section(QLatin1Char(','), 0, 0);
}

QString queueEntry::scheduleTime() const
{
    const qsizetype comma = scheduleLine.indexOf(QLatin1Char(','));
    // Everything after the first comma, so the time may itself hold commas.
    return comma < 0 ? QString() : scheduleLine.mid(comma + 1);
}

std::optional<QDateTime> queueEntry::scheduledAt() const
{
    // Without a comma there is no schedule at all. Both the date and the time must parse.
    if (!scheduleLine.contains(QLatin1Char(',')))
        return std::nullopt;
    const auto date = dates::parseShortDate(scheduleDate());
    const auto time = dates::parseTime(scheduleTime());
    if (!date || !time)
        return std::nullopt;
    return QDateTime(*date, *time);
}

QStringList queueEntry::recipientAddresses() const
{
    return recipients().split(QLatin1Char(','));
}

QString queueEntry::recipients() const
{
    // Recipient lines start with a comma, as recipientLine builds them: ",a,b" gives "a,b". The
    // line "," gives one empty address.
    return recipientLine.mid(1);
}

QString queueEntry::firstRecipient() const
{
    return recipients().section(QLatin1Char(','), 0, 0);
}

QStringList queueEntry::lines() const
{
    // The same order parse reads: start tag, schedule, recipients, field lines, text lines, end
    // tag.
    QStringList out{newMessageDateTag, scheduleLine};
    out << entryLines() << endMessageTag;
    return out;
}

// Everything but the tags and the schedule; this is the content by which entries are found again.
QStringList queueEntry::entryLines() const
{
    QStringList out{recipientLine};
    for (const QString &line : fieldLines)
        out << line;
    out << textLines;
    return out;
}

QString recipientLine(const QStringList &addresses)
{
    // {"a","b"} gives ",a,b"; an empty list gives ",".
    return QLatin1Char(',') + addresses.join(QLatin1Char(','));
}

QString refusal(const queueEntry &entry, Command command)
{
    if (entry.textLines.isEmpty())
        return QStringLiteral("The message has no text line.");
    QStringList inner = entry.entryLines();
    // The schedule line is checked too, because a tag line anywhere would split the block when the
    // file is read.
    inner << entry.scheduleLine;
    for (const QString &line : inner) {
        if ((line == newMessageDateTag || line == endMessageTag) && command == Command::SendNow)
            return QStringLiteral(
                       "A line of the message reads \"%1\", which cannot be sent: a message waits in "
                       "fMessage.dat until it is delivered, and there such a line marks where a "
                       "message starts or ends. Change that line and try again.")
                .arg(line);
        if (line == newMessageDateTag || line == endMessageTag)
            return QStringLiteral("A line of the message reads \"%1\", which the queue of messages to send "
                                  "later cannot hold.")
                .arg(line);
        // A CR becomes a line end when the file is read back, so the line would split. A lone LF
        // is allowed because rawLines does not split on it.
        if (line.contains(QLatin1Char('\r')))
            return QStringLiteral("A line of the message that must stay one line holds a line break.");
    }
    return QString();
}

QByteArray serialise(const queueEntry &entry)
{
    return legacy::toCp1252(legacy::joinCrLf(entry.lines()));
}

QByteArray QueueContent::bytes() const
{
    QByteArray out;
    for (const Segment &s : segments)
        out += s.bytes;
    return out;
}

bool QueueContent::isDamage(const Segment &s)
{
    // Damaged blocks always count and entries never do. Stray lines count only when one of them is
    // not blank, so blank lines between entries are not damage.
    if (s.kind == Segment::Kind::Damaged)
        return true;
    if (s.kind == Segment::Kind::Entry)
        return false;
    for (const QString &line : s.lines)
        if (!line.trimmed().isEmpty())
            return true;
    return false;
}

QueueContent parse(const QByteArray &bytes)
{
    // Windows-1252 gives one character per byte, so places in the text are places in bytes.
    const QList<RawLine> lines = rawLines(legacy::fromCp1252(bytes));
    const qsizetype count = lines.size();
    QueueContent content;

    // Takes the original bytes from the first line's start to the last line's end, its line end
    // included. Only non-entry segments keep their lines; an entry's lines live in its queueEntry.
    // The pointer is used before the next append.
    auto block = [&](Segment::Kind kind, qsizetype first, qsizetype last) {
        Segment s;
        s.kind = kind;
        s.bytes = bytes.mid(lines[first].start, lines[last].end - lines[first].start);
        if (kind != Segment::Kind::Entry)
            for (qsizetype i = first; i <= last; ++i)
                s.lines << lines[i].text;
        content.segments.append(s);
        return &content.segments.last();
    };
    // First line of the current run of lines outside any block; -1 when no run is open.
    qsizetype strayFrom = -1;
    auto endStray = [&](qsizetype next) {
        if (strayFrom >= 0)
            block(Segment::Kind::Stray, strayFrom, next - 1);
        strayFrom = -1;
    };

    qsizetype pos = 0;
    while (pos < count) {
        if (lines[pos].text != newMessageDateTag) {
            if (strayFrom < 0)
                strayFrom = pos;
            ++pos;
            continue;
        }
        endStray(pos);
        // The block runs to the next end tag; a new start tag before it cuts it short.
        qsizetype last = pos + 1;
        while (last < count && lines[last].text != endMessageTag && lines[last].text != newMessageDateTag)
            ++last;
        const bool ended = last < count && lines[last].text == endMessageTag;
        // Without an end tag, last stands at the file's end or at the next start tag, so stepping
        // back lets that tag open its own block. Start tags at 10 and 14 give a damaged block
        // 10..13, and the search goes on at 14. A block that ends too soon includes its end tag.
        if (!ended || last - pos + 1 < minimumEntryLines) {
            if (!ended)
                --last;
            block(Segment::Kind::Damaged, pos, last);
            pos = last + 1;
            continue;
        }
        queueEntry entry;
        // Layout from the start tag: schedule, recipients, fieldLineCount field lines, then the
        // text lines up to the end tag.
        entry.scheduleLine = lines[pos + 1].text;
        entry.recipientLine = lines[pos + 2].text;
        for (int i = 0; i < fieldLineCount; ++i)
            entry.fieldLines[i] = lines[pos + 3 + i].text;
        for (qsizetype i = pos + 3 + fieldLineCount; i < last; ++i)
            entry.textLines << lines[i].text;
        Segment *s = block(Segment::Kind::Entry, pos, last);
        // Set before the append, so it is this entry's index in entries.
        s->entryNumber = int(content.entries.size());
        // These offsets count from the start tag's first byte, which is where the segment's bytes
        // begin; withLine uses them.
        s->scheduleStart = lines[pos + 1].start - lines[pos].start;
        s->scheduleEnd = lines[pos + 1].contentEnd - lines[pos].start;
        s->recipientStart = lines[pos + 2].start - lines[pos].start;
        s->recipientEnd = lines[pos + 2].contentEnd - lines[pos].start;
        content.entries.append(entry);
        pos = last + 1;
    }
    endStray(count);
    return content;
}

std::optional<int> findEntry(const QList<queueEntry> &entries, int remembered, const QStringList &lines)
{
    // The remembered index is tried first, then the earliest match, so among identical entries the
    // remembered one wins.
    if (remembered >= 0 && remembered < entries.size() && entries[remembered].entryLines() == lines)
        return remembered;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].entryLines() == lines)
            return i;
    return std::nullopt;
}

std::optional<int> EntryLocator::find(const QList<queueEntry> &entries) const
{
    // When both the lines and the schedule are given, both must match. With the lines alone,
    // findEntry is used. With only the number, it is trusted whenever it is in range.
    if (entryLines && scheduleLine) {
        auto meant = [&](qsizetype i) {
            return entries[i].scheduleLine == *scheduleLine && entries[i].entryLines() == *entryLines;
        };
        if (entryNumber >= 0 && entryNumber < entries.size() && meant(entryNumber))
            return entryNumber;
        for (int i = 0; i < entries.size(); ++i)
            if (meant(i))
                return i;
        return std::nullopt;
    }
    if (entryLines)
        return findEntry(entries, entryNumber, *entryLines);
    if (entryNumber >= 0 && entryNumber < entries.size())
        return entryNumber;
    return std::nullopt;
}

QList<int> findInTurn(const QList<queueEntry> &entries, const QList<EntryLocator> &which)
{
    // The entries still queued, by their numbers, in file order.
    std::vector<int> left(size_t(entries.size()));
    // left holds the numbers not yet taken. A locator's entryNumber is a place in left, not a file
    // number: once 1 of 0..4 is taken, place 2 means entry 3.
    std::iota(left.begin(), left.end(), 0);
    // Each entry's lines once, with a hash that passes over most entries at a glance.
    QList<QStringList> lines;
    QList<size_t> hashes;
    lines.reserve(entries.size());
    hashes.reserve(entries.size());
    for (const queueEntry &e : entries) {
        lines.append(e.entryLines());
        // The hashes are compared first, so most entries are passed over without comparing whole
        // line lists.
        hashes.append(qHash(lines.last()));
    }
    QList<int> found;
    found.reserve(which.size());
    for (const EntryLocator &w : which) {
        const qsizetype count = qsizetype(left.size());
        qsizetype at = -1; // a place in left
        if (!w.entryLines) {
            if (w.entryNumber >= 0 && w.entryNumber < count)
                at = w.entryNumber;
        } else {
            const size_t hash = qHash(*w.entryLines);
            auto meant = [&](qsizetype p) {
                const int n = left[size_t(p)];
                return hashes[n] == hash && lines[n] == *w.entryLines &&
                       (!w.scheduleLine || entries[n].scheduleLine == *w.scheduleLine);
            };
            // The remembered place is tried first, then the first match in left.
            if (w.entryNumber >= 0 && w.entryNumber < count && meant(w.entryNumber))
                at = w.entryNumber;
            for (qsizetype p = 0; at < 0 && p < count; ++p)
                if (meant(p))
                    at = p;
        }
        if (at < 0) {
            // A locator that matches nothing gives -1 and takes nothing.
            found.append(-1);
            continue;
        }
        found.append(left[size_t(at)]);
        // A taken entry leaves left, so two locators with identical lines get two different
        // entries.
        left.erase(left.begin() + at);
    }
    return found;
}

QByteArray withAppended(const QByteArray &bytes, const queueEntry &entry)
{
    QByteArray out = bytes;
    // A last line without its line end would swallow the entry's first line.
    if (!out.isEmpty() && !out.endsWith('\r') && !out.endsWith(crLf))
        out += crLf;
    return out + serialise(entry);
}

QByteArray withoutEntry(const QueueContent &content, int n)
{
    return withoutEntries(content, {n});
}

QByteArray withoutEntries(const QueueContent &content, const QSet<int> &numbers)
{
    QByteArray out;
    for (const Segment &s : content.segments)
        if (s.kind != Segment::Kind::Entry || !numbers.contains(s.entryNumber))
            appendPiece(out, s.bytes);
    return out;
}

QByteArray withScheduleLine(const QueueContent &content, int n, const QString &scheduleLine)
{
    return withLine(content, n, &Segment::scheduleStart, &Segment::scheduleEnd, scheduleLine);
}

QByteArray withRecipientLine(const QueueContent &content, int n, const QString &recipientLine)
{
    return withLine(content, n, &Segment::recipientStart, &Segment::recipientEnd, recipientLine);
}

QString recipientLineWithout(const QString &recipientLine, const QString &address)
{
    // Removes only the first matching address and keeps the leading character: ",a,b,a" without
    // "a" gives ",b,a", and ",a" gives ",". An empty line or a missing address returns the line
    // unchanged.
    QStringList addresses = recipientLine.mid(1).split(QLatin1Char(','));
    const qsizetype at = addresses.indexOf(address);
    if (recipientLine.isEmpty() || at < 0)
        return recipientLine;
    addresses.removeAt(at);
    return recipientLine.left(1) + addresses.join(QLatin1Char(','));
}

} // namespace queueFile
