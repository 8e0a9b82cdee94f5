/*
 * Converts a message between its struct form, a 19-slot field array in wire order, and the
 * separator-joined wire text. fields and fromFields map the struct to and from the array, and
 * joinFields and splitFields turn the array into the wire text and back. cleaned blanks line
 * breaks in every field but the text. replyMessage and ackMessage build outgoing messages whose
 * check flags are all "0" and whose caller fields are empty.
 */
#include "exchange/messagePayload.h"

namespace payload
{

bool startsWithGroupMessagePrefix(const QString &text)
{
    return text.startsWith(groupMessagePrefix);
}

bool isGroupMessageLine(const QString &line)
{
    return line.startsWith(groupMessageTag);
}

Fields messagePayload::fields() const
{
    // This order must match the indices in fromFields; changing one without the other shifts every
    // later field.
    return {fromName,         fromAddress,      chkUrgent,     chkMustReply,
            txtSubject,       txtName,          txtCompany,    txtAccountNum,
            txtPhoneNum,      txtExt,           txtFaxNum,     chkTelephoned,
            chkCameToSeeYou,  chkWantsToSeeYou, chkPleaseCall, chkReturnedYourCall,
            chkWillCallAgain, chkManualFax,     txtMessage};
}

messagePayload messagePayload::fromFields(const Fields &f)
{
    messagePayload m;
    m.fromName = f[0];
    m.fromAddress = f[1];
    m.chkUrgent = f[2];
    m.chkMustReply = f[3];
    m.txtSubject = f[4];
    m.txtName = f[5];
    m.txtCompany = f[6];
    m.txtAccountNum = f[7];
    m.txtPhoneNum = f[8];
    m.txtExt = f[9];
    m.txtFaxNum = f[10];
    m.chkTelephoned = f[11];
    m.chkCameToSeeYou = f[12];
    m.chkWantsToSeeYou = f[13];
    m.chkPleaseCall = f[14];
    m.chkReturnedYourCall = f[15];
    m.chkWillCallAgain = f[16];
    m.chkManualFax = f[17];
    m.txtMessage = f[18];
    return m;
}

QString messagePayload::join() const
{
    return joinFields(fields());
}

std::array<QString, 7> messagePayload::checkFlags() const
{
    return {chkTelephoned,       chkCameToSeeYou,  chkWantsToSeeYou, chkPleaseCall,
            chkReturnedYourCall, chkWillCallAgain, chkManualFax};
}

std::optional<Fields> splitFields(const QString &request)
{
    Fields fields;
    qsizetype position = 0;
    // Only 18 separators are looked for; the first 18 fields each run up to the next one.
    for (int i = 0; i < fieldCount - 1; ++i) {
        const qsizetype at = request.indexOf(fieldSeparator, position, Qt::CaseSensitive);
        if (at < 0)
            return std::nullopt;
        fields[i] = request.mid(position, at - position);
        // Moves past all three separator characters.
        position = at + fieldSeparator.size();
    }
    // The text is everything after the 18th separator, further "`~`" included; "a`~`…`~`" with
    // nothing after it gives an empty text.
    fields[fieldCount - 1] = request.mid(position);
    return fields;
}

std::optional<messagePayload> split(const QString &request)
{
    const auto fields = splitFields(request);
    if (!fields)
        return std::nullopt;
    return messagePayload::fromFields(*fields);
}

QString joinFields(const Fields &fields)
{
    QString out;
    // A separator goes between fields only, so 19 fields always give exactly 18 separators.
    for (int i = 0; i < fieldCount; ++i) {
        if (i > 0)
            out += fieldSeparator;
        out += fields[i];
    }
    return out;
}

QString withoutLineBreaks(const QString &value)
{
    QString out = value;
    for (QChar &c : out) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

messagePayload cleaned(const messagePayload &message)
{
    Fields fields = message.fields();
    // The loop stops before the last slot, so the text keeps its line breaks.
    for (int i = 0; i < fieldCount - 1; ++i)
        fields[i] = withoutLineBreaks(fields[i]);
    return messagePayload::fromFields(fields);
}

QString searchNetAnswer(const QString &ownName, const QString &ownAddress)
{
    return ownName + QStringLiteral(" <") + ownAddress + QLatin1Char('>');
}

messagePayload replyMessage(const QString &ownName, const QString &ownAddress, bool urgent, bool mustReply,
                            const QString &subject, const QString &text)
{
    // The six caller fields from txtName to txtFaxNum are left as empty strings.
    const QString zero = QStringLiteral("0");
    messagePayload m;
    m.fromName = ownName;
    m.fromAddress = ownAddress;
    m.chkUrgent = urgent ? QStringLiteral("1") : zero;
    m.chkMustReply = mustReply ? QStringLiteral("1") : zero;
    m.txtSubject = subject;
    m.chkTelephoned = zero;
    m.chkCameToSeeYou = zero;
    m.chkWantsToSeeYou = zero;
    m.chkPleaseCall = zero;
    m.chkReturnedYourCall = zero;
    m.chkWillCallAgain = zero;
    m.chkManualFax = zero;
    m.txtMessage = text;
    return m;
}

messagePayload ackMessage(const QString &ownName, const QString &ownAddress, const QString &subject)
{
    // The acknowledgement is never urgent and never asks for a reply, so it doesn't call for an
    // acknowledgement of its own.
    return replyMessage(ownName, ownAddress, false, false, QStringLiteral("Ack: ") + subject,
                        QStringLiteral("Message acknowledged."));
}

QString ackPayload(const QString &ownName, const QString &ownAddress, const QString &subject)
{
    // The joined payload, still decoded; encoding for the wire happens elsewhere.
    return ackMessage(ownName, ownAddress, subject).join();
}

} // namespace payload
