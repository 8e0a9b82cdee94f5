#include "store/storeGroup.h"

#include "platform/dates.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/nameHints.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace messageFile
{

namespace
{

// A data sync that takes longer than this tells of a disk whose cache flushes are slow (a
// spinning disk, many solid-state ones): the rest of the group's syncs are then issued together,
// so that the disk merges them into a few flushes. Where flushes are quick, syncing in turn on the
// serving thread costs less processor time than handing syncs to threads.
qint64 slowSyncNs = 2'000'000;

// The threads that wait for the syncs issued together, made once for the program's life (making
// a thread costs more than many syncs).
QThreadPool &syncThreads()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(16);
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

// Syncs the data of the files together, each on a thread of the pool, and waits for all of them;
// the error number of each (0 when its data is on the disk), in the order given.
std::vector<int> syncTogether(const std::vector<int> &fds)
{
    struct Syncs {
        std::mutex mutex;
        std::condition_variable done;
        qsizetype pending = 0;
        std::vector<int> errors;
    };
    const auto syncs = std::make_shared<Syncs>();
    syncs->errors.assign(fds.size(), 0);
    syncs->pending = qsizetype(fds.size());
    for (size_t i = 0; i < fds.size(); ++i) {
        syncThreads().start([syncs, i, fd = fds[i]] {
            const int error = legacy::syncFile(fd, legacy::SyncKind::Data);
            const std::lock_guard lock(syncs->mutex);
            syncs->errors[i] = error;
            if (--syncs->pending == 0)
                syncs->done.notify_all();
        });
    }
    std::unique_lock lock(syncs->mutex);
    syncs->done.wait(lock, [&] { return syncs->pending == 0; });
    return syncs->errors;
}

// What a file of the group that failed in the folder reports.
QString writeFailure(const QString &folder, const QString &why)
{
    return QStringLiteral("A message could not be written in %1: %2").arg(folder, why);
}

} // namespace

void setSlowSyncThreshold(qint64 nanoseconds)
{
    slowSyncNs = nanoseconds;
}

std::vector<int> syncDataOf(const std::vector<int> &fds)
{
    std::vector<int> errors(fds.size(), 0);
    size_t next = 0;
    bool slow = false;
    for (; next < fds.size() && !slow; ++next) {
        if (fds[next] < 0)
            continue;
        QElapsedTimer took;
        took.start();
        errors[next] = legacy::syncFile(fds[next], legacy::SyncKind::Data);
        slow = took.nsecsElapsed() > slowSyncNs;
    }
    std::vector<int> rest;
    std::vector<size_t> places;
    for (; next < fds.size(); ++next) {
        if (fds[next] >= 0) {
            rest.push_back(fds[next]);
            places.push_back(next);
        }
    }
    if (!rest.empty()) {
        const std::vector<int> restErrors = syncTogether(rest);
        for (size_t k = 0; k < rest.size(); ++k)
            errors[places[k]] = restErrors[k];
    }
    return errors;
}

StoreGroup::~StoreGroup()
{
    for (const Pending &file : m_files) {
        if (file.fd >= 0) {
            ::close(file.fd);
            if (!file.tempPath.isEmpty())
                QFile::remove(file.tempPath);
        }
    }
}

qsizetype StoreGroup::add(const QString &folder, const QDateTime &when, const QString &addresses, bool unread,
                          const Message &message)
{
    Pending file;
    file.folder = folder;
    // The search for a free name starts at the message's own second, or, when earlier messages
    // of this address part took that second and the ones after it, right after them. The hints
    // are kept per address part, whatever the ending: a read and an unread file of one stem take
    // the same name.
    file.own = nameSecond(when);
    file.addressPart = fileNameAddressPart(addresses);
    file.rest = file.addressPart + (unread ? unreadExtension : readExtension);
    const QString intended = messageFileName(file.own, file.addressPart, unread);
    // The message is written completely under a temporary name first, one that never ends in
    // ".unr" or ".mes", so that no reader takes it for a message, or without a name (Unnamed).
    // Its data is synced with the group's (commit).
    const QByteArray bytes = storedBytes(message);
    if (m_waiting == Waiting::Unnamed) {
        if (const std::optional<Result<int>> unnamed = legacy::writeUnnamedFile(folder, bytes)) {
            if (unnamed->ok())
                file.fd = unnamed->value();
            else
                file.error = writeFailure(folder, unnamed->error());
            m_files.push_back(std::move(file));
            return qsizetype(m_files.size()) - 1;
        }
    }
    const Result<QString> tempPath = legacy::writeTemporaryFile(
        folder, bytes, [&](const QString &token) { return temporaryName(token, bytes.size(), intended); },
        &file.fd);
    if (tempPath)
        file.tempPath = *tempPath;
    else
        file.error = writeFailure(folder, tempPath.error());
    m_files.push_back(std::move(file));
    return qsizetype(m_files.size()) - 1;
}

QList<Result<QString>> StoreGroup::commit()
{
    // The data of every file first: all of it started on its way to the disk, then each file's
    // sync waits for its own, in turn while the syncs are quick and all the rest together once one
    // is slow.
    if (m_files.size() > 1) {
        for (const Pending &file : m_files) {
            if (file.fd >= 0)
                legacy::startWriteOut(file.fd);
        }
    }
    std::vector<int> fds;
    fds.reserve(m_files.size());
    for (const Pending &file : m_files)
        fds.push_back(file.fd);
    const std::vector<int> errors = syncDataOf(fds);
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (errors[i] != 0)
            m_files[i].error = writeFailure(m_files[i].folder, legacy::systemError(errors[i]));
    }
    // Closed one after the other once all are synced: whoever watches the folder is woken once
    // for them, not between the syncs. A file without a name stays open until it is named (a
    // failed one is gone with its closing).
    for (Pending &file : m_files) {
        if (file.fd < 0 || (file.tempPath.isEmpty() && file.error.isEmpty()))
            continue;
        ::close(file.fd);
        file.fd = -1;
        if (!file.error.isEmpty() && !file.tempPath.isEmpty())
            QFile::remove(file.tempPath);
    }
    // Then the names, in the order of the group, and one sync of each folder for them all. A file
    // that fails keeps its error; one placed keeps its path.
    QStringList folders;
    std::vector<QString> paths(m_files.size());
    NameHints &hints = processNameHints();
    const QDateTime now = nameSecond(dates::now());
    for (size_t i = 0; i < m_files.size(); ++i) {
        Pending &file = m_files[i];
        if (!file.error.isEmpty())
            continue;
        const QString folderKey = QDir::cleanPath(QDir(file.folder).absolutePath());
        const NameHints::SearchStart start = file.own.isValid()
                                                 ? hints.startFor(folderKey, file.addressPart, file.own)
                                                 : NameHints::SearchStart{file.own, file.own};
        QDateTime placedAt;
        const bool unnamed = file.tempPath.isEmpty();
        const Result<QString> result =
            unnamed ? placeUnnamedInFolder(file.fd, file.folder, start.at, file.rest, &placedAt)
                    : placeInFolder(file.tempPath, file.folder, start.at, file.rest, &placedAt);
        if (unnamed) {
            ::close(file.fd);
            file.fd = -1;
        }
        if (result.ok()) {
            hints.remember(folderKey, file.addressPart, start.runFrom, placedAt, now);
            if (!folders.contains(file.folder))
                folders << file.folder;
            paths[i] = result.value();
        } else {
            if (!unnamed)
                QFile::remove(file.tempPath);
            file.error = result.error();
        }
    }
    // A folder whose names may not have reached the disk stores none of the files moved into it:
    // each is taken out again and fails, as one whose data could not be written.
    for (const QString &folder : std::as_const(folders)) {
        const Result<void> synced = legacy::syncFolder(folder);
        if (synced)
            continue;
        for (size_t i = 0; i < m_files.size(); ++i) {
            if (m_files[i].folder != folder || paths[i].isEmpty())
                continue;
            QFile::remove(paths[i]);
            paths[i].clear();
            m_files[i].error = writeFailure(folder, synced.error());
        }
    }
    QList<Result<QString>> results;
    results.reserve(qsizetype(m_files.size()));
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].error.isEmpty())
            results.append(paths[i]);
        else
            results.append(Failure(m_files[i].error));
    }
    m_files.clear();
    return results;
}

} // namespace messageFile
