/*
 * Turns a message's two flags, subject, caller's details and seven checks into one flat list of
 * texts and back, so every format reads and writes these sixteen values in the same order.
 */
#include "store/message.h"

#include "platform/legacyText.h"

Flag Flag::fromLine(const QString &line)
{
    // legacy::flagSet decides whether the flag is set, and the line is kept as it came so a writer
    // can store it back unchanged.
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
    // QStringList::value returns an empty string past the end, so a short list leaves the later
    // fields empty and reads their flags from empty text instead of failing.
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
    // The checks fill positions 9 to 15 in Check order, the same order urgentToManualFax appends
    // them.
    for (int i = 0; i < checkCount; ++i)
        checks[size_t(i)] = readFlag(value(9 + i));
}
