#include "bench/baselineWriting.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace bench
{

bool writeBaselineMessage(const QDir &folder, quint64 number, const QByteArray &bytes, Durability durability)
{
    const QString name = QStringLiteral("%1.mes").arg(number);
    if (durability == Durability::Plain) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        return file.write(bytes) == bytes.size();
    }
    const QString temporary = folder.filePath(QStringLiteral(".%1.tmp").arg(number));
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || !QFile::rename(temporary, folder.filePath(name))) {
        QFile::remove(temporary);
        return false;
    }
    if (durability == Durability::DurableWithFolder) {
        const int fd =
            ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return synced;
    }
    return true;
}

} // namespace bench
