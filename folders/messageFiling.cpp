/*
 * Carries out the message manager's file commands on stored messages and user folders, and answers
 * each with a FilingResult: empty when done, else a Failure whose text names the path with native
 * separators. A copy is written to a temporary file beside its target, synced, then renamed over
 * the target. A move goes through messageFile::moveFile, and a delete tries a move into Trash
 * before it erases. Emptying Trash and removing a folder share eraseFilesIn, which works through a
 * directory descriptor opened without following links and unlinks only regular files. The
 * selection helpers are plain arithmetic on row numbers.
 */
#include "folders/messageFiling.h"

#include "folders/messageList.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace messageFiling
{

namespace
{

// Every failure built through here is of kind Failed; moveMessage alone builds the Taken kind.
FilingResult failed(const QString &error)
{
    return Failure(FileFailure::Failed, error);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What stands at a path, links not followed.
std::optional<struct stat> statOf(const QString &path)
{
    struct stat st;
    // lstat reports a link as the link itself, so a caller testing S_ISREG or S_ISDIR refuses it;
    // any lstat failure, a missing path included, gives std::nullopt.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

QString userFolderPath(const QString &mainDir, const QString &name)
{
    return messageList::folderPath(mainDir, messageList::receivedEntry) + QLatin1Char('/') + name;
}

// A name that stands for one entry directly inside OldMessages.
bool plainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // With no '/' or '\' and neither "." nor "..", the joined path stays one level inside
    // OldMessages.
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'/' || c == u'\\' || c.category() == QChar::Other_Control;
    });
}

// Erases the regular files directly inside the folder (opened without following a link)
// whose names pass the test. The first failure and the number of failures in the result.
FilingResult eraseFilesIn(const QString &folder, const std::function<bool(const QByteArray &)> &wanted)
{
    // O_NOFOLLOW makes a link at the folder's path fail here, reported as "cannot be read", rather
    // than lead elsewhere.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failed(
            QStringLiteral("%1 cannot be read: %2").arg(native(folder), legacy::systemError(errno)));
    // On success the DIR owns fd and closedir releases it; on failure fd is closed here, after
    // errno is saved, because close may change it.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return failed(QStringLiteral("%1 cannot be read: %2").arg(native(folder), legacy::systemError(e)));
    }
    QString firstError;
    int failures = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || !wanted(name))
            continue;
        struct stat st;
        // fstatat works relative to fd without following links, so links, subfolders and entries
        // gone since the listing are skipped without counting as failures.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // ENOENT means the file vanished between listing and unlinking, so it is not counted.
        if (::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT) {
            // Only the first failure's text is kept. With three failures the result reads "<first
            // path> cannot be erased: <reason> (and 2 more)".
            if (failures++ == 0)
                firstError = QStringLiteral("%1 cannot be erased: %2")
                                 .arg(native(QDir(folder).filePath(QFile::decodeName(name))),
                                      legacy::systemError(errno));
        }
    }
    ::closedir(dir);
    if (failures == 0)
        return {};
    if (failures > 1)
        firstError += QStringLiteral(" (and %1 more)").arg(failures - 1);
    return failed(firstError);
}

} // namespace

// ---- Selection ----

int returnRow(int currentIndex, int selectedCount)
{
    // With focus 7 and 3 rows selected this gives 5, the top of rows 5 to 7; with 1 selected it
    // gives 7.
    return selectedCount == 1 ? currentIndex : currentIndex - selectedCount + 1;
}

std::optional<int> rowToSelect(int returnRow, int rowCount)
{
    if (rowCount <= 0)
        return std::nullopt;
    // With 5 rows a return row of 9 becomes 4, and one of -2 becomes 0.
    return std::clamp(returnRow, 0, rowCount - 1);
}

// ---- Files ----

FilingResult copyMessage(const QString &source, const QString &target)
{
    // Testing before opening refuses a link, a folder or a missing path with one message.
    const auto st = statOf(source);
    if (!st || !S_ISREG(st->st_mode))
        return failed(QStringLiteral("%1 is no message file").arg(native(source)));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("%1 cannot be read: %2").arg(native(source), in.errorString()));
    // The time is read here and set on the finished copy just before the rename, so the target
    // ends up with the source's modification time.
    const QDateTime written = QFileInfo(source).lastModified();
    // Written completely beside the target under a name no listing takes, then renamed over it.
    QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.dorvane-copy-XXXXXX.tmp"));
    // Until setAutoRemove(false), QTemporaryFile deletes its file when it goes out of scope, so
    // every early return leaves no partial file and the target untouched.
    if (!out.open())
        return failed(QStringLiteral("%1 cannot be written: %2").arg(native(target), out.errorString()));
    ::fchmod(out.handle(), st->st_mode & 0777);
    QString error;
    // Copies 64 KiB at a time and stops at the first read or write error.
    while (error.isEmpty() && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (in.error() != QFileDevice::NoError)
            error = QStringLiteral("%1 cannot be read: %2").arg(native(source), in.errorString());
        else if (out.write(chunk) != chunk.size())
            error = QStringLiteral("%1 cannot be written: %2").arg(native(target), out.errorString());
    }
    // Flushing moves Qt's buffered bytes to the descriptor before the sync, so the sync covers all
    // the data.
    if (error.isEmpty() && !out.flush())
        error = QStringLiteral("%1 cannot be written: %2").arg(native(target), out.errorString());
    // syncFile answers with an error number, 0 when done; when an error is already set, the sync
    // is skipped and synced is 0.
    if (const int synced = error.isEmpty() ? legacy::syncFile(out.handle(), legacy::SyncKind::Data) : 0)
        error = QStringLiteral("%1 cannot be written: %2").arg(native(target), legacy::systemError(synced));
    if (!error.isEmpty())
        return failed(error);
    out.setFileTime(written, QFileDevice::FileModificationTime);
    // rename replaces an existing target in one step, so a reader sees either the old file or the
    // complete copy.
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return failed(
            QStringLiteral("%1 cannot be written: %2").arg(native(target), legacy::systemError(errno)));
    // After the rename the temporary name no longer holds the copy, so it must not be removed on
    // leaving.
    out.setAutoRemove(false);
    return {};
}

