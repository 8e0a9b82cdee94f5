#include "store/queueStore.h"

#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/queueMessage.h"
#include "store/storeGroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using queueFile::QueueContent;
using queueFile::queueEntry;

namespace
{

using WriteResult = QueueStore::WriteResult;
using WriteFailure = QueueStore::WriteFailure;

Failure<WriteFailure> failed(const QString &error)
{
    return Failure(WriteFailure::Failed, error);
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A size in MiB as the user reads it: whole MiB plainly, anything else to two places.
QString mebibytes(qint64 bytes)
{
    constexpr qint64 mib = 1024 * 1024;
    if (bytes % mib == 0)
        return QString::number(bytes / mib);
    return QString::number(double(bytes) / double(mib), 'f', 2);
}

// Why a queue of this size is not read.
QString tooLarge(const QString &path, qint64 size)
{
    return QStringLiteral("%1 is too large: it holds %2 MiB (%3 bytes), and the messages waiting to be sent "
                          "later may take at most %4 MiB (%5 bytes).")
        .arg(nativePath(path), mebibytes(size))
        .arg(size)
        .arg(mebibytes(queueFile::fileLimit))
        .arg(queueFile::fileLimit);
}

// Changes of the queue are made one at a time in the whole process, whichever thread and store
// makes them: each reads the file, builds the new one in temp.dat and renames it over, so two at
// once would lose one of them. (takeOutToTrash makes its change through takeOut: recursive.)
std::recursive_mutex &changeMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

Result<void> renameOver(const QString &temp, const QString &target)
{
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
        return Failure(
            QStringLiteral("%1 cannot be replaced: %2").arg(nativePath(target), legacy::systemError(errno)));
    return {};
}

} // namespace

QueueStore::QueueStore(std::function<QString()> directory, QObject *parent)
    : QObject(parent), m_directory(std::move(directory))
{
}

QueueStore::QueueStore(const QString &directory, QObject *parent)
    : QueueStore([directory] { return directory; }, parent)
{
}

QString QueueStore::directory() const
{
    return m_directory();
}

QString QueueStore::queuePath() const
{
    return QDir(m_directory()).filePath(queueFile::queueFileName);
}

QString QueueStore::tempPath() const
{
    return QDir(m_directory()).filePath(queueFile::tempFileName);
}

qint64 QueueStore::length() const
{
    const QFileInfo info(queuePath());
    return info.isFile() ? info.size() : -1;
}

QueueStore::Stamp QueueStore::stamp() const
{
    struct stat st;
    if (::stat(QFile::encodeName(queuePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            quint64(st.st_dev), quint64(st.st_ino)};
}

Result<QueueContent> QueueStore::read() const
{
    const QString path = queuePath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QueueContent{};
    if (!info.isFile())
        return Failure(QStringLiteral("%1 cannot be read: it is no file").arg(nativePath(path)));
    // A queue over its limit is not read at all; it stays as it is.
    if (info.size() > queueFile::fileLimit)
        return Failure(tooLarge(path, info.size()));
    // Never more than the limit (and one byte) is read, however long the file is or grows.
    const Result<QByteArray> bytes = legacy::readBytes(path, queueFile::fileLimit);
    if (!bytes) {
        if (const QFileInfo grown(path); grown.size() > queueFile::fileLimit)
            return Failure(tooLarge(path, grown.size()));
        return Failure(bytes.error());
    }
    return queueFile::parse(*bytes);
}

Result<QueueContent, WriteFailure> QueueStore::readForChange() const
{
    Result<QueueContent> read = this->read();
    if (!read)
        return failed(read.error());
    return std::move(*read);
}

Result<int, WriteFailure> QueueStore::locate(const queueFile::EntryLocator &which,
                                             QueueContent &content) const
{
    Result<QueueContent, WriteFailure> read = readForChange();
    if (!read)
        return read.failure();
    content = std::move(*read);
    const std::optional<int> found = which.find(content.entries);
    if (!found)
        return Failure(WriteFailure::NotFound,
                       QStringLiteral("%1 holds no such message").arg(nativePath(queuePath())));
    return *found;
}

WriteResult QueueStore::commit(const QByteArray &bytes, const queueEntry &entry,
                               const std::function<Result<void>()> &beforeReplace)
{
    const QString temp = tempPath();
    const QString target = queuePath();
    if (bytes.size() > queueFile::fileLimit)
        return Failure(WriteFailure::Refused,
                       QStringLiteral("The messages waiting to be sent later would take more than %1 MiB "
                                      "(%2 bytes), the most %3 may hold.")
                           .arg(mebibytes(queueFile::fileLimit))
                           .arg(queueFile::fileLimit)
                           .arg(nativePath(target)));
    // A new file each time: whatever stands at the name (left by a stop, a link included) goes,
    // and nothing is written through a link.
    QFile::remove(temp);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failed(QStringLiteral("%1 cannot be written: %2").arg(nativePath(temp), file.errorString()));
    const bool flushed = file.write(bytes) == bytes.size() && file.flush();
    const int syncError = flushed ? legacy::syncFile(file.handle(), legacy::SyncKind::Data) : 0;
    const bool written = flushed && syncError == 0;
    const QString writeError = syncError != 0 ? legacy::systemError(syncError) : file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(temp);
        return failed(QStringLiteral("%1 cannot be written: %2").arg(nativePath(temp), writeError));
    }
    if (beforeReplace) {
        if (const Result<void> checked = beforeReplace(); !checked) {
            QFile::remove(temp);
            return failed(checked.error());
        }
    }
    // One step: fMessage.dat is the old queue up to here and the new one after it.
    if (const Result<void> replaced = m_replace ? m_replace(temp, target) : renameOver(temp, target);
        !replaced) {
        QFile::remove(temp);
        return failed(replaced.error());
    }
    // The rename is on disk once the folder that holds the names is. The new queue stands either
    // way, so its readers are told of the change; the change itself is not known to be stored.
    const Result<void> synced = legacy::syncFolder(QFileInfo(target).absolutePath());
    emit changed();
    if (!synced)
        return Failure(WriteFailure::Unsynced,
                       QStringLiteral("%1 cannot be replaced: %2").arg(nativePath(target), synced.error()));
    return entry;
}

WriteResult QueueStore::append(const queueEntry &entry)
{
    const std::lock_guard lock(changeMutex());
    if (const QString refused = queueFile::refusal(entry); !refused.isEmpty())
        return Failure(WriteFailure::Refused, refused);
    // A file that cannot be read is never replaced by one holding only the new entry.
    const Result<QueueContent, WriteFailure> content = readForChange();
    if (!content)
        return content.failure();
    return commit(queueFile::withAppended(content->bytes(), entry), entry);
}

WriteResult QueueStore::replaceSchedule(const queueFile::EntryLocator &which, const QString &scheduleLine)
{
    return replaceLine(which, &queueEntry::scheduleLine, scheduleLine, &queueFile::withScheduleLine);
}

WriteResult QueueStore::replaceRecipients(const queueFile::EntryLocator &which, const QString &recipientLine)
{
    return replaceLine(which, &queueEntry::recipientLine, recipientLine, &queueFile::withRecipientLine);
}

WriteResult QueueStore::replaceLine(const queueFile::EntryLocator &which, QString queueEntry::*line,
                                    const QString &value,
                                    QByteArray (*rewritten)(const QueueContent &, int, const QString &))
{
    const std::lock_guard lock(changeMutex());
    QueueContent content;
    const Result<int, WriteFailure> found = locate(which, content);
    if (!found)
        return found.failure();
    const int n = *found;
    queueEntry changed = content.entries[n];
    changed.*line = value;
    if (const QString refused = queueFile::refusal(changed); !refused.isEmpty())
        return Failure(WriteFailure::Refused, refused);
    return commit(rewritten(content, n, value), changed);
}

WriteResult QueueStore::takeOut(const queueFile::EntryLocator &which, const BeforeReplaceCheck &beforeReplace)
{
    const std::lock_guard lock(changeMutex());
    QueueContent content;
    const Result<int, WriteFailure> found = locate(which, content);
    if (!found)
        return found.failure();
    const int n = *found;
    const queueEntry entry = content.entries[n];
    std::function<Result<void>()> check;
    if (beforeReplace)
        check = [&] { return beforeReplace(entry); };
    return commit(queueFile::withoutEntry(content, n), entry, check);
}

WriteResult QueueStore::takeOutToTrash(const queueFile::EntryLocator &which, const QString &ownName)
{
    const std::lock_guard lock(changeMutex());
    QString trashCopy;
    const WriteResult r = takeOut(which, [&](const queueEntry &entry) -> Result<void> {
        const Result<QString> saved =
            messageFile::saveTrashCopy(m_directory(), queueFile::toMessage(entry, ownName, entry.recipients(),
                                                                           queueFile::Reading::AsStored));
        if (!saved.ok())
            return Failure(saved.error());
        trashCopy = saved.value();
        return {};
    });
    // The entry is still queued: a copy would make it twice. (When the new queue stands but may
    // not be on the disk, the copy stays: the entry may be gone.)
    if (!r.ok() && r.kind() != WriteFailure::Unsynced && !trashCopy.isEmpty())
        QFile::remove(trashCopy);
    return r;
}

QueueStore::TakeOutResult QueueStore::takeOutAllToTrash(const QList<queueFile::EntryLocator> &which,
                                                        const QString &ownName)
{
    const std::lock_guard lock(changeMutex());
    const Result<QueueContent, WriteFailure> read = readForChange();
    if (!read)
        return read.failure();
    const QueueContent &content = *read;
    QList<queueEntry> taken;
    QSet<int> numbers;
    for (const int n : queueFile::findInTurn(content.entries, which)) {
        if (n < 0)
            continue;
        taken.append(content.entries[n]);
        numbers.insert(n);
    }
    if (taken.isEmpty())
        return Failure(WriteFailure::NotFound,
                       QStringLiteral("%1 holds none of these messages").arg(nativePath(queuePath())));

    // The copies are stored in groups, in the order of the entries (so they get the names that
    // one copy after another would get): one wait for the data and one folder sync per group,
    // and never more files held open at once than a group.
    constexpr qsizetype copiesPerGroup = 256;
    QStringList copies;
    auto writeCopies = [&]() -> Result<void> {
        for (qsizetype from = 0; from < taken.size(); from += copiesPerGroup) {
            messageFile::StoreGroup group;
            QString error;
            for (qsizetype k = from; k < std::min(taken.size(), from + copiesPerGroup); ++k) {
                const queueEntry &entry = taken[k];
                messageFile::addTrashCopy(
                    group, m_directory(),
                    queueFile::toMessage(entry, ownName, entry.recipients(), queueFile::Reading::AsStored));
            }
            for (const Result<QString> &stored : group.commit()) {
                if (stored.ok())
                    copies.append(stored.value());
                else if (error.isEmpty())
                    error = stored.error();
            }
            if (!error.isEmpty())
                return Failure(error);
        }
        return {};
    };
    const WriteResult r = commit(queueFile::withoutEntries(content, numbers), queueEntry(), writeCopies);
    if (!r.ok()) {
        // The entries are still queued: a copy would make them twice. (When the new queue stands
        // but may not be on the disk, the copies stay: the entries may be gone.)
        if (r.kind() != WriteFailure::Unsynced) {
            for (const QString &copy : std::as_const(copies))
                QFile::remove(copy);
        }
        return r.failure();
    }
    return taken;
}
