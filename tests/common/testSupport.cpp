#include "common/testSupport.h"

#include "platform/legacyText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testSupport {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QByteArray crlfLines(const QStringList &lines)
{
    return legacy::toCp1252(legacy::joinCrLf(lines));
}

QStringList unreadStored(const QString &mainDir)
{
    return QDir(QDir(mainDir).filePath(QStringLiteral("OldMessages")))
        .entryList({QStringLiteral("*.unr")}, QDir::Files);
}

} // namespace testSupport
