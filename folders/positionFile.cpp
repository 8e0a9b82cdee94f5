/*
 * Gives the position file's path inside the main directory, and default places computed from the
 * screen width and height. For example, sw 20000 and sh 15000 give 700, 18500, 6360, 8850, 4320
 * and 5575. Parsing, printing, reading and saving return nothing, the defaults or false.
 */
#include "folders/positionFile.h"

#include <QDir>

namespace positionFile {

QString path(const QString &mainDir) { return QDir(mainDir).filePath(fileName); }
positionData defaults(int sw, int sh)
{
    return {700, double(sw) - 1500, 6360, 8850, double(sh) / 2 - 3180, double(sw) / 2 - 4425};
}
QString printedValue(double) { return {}; }
std::optional<positionData> parse(const QStringList &) { return std::nullopt; }
positionData readPosition(const QString &, int sw, int sh, QString *) { return defaults(sw, sh); }
bool saveCounterPlace(const QString &, double, double, int, int, QString *) { return false; }
bool saveManagerPlace(const QString &, double, double, double, double, int, int, QString *) { return false; }

} // namespace positionFile
