#include "store/storeGroup.h"

#include "platform/dates.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/nameHints.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace messageFile
{

StoreGroup::~StoreGroup()
{
    for (const Pending &file : m_files) {
        if (file.fd >= 0) {
            ::close(file.fd);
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
    // ".unr" or ".mes", so that no reader takes it for a message. Its data is synced with the
    // group's (commit).
    const QByteArray bytes = storedBytes(message);
    const Result<QString> tempPath = legacy::writeTemporaryFile(
        folder, bytes, [&](const QString &token) { return temporaryName(token, bytes.size(), intended); },
        &file.fd);
    if (tempPath)
        file.tempPath = *tempPath;
    else
        file.error = QStringLiteral("A message could not be written in %1: %2").arg(folder, tempPath.error());
    m_files.push_back(std::move(file));
    return qsizetype(m_files.size()) - 1;
}

QList<Result<QString>> StoreGroup::commit()
{
    // The data of every file first: all of it started on its way to the disk, then each file's
    // sync waits for its own.
    if (m_files.size() > 1) {
        for (const Pending &file : m_files) {
            if (file.fd >= 0)
                legacy::startWriteOut(file.fd);
        }
    }
    for (Pending &file : m_files) {
        if (file.fd < 0)
            continue;
        if (const int error = legacy::syncFile(file.fd, legacy::SyncKind::Data); error != 0)
            file.error = QStringLiteral("A message could not be written in %1: %2")
                             .arg(file.folder, legacy::systemError(error));
    }
    // Closed one after the other once all are synced: whoever watches the folder is woken once
    // for them, not between the syncs.
    for (Pending &file : m_files) {
        if (file.fd < 0)
            continue;
        ::close(file.fd);
        file.fd = -1;
        if (!file.error.isEmpty())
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
        const Result<QString> result =
            placeInFolder(file.tempPath, file.folder, start.at, file.rest, &placedAt);
        if (result.ok()) {
            hints.remember(folderKey, file.addressPart, start.runFrom, placedAt, now);
            if (!folders.contains(file.folder))
                folders << file.folder;
            paths[i] = result.value();
        } else {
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
            m_files[i].error =
                QStringLiteral("A message could not be written in %1: %2").arg(folder, synced.error());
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
