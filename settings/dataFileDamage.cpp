#include "settings/dataFileDamage.h"

#include "settings/addressBook.h"
#include "settings/positionFile.h"
#include "settings/yourData.h"
#include "store/messagePayload.h"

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

// An own name or address that holds the separator (typed into the file by hand: the settings
// window refuses it) is no damage, but every message sent under it is refused; it is told the
// same way, once for each state of the file, under a name of its own so that damage found in the
// same file is told as well.
void checkOwnName(const QString &path, const std::optional<legacy::FileStamp> &stamp, const yourData &data)
{
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("Your name in the settings"), data.ownName},
        {QStringLiteral("Your IP address in the settings"), data.ownAddress}};
    for (const auto &[where, value] : values) {
        if (!payload::cutAtSeparator(value))
            continue;
        tell(path + QStringLiteral(" (own name)"), stamp,
             payload::separatorNotice(where, value,
                                      QStringLiteral("Until it is changed on the \"Address\" page of the "
                                                     "settings, no message can be sent.")));
        return;
    }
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
    const std::optional<legacy::FileStamp> yourDataStamp = legacy::fileStamp(yourDataPath(mainDir));
    if (const Result<yourData> data = loadYourData(mainDir))
        checkOwnName(yourDataPath(mainDir), yourDataStamp, *data);
    (void)readEmployeeLines(mainDir);
    (void)readGroups(mainDir);
    positionFile::checkForDamage(mainDir);
}

} // namespace dataFileDamage
