/*
 * Converts between a queue entry's stored lines and a Message: toMessage reads the field lines and
 * text lines in one of two readings, and fromMessage cleans a message and lays it out as lines.
 * isFlagLine picks which field lines hold flags in both directions, so the two stay matched.
 */
#include "store/queueMessage.h"

#include "platform/legacyText.h"

#include <QRegularExpression>

namespace queueFile
{

namespace
{

// Blanks removed at both ends (how a flag line is read).
QString withoutBlanks(const QString &line)
{
    // Only spaces are trimmed: " 1 " gives "1", while a tab beside the flag stays.
    qsizetype from = 0, to = line.size();
    while (from < to && line[from] == u' ')
        ++from;
    while (to > from && line[to - 1] == u' ')
        --to;
    return line.mid(from, to - from);
}

QString printedFlag(const QString &flag)
{
    return legacy::printedNumber(legacy::flagSet(flag) ? 1 : 0);
}

// The positions of the flags among the sixteen values from the urgent flag to the manual-fax
// check.
bool isFlagLine(int i)
{
    // Indices 0 and 1 (urgent, must acknowledge) and 9 onward (the check flags) are flags; 2 to 8,
    // subject to fax, are plain text.
    return i <= 1 || i >= 9;
}

} // namespace

Message toMessage(const queueEntry &entry, const QString &fromName, const QString &fromAddress,
                  Reading reading)
{
    Message m;
    m.fromName = fromName;
    m.fromAddress = fromAddress;
    const QStringList lines(entry.fieldLines.begin(), entry.fieldLines.end());
    if (reading == Reading::AsStored) {
        m.messageDate = entry.scheduleDate();
        m.messageTime = entry.scheduleTime();
        m.setUrgentToManualFax(lines, &Flag::fromLine);
        m.txtMessage = entry.textLines.join(QStringLiteral("\r\n"));
        return m;
    }
    QStringList values;
    for (int i = 0; i < fieldLineCount; ++i)
        values.append(isFlagLine(i) ? withoutBlanks(lines[i]) : lines[i]);
    // This reading leaves the message's date and time as a fresh Message has them.
    m.setUrgentToManualFax(values, &Flag::fromWire);
    m.txtMessage = entry.textLines.join(QLatin1Char('\n'));
    return m;
}

queueEntry fromMessage(const Message &message, const QString &scheduleLine, const QString &recipientLine)
{
    // CR LF is tried before a lone CR, so "a\r\nb" gives two lines rather than "a", "" and "b"; an
    // empty text still splits into one empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const Message m = payload::cleaned(message);
    const QStringList values = m.urgentToManualFax();
    queueEntry e;
    e.scheduleLine = scheduleLine;
    e.recipientLine = recipientLine;
    for (int i = 0; i < fieldLineCount; ++i)
        e.fieldLines[i] = isFlagLine(i) ? printedFlag(values[i]) : values[i];
    e.textLines = m.txtMessage.split(lineBreak);
    return e;
}

} // namespace queueFile
