/*
 * Stores each message as its own file named by its number with a ".mes" ending. Plain creates the
 * file and writes it directly. The durable modes write a hidden ".N.tmp" file, fsync it and rename
 * it into place, and DurableWithFolder also fsyncs the folder. writeBaselineGroup does the same
 * work for a whole group at once: it opens and writes every temporary, starts writeback on all of
 * them, waits for their data through messageFile::syncDataOf, renames each one and syncs the
 * folder once.
 */
#include "bench/baselineWriting.h"

#include "store/storeGroup.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace bench
{

namespace
{

// Makes the names in the folder durable.
bool syncFolder(const QDir &folder)
{
    // A directory opened read-only with O_DIRECTORY gives a descriptor that fsync accepts, and
    // that fsync commits the folder's entries, such as renames.
    const int fd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    // The descriptor is closed whether or not fsync succeeded.
    if (fd >= 0)
        ::close(fd);
    return synced;
}

} // namespace

bool writeBaselineMessage(const QDir &folder, quint64 number, const QByteArray &bytes, Durability durability)
{
    const QString name = QStringLiteral("%1.mes").arg(number);
    if (durability == Durability::Plain) {
        QFile file(folder.filePath(name));
        // NewOnly fails when the name already exists, so a number that is already stored is never
        // overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        return file.write(bytes) == bytes.size();
    }
    const QString temporary = folder.filePath(QStringLiteral(".%1.tmp").arg(number));
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // flush hands QFile's buffer to the kernel before fsync; without it, bytes still in that
    // buffer would miss the sync.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    // The final name appears only after the data is synced, so it never points at a partial file.
    if (!written || !QFile::rename(temporary, folder.filePath(name))) {
        QFile::remove(temporary);
        return false;
    }
    if (durability == Durability::DurableWithFolder)
        return syncFolder(folder);
    return true;
}

bool writeBaselineGroup(const QDir &folder, quint64 firstNumber, const QList<QByteArray> &messages)
{
    bool ok = true;
    std::vector<int> fds;
    QStringList temporaries;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Each message gets a slot in fds and temporaries even when its open fails (fd -1), so
        // indexes match messages and errors.
        const QString temporary = folder.filePath(QStringLiteral(".%1.tmp").arg(firstNumber + quint64(i)));
        const int fd =
            ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const QByteArray &bytes = messages[i];
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            ok = false;
        fds.push_back(fd);
        temporaries << temporary;
    }
    // A length of 0 means up to the end of the file. Writeback starts on every file before any
    // sync waits.
    for (const int fd : fds) {
        if (fd >= 0)
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // The program's own way with a group's data syncs: in turn while quick, the rest from threads
    // once one is slow (a busy or slow disk), so that the baseline stays the floor there too.
    const std::vector<int> errors = messageFile::syncDataOf(fds);
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] >= 0 && errors[i] != 0)
            ok = false;
        if (fds[i] >= 0)
            ::close(fds[i]);
    }
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Each rename is attempted even after an earlier failure, and any failed rename sets ok to
        // false.
        if (!QFile::rename(temporaries[i],
                           folder.filePath(QStringLiteral("%1.mes").arg(firstNumber + quint64(i)))))
            ok = false;
    }
    // The folder sync comes first in the expression, so it runs even when ok is already false.
    return syncFolder(folder) && ok;
}

} // namespace bench