FilingResult moveMessage(const QString &source, const QString &target)
{
    const Result<void, FileFailure> moved = messageFile::moveFile(source, target);
    if (moved)
        return {};
    // Taken means something stands at the target and the source was left where it was.
    if (moved.kind() == FileFailure::Taken)
        return Failure(FileFailure::Taken, QStringLiteral("%1 exists").arg(native(target)));
    return failed(QStringLiteral("%1 cannot be moved: %2").arg(native(source), moved.error()));
}

FilingResult eraseMessage(const QString &path)
{
    // unlink removes a link at path itself, never what it points to.
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return failed(
            QStringLiteral("%1 cannot be erased: %2").arg(native(path), legacy::systemError(errno)));
    return {};
}

FilingResult deleteMessage(const QString &source, const QString &trashTarget, bool toTrash)
{
    // lstat counts anything at the Trash target, a dangling link included, as taken. A move that
    // finds the target taken after this test falls through to erasing; any other move failure is
    // returned and the message stays.
    if (toTrash && !statOf(trashTarget)) {
        const FilingResult moved = moveMessage(source, trashTarget);
        if (moved.kind() != FileFailure::Taken)
            return moved;
    }
    return eraseMessage(source);
}

FilingResult emptyTrash(const QString &trashFolder)
{
    // The ".mes" test is byte-exact, so "X.MES" stays.
    return eraseFilesIn(trashFolder, [](const QByteArray &name) { return name.endsWith(".mes"); });
}

// ---- User folders ----

QString folderNameRefusal(const QString &mainDir, const QString &name)
{
    // The plainName test comes first so that every later check builds its path one level inside
    // OldMessages.
    if (!plainName(name))
        return QStringLiteral("\"%1\" cannot be the name of a folder.").arg(name);
    // A name of blanks would be an empty entry in the folder list and the menus; one that
    // ends in a blank or a dot reads as another name than the folder's.
    if (name.trimmed().isEmpty())
        return QStringLiteral("\"%1\" cannot be the name of a folder: it holds nothing but blanks.")
            .arg(name);
    if (name.back().isSpace() || name.back() == u'.')
        return QStringLiteral(
                   "\"%1\" cannot be the name of a folder: a folder name cannot end in a blank or a dot.")
            .arg(name);
    // Built-in names are refused in any letter case, and the message spells the built-in folder as
    // the list shows it.
    for (const QString &builtIn : {messageList::receivedEntry, messageList::sentEntry,
                                   messageList::unsentEntry, messageList::trashEntry})
        if (name.compare(builtIn, Qt::CaseInsensitive) == 0)
            return QStringLiteral("The folder \"%1\" exists already.").arg(builtIn);
    // Anything at the path, a file or a link as well, refuses the name.
    if (statOf(userFolderPath(mainDir, name)))
        return QStringLiteral("The folder \"%1\" exists already.").arg(name);
    return {};
}

FilingResult makeFolder(const QString &mainDir, const QString &name)
{
    // The name checks run again here, so makeFolder refuses what folderNameRefusal would.
    if (const QString refused = folderNameRefusal(mainDir, name); !refused.isEmpty())
        return failed(refused);
    const QString path = userFolderPath(mainDir, name);
    // Mode 0777 is reduced by the process umask; a folder made between the check and here makes
    // mkdir fail, reported with its reason.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return failed(
            QStringLiteral("The folder \"%1\" cannot be made: %2").arg(name, legacy::systemError(errno)));
    return {};
}

FilingResult removeFolder(const QString &mainDir, const QString &name)
{
    // Sent and Trash are compared with their exact spelling here.
    if (!plainName(name) || name == messageList::sentEntry || name == messageList::trashEntry)
        return failed(QStringLiteral("You cannot remove this folder!"));
    const QString path = userFolderPath(mainDir, name);
    const auto st = statOf(path);
    if (!st)
        return failed(QStringLiteral("The folder \"%1\" no longer exists.").arg(name));
    // lstat makes a link to a folder count as no folder.
    if (!S_ISDIR(st->st_mode))
        return failed(QStringLiteral("The folder \"%1\" cannot be removed: it is no folder.").arg(name));
    // rmdir is tried whatever erasing gave; the erase result only chooses the text of a failure.
    const FilingResult erased = eraseFilesIn(path, [](const QByteArray &) { return true; });
    // rmdir fails while the folder still holds a subfolder, a link or a file that could not be
    // erased; the message then gives the first erase failure, or else rmdir's own reason.
    if (::rmdir(QFile::encodeName(path).constData()) != 0)
        return failed(QStringLiteral("The folder \"%1\" cannot be removed: %2")
                          .arg(name, erased.ok() ? legacy::systemError(errno) : erased.error()));
    return {};
}

} // namespace messageFiling
