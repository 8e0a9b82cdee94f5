// Least reader until the settings file unit is complete.
#include "settings/yourData.h"

#include "platform/legacyText.h"

#include <QDir>

QString yourDataPath(const QString &mainDir) { return QDir(mainDir).filePath(QStringLiteral("yourdata.dat")); }

std::optional<yourData> loadYourData(const QString &mainDir)
{
    QStringList lines;
    if (!legacy::readLines(yourDataPath(mainDir), lines))
        return std::nullopt;
    yourData d;
    auto at = [&](int i) { return i < lines.size() ? lines[i].trimmed() : QString(); };
    d.ownName = at(0);
    d.ownAddress = at(1);
    d.linesRead = int(lines.size());
    return d;
}
