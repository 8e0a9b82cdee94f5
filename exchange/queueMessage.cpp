/*
 * Converts between a queue entry, with its sixteen fixed field lines and its text lines, and a
 * message payload. toMessage takes the sender from its arguments and every other field by
 * position. fromMessage cleans the payload first and prints each check box as the legacy number
 * for 1 or 0, so a flag that toMessage reads back is that printed number with its blanks trimmed.
 */
#include "exchange/queueMessage.h"

#include "platform/legacyText.h"

#include <QRegularExpression>

namespace queueFile
{

namespace
{

// Blanks removed at both ends (how a flag line is read).
QString withoutBlanks(const QString &line)
{
    // Only the space character counts as a blank, so tabs stay: "  1 " gives "1", and a line of
    // spaces gives an empty string.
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

} // namespace

// The entry must hold at least sixteen field lines, read by fixed position; its text lines are
// joined with a line feed.
payload::messagePayload toMessage(const queueEntry &entry, const QString &ownName, const QString &ownAddress)
{
    payload::messagePayload m;
    m.fromName = ownName;
    m.fromAddress = ownAddress;
    m.chkUrgent = withoutBlanks(entry.fieldLines[0]);
    m.chkMustReply = withoutBlanks(entry.fieldLines[1]);
    m.txtSubject = entry.fieldLines[2];
    m.txtName = entry.fieldLines[3];
    m.txtCompany = entry.fieldLines[4];
    m.txtAccountNum = entry.fieldLines[5];
    m.txtPhoneNum = entry.fieldLines[6];
    m.txtExt = entry.fieldLines[7];
    m.txtFaxNum = entry.fieldLines[8];
    m.chkTelephoned = withoutBlanks(entry.fieldLines[9]);
    m.chkCameToSeeYou = withoutBlanks(entry.fieldLines[10]);
    m.chkWantsToSeeYou = withoutBlanks(entry.fieldLines[11]);
    m.chkPleaseCall = withoutBlanks(entry.fieldLines[12]);
    m.chkReturnedYourCall = withoutBlanks(entry.fieldLines[13]);
    m.chkWillCallAgain = withoutBlanks(entry.fieldLines[14]);
    m.chkManualFax = withoutBlanks(entry.fieldLines[15]);
    m.txtMessage = entry.textLines.join(QLatin1Char('\n'));
    return m;
}

queueEntry fromMessage(const payload::messagePayload &message, const QString &scheduleLine,
                       const QString &recipientLine)
{
    // \r\n comes first in the alternation, so a CRLF is one break and not a CR and an LF with an
    // empty line between them; an empty text splits into one empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const payload::messagePayload m = payload::cleaned(message);
    queueEntry e;
    e.scheduleLine = scheduleLine;
    e.recipientLine = recipientLine;
    e.fieldLines = {printedFlag(m.chkUrgent),
                    printedFlag(m.chkMustReply),
                    m.txtSubject,
                    m.txtName,
                    m.txtCompany,
                    m.txtAccountNum,
                    m.txtPhoneNum,
                    m.txtExt,
                    m.txtFaxNum,
                    printedFlag(m.chkTelephoned),
                    printedFlag(m.chkCameToSeeYou),
                    printedFlag(m.chkWantsToSeeYou),
                    printedFlag(m.chkPleaseCall),
                    printedFlag(m.chkReturnedYourCall),
                    printedFlag(m.chkWillCallAgain),
                    printedFlag(m.chkManualFax)};
    e.textLines = m.txtMessage.split(lineBreak);
    return e;
}

} // namespace queueFile
