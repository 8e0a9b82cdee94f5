#include "store/queueFile.h"
#include "store/queueMessage.h"

#include <cstdlib>

namespace
{
// Whether every entry of part stands in whole, in the same order.
bool keeps(const QList<queueFile::queueEntry> &whole, const QList<queueFile::queueEntry> &part)
{
    qsizetype at = 0;
    for (const queueFile::queueEntry &entry : whole)
        if (at < part.size() && entry == part[at])
            ++at;
    return at == part.size();
}
} // namespace

// Reading the queue keeps every byte; an entry written out reads back as itself; the changes
// (take out, new send time, a recipient out, append) keep every other entry. (Taking an entry
// out of a file with damage may join damaged lines before and after it into an entry of their
// own.)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace queueFile;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QueueContent content = parse(bytes);
    if (content.bytes() != bytes)
        abort();

    QByteArray written;
    for (const queueEntry &entry : content.entries) {
        if (!refusal(entry).isEmpty())
            abort();
        const QByteArray one = serialise(entry);
        const QueueContent alone = parse(one);
        if (alone.segments.size() != 1 || alone.entries.size() != 1 || alone.entries.first() != entry)
            abort();
        written += one;
        payload::join(toMessage(entry, QStringLiteral("Ann"), QStringLiteral("127.0.0.1")));
        entry.scheduledAt();
        entry.firstRecipient();
    }
    if (parse(written).entries != content.entries)
        abort();

    const bool damaged = content.segments.size() != content.entries.size();
    if (!content.entries.isEmpty()) {
        const int n = int(size % size_t(content.entries.size()));
        QList<queueEntry> expected = content.entries;
        expected.removeAt(n);
        const QList<queueEntry> left = parse(withoutEntry(content, n)).entries;
        if (damaged ? !keeps(left, expected) : left != expected)
            abort();
        expected = content.entries;
        expected[n].scheduleLine = QStringLiteral("1/2/2030,9:05:00 AM");
        if (parse(withScheduleLine(content, n, expected[n].scheduleLine)).entries != expected)
            abort();
        // A recipient that confirmed leaves the entry's recipient line (a line that would read as
        // a tag is refused before it is written).
        expected = content.entries;
        expected[n].recipientLine =
            recipientLineWithout(expected[n].recipientLine, expected[n].firstRecipient());
        if (refusal(expected[n]).isEmpty() &&
            parse(withRecipientLine(content, n, expected[n].recipientLine)).entries != expected)
            abort();
    }

    queueEntry added;
    added.scheduleLine = QStringLiteral("1/2/2030,9:05:00 AM");
    added.recipientLine = QStringLiteral(",127.0.0.1");
    added.textLines = QStringList{QStringLiteral("Hello")};
    QList<queueEntry> expected = content.entries;
    expected << added;
    if (parse(withAppended(bytes, added)).entries != expected)
        abort();
    return 0;
}
