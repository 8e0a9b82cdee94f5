#include "settings/dataFileDamage.h"

#include "settings/addressBook.h"
#include "settings/positionFile.h"
#include "settings/yourData.h"

#include <QHash>

#include <mutex>

namespace dataFileDamage
{

namespace
{

struct Told {
    std::mutex mutex;
    std::function<void(const QString &notice)> report;
    QHash<QString, legacy::FileStamp> stamps; // the state of each file last told of
};

Told &told()
{
    static Told instance;
    return instance;
}

} // namespace

void setReport(std::function<void(const QString &notice)> report)
{
    Told &t = told();
    const std::lock_guard lock(t.mutex);
    t.report = std::move(report);
    t.stamps.clear();
}

void tell(const QString &path, const std::optional<legacy::FileStamp> &stamp, const QString &notice)
{
    std::function<void(const QString &)> report;
    {
        Told &t = told();
        const std::lock_guard lock(t.mutex);
        if (!t.report)
            return;
        const auto was = t.stamps.constFind(path);
        if (stamp && was != t.stamps.cend() && *was == *stamp)
            return;
        if (stamp)
            t.stamps.insert(path, *stamp);
        else
            t.stamps.remove(path);
        report = t.report;
    }
    // Told outside the lock: the report may read the files again.
    report(notice);
}

void checkDataFiles(const QString &mainDir)
{
    // Only the telling is wanted here: the readers tell of what they find.
    (void)loadYourData(mainDir);
    (void)readEmployeeLines(mainDir);
    (void)readGroups(mainDir);
    positionFile::checkForDamage(mainDir);
}

} // namespace dataFileDamage
