/*
 * Formats and parses dates and times by hand rather than through the locale, and holds the
 * replaceable clock. now() reads the installed clock, which is the system clock when setClock was
 * given nullptr or never called.
 */
#include "platform/dates.h"

#include <QRegularExpression>

namespace dates
{

namespace
{
class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
const SystemClock systemClockInstance;
const Clock *installed = nullptr;
} // namespace

const Clock &clock()
{
    return installed ? *installed : systemClockInstance;
}
void setClock(const Clock *c)
{
    installed = c;
}
QDateTime now()
{
    return clock().now();
}

QString shortDate(const QDate &date)
{
    // Month and day are not padded, while the year is padded to four digits: 4 September 2026
    // gives "9/4/2026", and year 26 gives "0026".
    return QStringLiteral("%1/%2/%3")
        .arg(date.month())
        .arg(date.day())
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString longTime(const QTime &time)
{
    // Midnight gives 12 AM, 13:05 gives 1 PM and noon gives 12 PM.
    int hour = time.hour() % 12;
    if (hour == 0)
        hour = 12;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

std::optional<QDate> parseShortDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{1,4})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int month = m.captured(1).toInt();
    const int day = m.captured(2).toInt();
    int year = m.captured(3).toInt();
    // Only one- or two-digit years move: "29" becomes 2029, "30" becomes 1930 and "5" becomes
    // 2005, while a three-digit "123" stays year 123.
    if (m.captured(3).size() <= 2)
        year += year < 30 ? 2000 : 1900;
    // QDate rejects impossible days such as 2/30, and months outside 1..12.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    const int second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // A twelve-hour clock is required: "0:30 AM" and "13:00 PM" are refused.
    if (hour < 1 || hour > 12 || minute > 59 || second > 59)
        return std::nullopt;
    const bool pm = m.captured(4).at(0).toUpper() == u'P';
    // 12 AM becomes hour 0, 12 PM stays 12, and 1 PM becomes 13.
    hour %= 12;
    if (pm)
        hour += 12;
    return QTime(hour, minute, second);
}

} // namespace dates
