/*
 * Moves message values between their in-memory form and flat string lists, and normalises line
 * breaks for storage. A Flag keeps both the set state and the line it was read from. Message
 * writes and reads the urgent-to-manual-fax values in one fixed order: two flags, seven text
 * fields, then the checks. storedText turns every kind of line break into CR LF.
 */
#include "exchange/message.h"

#include "platform/legacyText.h"

Flag Flag::fromLine(const QString &line)
{
    // The state is whatever legacy::flagSet makes of the line, and the line itself is kept
    // alongside it.
    return Flag(legacy::flagSet(line), line);
}

QStringList Message::urgentToManualFax() const
{
    QStringList values{chkUrgent.text(), chkMustReply.text(), txtSubject, txtName,  txtCompany,
                       txtAccountNum,    txtPhoneNum,         txtExt,     txtFaxNum};
    for (const Flag &check : checks)
        values << check.text();
    return values;
}

void Message::setUrgentToManualFax(const QStringList &values, Flag (*readFlag)(const QString &))
{
    // QStringList::value returns an empty string past the end, so a short list leaves the
    // remaining text fields empty and builds the remaining flags from "".
    auto value = [&](int i) { return values.value(i); };
    chkUrgent = readFlag(value(0));
    chkMustReply = readFlag(value(1));
    txtSubject = value(2);
    txtName = value(3);
    txtCompany = value(4);
    txtAccountNum = value(5);
    txtPhoneNum = value(6);
    txtExt = value(7);
    txtFaxNum = value(8);
    // The checks start at index 9, mirroring urgentToManualFax, so a full list holds 9 +
    // checkCount entries.
    for (int i = 0; i < checkCount; ++i)
        checks[size_t(i)] = readFlag(value(9 + i));
}

QString storedText(const QString &text)
{
    QString out;
    // Extra room for about one LF-to-CR-LF growth per 16 characters.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\r':
            // A CR LF pair is consumed whole, so "a\r\nb\nc" becomes "a\r\nb\r\nc" and not
            // "a\r\n\r\nb…".
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\r\n");
            break;
        case u'\n':
        case 0x2029:
        case 0x2028:
        case 0xfdd0:
        case 0xfdd1:
            out += QStringLiteral("\r\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}
