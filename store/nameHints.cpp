#include "store/nameHints.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace messageFile
{

namespace
{

// A run that ended this long before the clock's time no longer helps: new messages have
// later own seconds than its end.
constexpr int pastRunSeconds = 60;

// How many address parts' taken seconds are kept at most (the least used are forgotten first).
constexpr qsizetype knownCapacity = 256;

QString keyOf(const QString &folder, const QString &addressPart)
{
    return folder + QChar(u'\0') + addressPart;
}

// The second a name shows, whatever the time zone does.
qint64 wallSecond(const QDateTime &at)
{
    return QDateTime(at.date(), at.time(), Qt::UTC).toSecsSinceEpoch();
}

QDateTime fromWallSecond(qint64 second, const QDateTime &like)
{
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(second, Qt::UTC);
    return QDateTime(wall.date(), wall.time(), like.timeSpec());
}

} // namespace

NameHints::NameHints(qsizetype capacity) : capacity(std::max<qsizetype>(capacity, 2)) {}

NameHints::SearchStart NameHints::startFor(const QString &folder, const QString &addressPart,
                                           const QDateTime &own) const
{
    const std::lock_guard lock(mutex);
    const auto it = runs.constFind(keyOf(folder, addressPart));
    if (it != runs.cend() && it->from <= own && own <= it->to)
        return {it->to.addSecs(1), it->from};
    return {own, own};
}

void NameHints::remember(const QString &folder, const QString &addressPart, const QDateTime &runFrom,
                         const QDateTime &placed, const QDateTime &now)
{
    if (!runFrom.isValid() || !placed.isValid() || placed < runFrom)
        return;
    const QString key = keyOf(folder, addressPart);
    const std::lock_guard lock(mutex);
    const auto it = runs.find(key);
    if (it == runs.end()) {
        runs.insert(key, Run{runFrom, placed});
        if (runs.size() > capacity)
            prune(now);
        return;
    }
    // Runs that overlap or meet make one run; otherwise the newer search's run replaces the
    // older one (the clock was set back, or the message carries a time of its own).
    if (runFrom <= it->to.addSecs(1) && it->from <= placed.addSecs(1)) {
        it->from = std::min(it->from, runFrom);
        it->to = std::max(it->to, placed);
    } else {
        *it = Run{runFrom, placed};
    }
}

qsizetype NameHints::size() const
{
    const std::lock_guard lock(mutex);
    return runs.size();
}

void NameHints::prune(const QDateTime &now)
{
    // First the runs that lie in the past.
    if (now.isValid()) {
        const QDateTime past = now.addSecs(-pastRunSeconds);
        for (auto it = runs.begin(); it != runs.end();)
            it = it->to < past ? runs.erase(it) : std::next(it);
    }
    if (runs.size() <= capacity - capacity / 4)
        return;
    // Then the runs that reach least far ahead: losing them costs the shortest walks.
    std::vector<std::pair<QDateTime, QString>> byEnd;
    byEnd.reserve(size_t(runs.size()));
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        byEnd.emplace_back(it->to, it.key());
    const size_t drop = byEnd.size() - size_t(capacity / 2);
    std::nth_element(byEnd.begin(), byEnd.begin() + std::ptrdiff_t(drop), byEnd.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < drop; ++i)
        runs.remove(byEnd[i].second);
}

bool NameHints::knowsFolder(const QString &folder, const QString &addressPart) const
{
    const std::lock_guard lock(mutex);
    return known.contains(keyOf(folder, addressPart));
}

void NameHints::addTaken(Taken &t, qint64 second)
{
    // Runs that meet or overlap become one.
    auto next = t.runs.upper_bound(second);
    if (next != t.runs.begin()) {
        auto before = std::prev(next);
        if (before->second >= second)
            return;
        if (before->second + 1 == second) {
            before->second = second;
            if (next != t.runs.end() && next->first == second + 1) {
                before->second = next->second;
                t.runs.erase(next);
            }
            return;
        }
    }
    if (next != t.runs.end() && next->first == second + 1) {
        const qint64 last = next->second;
        t.runs.erase(next);
        t.runs.emplace(second, last);
        return;
    }
    t.runs.emplace(second, second);
}

void NameHints::learnFolder(const QString &folder, const QString &addressPart,
                            const QList<QDateTime> &seconds)
{
    const std::lock_guard lock(mutex);
    Taken &t = known[keyOf(folder, addressPart)];
    for (const QDateTime &at : seconds)
        addTaken(t, wallSecond(at));
    t.lastUse = ++uses;
    if (known.size() > knownCapacity) {
        // The least used half goes; a search that needs one again reads its folder again.
        std::vector<std::pair<quint64, QString>> byUse;
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            byUse.emplace_back(it->lastUse, it.key());
        std::sort(byUse.begin(), byUse.end());
        for (size_t i = 0; i < byUse.size() / 2; ++i)
            known.remove(byUse[i].second);
    }
}

void NameHints::markTaken(const QString &folder, const QString &addressPart, const QDateTime &at)
{
    const std::lock_guard lock(mutex);
    const auto it = known.find(keyOf(folder, addressPart));
    if (it != known.end() && at.isValid())
        addTaken(*it, wallSecond(at));
}

QDateTime NameHints::firstFree(const QString &folder, const QString &addressPart, const QDateTime &from) const
{
    const std::lock_guard lock(mutex);
    const auto it = known.constFind(keyOf(folder, addressPart));
    if (it == known.cend() || !from.isValid())
        return from;
    const qint64 second = wallSecond(from);
    auto next = it->runs.upper_bound(second);
    if (next == it->runs.begin())
        return from;
    const auto run = std::prev(next);
    return run->second < second ? from : fromWallSecond(run->second + 1, from);
}

QDateTime nameSecond(const QDateTime &at)
{
    const QTime time = at.time();
    return QDateTime(at.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
}

NameHints &processNameHints()
{
    static NameHints hints;
    return hints;
}

} // namespace messageFile
