#include "exchange/nameHints.h"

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

QString keyOf(const QString &folder, const QString &addressPart)
{
    return folder + QChar(u'\0') + addressPart;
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

NameHints &processNameHints()
{
    static NameHints hints;
    return hints;
}

} // namespace messageFile
