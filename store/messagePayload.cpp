/*
 * Converts a Message to and from its wire text, 19 fields joined by "`~`", through the one mapping
 * in fields and fromFields, which join, split and cleaned all go through. Before sending,
 * fieldCutAtSeparator finds the first of fields 1..18 that the receiver would end early, and the
 * separatorNotice overloads turn that index into a notice naming the box or the setting.
 * replyMessage and ackMessage build outgoing messages from the sender's own name and address.
 */
#include "store/messagePayload.h"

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

Fields fields(const Message &m)
{
    Fields f;
    f[0] = m.fromName;
    f[1] = m.fromAddress;
    // The 16 values from the urgent flag to the manual-fax check fill indices 2..17, and the text
    // goes last at 18.
    const QStringList middle = m.urgentToManualFax();
    std::copy(middle.begin(), middle.end(), f.begin() + 2);
    f[18] = m.txtMessage;
    return f;
}

Message fromFields(const Fields &f)
{
    Message m;
    m.fromName = f[0];
    m.fromAddress = f[1];
    // Indices 2..17 give the 16 values back; Flag::fromWire turns each flag text into a flag.
    m.setUrgentToManualFax(QStringList(f.begin() + 2, f.begin() + 18), &Flag::fromWire);
    m.txtMessage = f[18];
    return m;
}

QString join(const Message &message)
{
    return joinFields(fields(message));
}

std::optional<Fields> splitFields(const QString &request)
{
    Fields fields;
    qsizetype position = 0;
    // Takes the first 18 fields, each ending at the next separator. Searching from position keeps
    // separators inside field 19. With "x`~`y", i = 1 finds none and the request is no message.
    for (int i = 0; i < fieldCount - 1; ++i) {
        const qsizetype at = request.indexOf(fieldSeparator, position, Qt::CaseSensitive);
        if (at < 0)
            return std::nullopt;
        fields[i] = request.mid(position, at - position);
        position = at + fieldSeparator.size();
    }
    // Whatever follows the 18th separator, more separators included; empty when the request ends
    // with it.
    fields[fieldCount - 1] = request.mid(position);
    return fields;
}

std::optional<Message> split(const QString &request)
{
    const auto split = splitFields(request);
    if (!split)
        return std::nullopt;
    return fromFields(*split);
}

QString joinFields(const Fields &fields)
{
    QString out;
    for (int i = 0; i < fieldCount; ++i) {
        if (i > 0)
            out += fieldSeparator;
        out += fields[i];
    }
    return out;
}

bool cutAtSeparator(const QString &value)
{
    // A trailing "`~" followed by the separator reads as "ab`~`~`": the receiver finds "`~`" at
    // index 2, so the field arrives as "ab" and the next one starts with "~`".
    return value.contains(fieldSeparator) || value.endsWith(fieldSeparator.left(2));
}

std::optional<int> fieldCutAtSeparator(const Message &message)
{
    const Fields f = fields(message);
    // Index 18, the text, is skipped because field 19 takes the rest of the request.
    for (int i = 0; i < fieldCount - 1; ++i)
        if (cutAtSeparator(f[size_t(i)]))
            return i;
    return std::nullopt;
}

QString separatorNotice(const QString &where, const QString &value, const QString &remedy)
{
    // Any value without the whole separator is described as the trailing "`~" case.
    const QString what =
        value.contains(fieldSeparator) ? QStringLiteral("holds \"`~`\"") : QStringLiteral("ends with \"`~\"");
    return where + QLatin1Char(' ') + what + QStringLiteral(", which cannot be sent. ") +
           (remedy.isEmpty() ? QStringLiteral("Remove it and try again.") : remedy);
}

QString separatorNotice(const Message &message, int field, const QString &where, const QString &remedy)
{
    const QString value = fields(message).at(size_t(field));
    const QString inSettings = QStringLiteral("Change it in the settings and try again.");
    // Indices 0 and 1 replace where and remedy, so the notice points to the settings.
    if (field == 0)
        return separatorNotice(QStringLiteral("Your name in the settings"), value, inSettings);
    if (field == 1)
        return separatorNotice(QStringLiteral("Your IP address in the settings"), value, inSettings);
    return separatorNotice(where, value, remedy);
}

QString separatorNotice(const Message &message, int field)
{
    // In wire order from the urgent flag on: the captions of the new-message window's boxes.
    static const std::array<const char *, fieldCount - 3> captions{
        "Urgent",      "Must Acknowledge",   "Subject",         "Name",
        "Company",     "Account #",          "Phone #",         "Ext.",
        "Fax #",       "Telephoned",         "Came to see you", "Wants to see you",
        "Please call", "Returned your call", "Will call again", "Manual Fax"};
    // Fields 2..17 map to captions 0..15, so field 4 gives "Subject". Any other index, such as 18,
    // is called "Message".
    const QString caption = field >= 2 && field - 2 < int(captions.size())
                                ? QString::fromLatin1(captions[size_t(field - 2)])
                                : QStringLiteral("Message");
    return separatorNotice(message, field, QStringLiteral("The \"%1\" box").arg(caption));
}

QString withoutLineBreaks(const QString &value)
{
    QString out = value;
    // Each character is replaced on its own, so CR LF becomes two blanks and the length stays the
    // same.
    for (QChar &c : out) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

Message cleaned(const Message &message)
{
    Fields f = fields(message);
    // Index 18, the text, keeps its line breaks.
    for (int i = 0; i < fieldCount - 1; ++i)
        f[size_t(i)] = withoutLineBreaks(f[size_t(i)]);
    Message out = fromFields(f);
    // Date and time are not among the 19 fields, so the round trip through fromFields drops them;
    // they are copied back here.
    out.messageDate = message.messageDate;
    out.messageTime = message.messageTime;
    return out;
}

QString searchNetAnswer(const QString &ownName, const QString &ownAddress)
{
    return ownName + QStringLiteral(" <") + ownAddress + QLatin1Char('>');
}

Message replyMessage(const QString &ownName, const QString &ownAddress, bool urgent, bool mustReply,
                     const QString &subject, const QString &text)
{
    Message m; // the caller's details empty, the seven checks "0"
    m.fromName = ownName;
    m.fromAddress = ownAddress;
    m.chkUrgent = Flag(urgent);
    m.chkMustReply = Flag(mustReply);
    m.txtSubject = subject;
    m.txtMessage = text;
    return m;
}

Message ackMessage(const QString &ownName, const QString &ownAddress, const QString &subject)
{
    // No flags are set, and the subject gets "Ack: " in front.
    return replyMessage(ownName, ownAddress, false, false, QStringLiteral("Ack: ") + subject,
                        QStringLiteral("Message acknowledged."));
}

} // namespace payload
