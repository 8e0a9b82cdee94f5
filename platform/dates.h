#pragma once
// Dates and times in the forms the data files and file names use, whatever the locale:
// short date "M/d/yyyy" (9/4/2026) and long time "h:mm:ss AM" (10:30:15 AM).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace dates
{

// The program's clock. The program context installs the clock it is given (tests give it one
// of their own).
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};
// The installed clock (the system clock unless a test installed another).
const Clock &clock();
// Installs a clock (nullptr puts the system clock back). The caller keeps ownership.
void setClock(const Clock *clock);
QDateTime now();

QString shortDate(const QDate &date); // "9/4/2026"
QString longTime(const QTime &time);  // "10:30:15 AM", "12:05:00 PM"
// Accepts "M/d/yyyy" and "M/d/yy" (two-digit years are 1930..2029); blanks around the text
// are ignored. std::nullopt when the text is no valid date.
std::optional<QDate> parseShortDate(const QString &text);
// Accepts "h:mm:ss AM" and "h:mm AM" (AM/PM in any letter case, the blank before it
// optional). std::nullopt when the text is no valid time.
std::optional<QTime> parseTime(const QString &text);

} // namespace dates
