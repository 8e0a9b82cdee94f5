/*
 * Builds queue-entry lines, the matching wire payload and schedule lines for tests, with fixed
 * sample values for the fields a test does not vary.
 */
#include "common/queueSamples.h"

#include "platform/legacyText.h"

namespace testSupport
{

QStringList queueEntryLines(const QString &schedule, const QString &recipientLine, const QString &subject,
                            const QStringList &text)
{
    QStringList lines{QStringLiteral("`~`NewMessageDate`~`"),
                      schedule,
                      recipientLine,
                      QStringLiteral(" 0 "),
                      QStringLiteral(" 1 "),
                      subject,
                      QStringLiteral("Carl"),
                      QStringLiteral("Acme"),
                      QString(),
                      QString(),
                      QString(),
                      QStringLiteral("555-1212"),
                      QStringLiteral(" 1 ")};
    // The six flags after the telephoned flag. Entry fields are padded with blanks, unlike the
    // payload's bare "0" and "1".
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral(" 0 ");
    lines << text << QStringLiteral("`~`EndMessage`~`");
    return lines;
}

QByteArray queuePayload(const QString &subject, const QStringList &text, const QString &fromName,
                        const QString &fromAddress)
{
    // Nineteen fields are joined by `~`, with the text lines themselves joined by LF, and then
    // encoded by legacy::toCp1252.
    const QStringList fields{
        fromName, fromAddress, "0", "1", subject, "Carl", "Acme",          "", "", "", "555-1212", "1",
        "0",      "0",         "0", "0", "0",     "0",    text.join(u'\n')};
    return legacy::toCp1252(fields.join(QStringLiteral("`~`")));
}

QString scheduleLineAt(const QDateTime &when)
{
    const QTime time = when.time();
    // The hour is on a 12-hour clock: 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM. For
    // example, 14:05 on 2026-09-04 gives "9/4/2026,2:05:00 PM". Month, day and hour are not
    // zero-padded; the minute is.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1/%2/%3,%4:%5:00 %6")
        .arg(when.date().month())
        .arg(when.date().day())
        .arg(when.date().year())
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

} // namespace testSupport
