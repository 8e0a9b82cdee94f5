#include "store/messageFile.h"

#include "platform/dates.h"
#include "platform/legacyText.h"
#include "store/messagePayload.h"
#include "store/nameHints.h"
#include "store/storeGroup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace messageFile
{

namespace
{

constexpr int addressPartLimit = 100;

bool allowedInName(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'.' ||
           u == u'_' || u == u'-';
}

// "9/4/2026" -> "9_4_2026", "10:30:15 AM" -> "10_30_15_AM".
QString dateTimePrefix(const QDate &date, const QTime &time)
{
    QString prefix = dates::shortDate(date) + QLatin1Char('-') + dates::longTime(time);
    for (QChar &c : prefix) {
        if (c == u'/' || c == u':' || c == u' ' || c == u',')
            c = u'_';
    }
    return prefix;
}

// Splits a file name "<date>-<time>-<rest>" into its date and time and the rest.
struct NameParts {
    QDateTime when;
    QString rest;
};
std::optional<NameParts> splitName(const QString &fileName)
{
    const qsizetype first = fileName.indexOf(u'-');
    if (first < 0)
        return std::nullopt;
    const qsizetype second = fileName.indexOf(u'-', first + 1);
    if (second < 0)
        return std::nullopt;
    QString datePart = fileName.left(first);
    datePart.replace(u'_', u'/');
    const QStringList timeParts = fileName.mid(first + 1, second - first - 1).split(u'_');
    if (timeParts.size() != 4)
        return std::nullopt;
    const auto date = dates::parseShortDate(datePart);
    const auto time =
        dates::parseTime(timeParts[0] + u':' + timeParts[1] + u':' + timeParts[2] + u' ' + timeParts[3]);
    if (!date || !time || timeParts[2].size() != 2)
        return std::nullopt;
    return NameParts{QDateTime(*date, *time), fileName.mid(second + 1)};
}

// The stem of a name (without ".unr" / ".mes").
QString stemOf(const QString &fileName)
{
    if (fileName.endsWith(unreadExtension) || fileName.endsWith(readExtension))
        return fileName.chopped(4);
    return fileName;
}

// A name is taken when a message of that stem stands in the folder, read or unread (so a
// later unread-to-read rename finds its name free), other than the file being renamed. The name
// itself is left to the move, which never replaces a file, unless the file being renamed may
// stand there.
bool nameTaken(const QDir &dir, const QString &fileName, const QString &self)
{
    const QString stem = stemOf(fileName);
    const QString selfPath = self.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(self).absoluteFilePath());
    QStringList names{stem + unreadExtension, stem + readExtension};
    if (!names.contains(fileName))
        names.prepend(fileName);
    if (self.isEmpty())
        names.removeOne(fileName);
    for (const QString &name : std::as_const(names)) {
        const QString candidate = dir.filePath(name);
        if (legacy::entryExists(candidate) &&
            QDir::cleanPath(QFileInfo(candidate).absoluteFilePath()) != selfPath)
            return true;
    }
    return false;
}

// The dates and times in the names of the stored messages of an address part in a folder (read
// and unread alike).
QList<QDateTime> scanFolder(const QString &folder, const QString &addressPart)
{
    QList<QDateTime> seconds;
    const QString unread = QLatin1Char('-') + addressPart + unreadExtension;
    const QString read = QLatin1Char('-') + addressPart + readExtension;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden);
    while (it.hasNext()) {
        const QString name = it.next().section(QLatin1Char('/'), -1);
        if (!name.endsWith(unread) && !name.endsWith(read))
            continue;
        // The address part must be the whole rest of the name, not the end of a longer one.
        const QString stem = name.chopped(4);
        const auto at = dateTimeOfFileName(name);
        if (at && messageFileName(*at, addressPart, true).chopped(4) == stem)
            seconds << *at;
    }
    return seconds;
}

// How a file gets the name it is placed under: Taken when the name stands already.
using Mover = std::function<Result<void, FileFailure>(const QString &target)>;

// Gives the file its name in the folder with moveTo: firstName or, while that is taken,
// "<date>-<time>-<rest>" with the time of raiseFrom raised one second at a time, for as long as
// it takes. The first name found taken makes the folder's names of the address part known
// (read once), so that the search jumps past every name known taken. *placedAt gets the time in
// the name it was given (raiseFrom's time when it kept firstName).
Result<QString> placeWith(const Mover &moveTo, const QDir &dir, const QString &firstName,
                          const std::optional<NameParts> &raiseFrom, const QString &self,
                          QDateTime *placedAt = nullptr)
{
    NameHints &hints = processNameHints();
    const QString folderKey = QDir::cleanPath(dir.absolutePath());
    const QString addressPart = raiseFrom ? stemOf(raiseFrom->rest) : QString();
    QDateTime t = raiseFrom ? nameSecond(raiseFrom->when) : QDateTime();
    for (bool first = true;; first = false) {
        QString name = firstName;
        if (!first) {
            if (!raiseFrom)
                return Failure(QStringLiteral("%1 exists").arg(dir.filePath(firstName)));
            t = hints.firstFree(folderKey, addressPart, t.addSecs(1));
            name = dateTimePrefix(t.date(), t.time()) + QLatin1Char('-') + raiseFrom->rest;
        }
        bool taken = nameTaken(dir, name, self);
        const QString target = dir.filePath(name);
        if (!taken) {
            const Result<void, FileFailure> moved = moveTo(target);
            if (moved) {
                if (placedAt)
                    *placedAt = t;
                hints.markTaken(folderKey, addressPart, t);
                return target;
            }
            if (moved.kind() == FileFailure::Failed)
                return Failure(QStringLiteral("%1 could not be stored: %2").arg(target, moved.error()));
            taken = true;
        }
        if (raiseFrom) {
            if (!hints.knowsFolder(folderKey, addressPart))
                hints.learnFolder(folderKey, addressPart, scanFolder(dir.path(), addressPart));
            hints.markTaken(folderKey, addressPart, t);
        }
    }
}

Result<QString> placeFile(const QString &source, const QDir &dir, const QString &firstName,
                          const std::optional<NameParts> &raiseFrom, const QString &self,
                          QDateTime *placedAt = nullptr)
{
    return placeWith([&source](const QString &target) { return moveFile(source, target); }, dir, firstName,
                     raiseFrom, self, placedAt);
}

QByteArray fileBytes(const QStringList &lines1to20, const QString &text)
{
    QString out;
    for (const QString &line : lines1to20) {
        out += payload::withoutLineBreaks(line);
        out += QStringLiteral("\r\n");
    }
    out += text;
    out += QStringLiteral("\r\n");
    return legacy::toCp1252(out);
}

QString folderOf(const QString &mainDir, const QString &relative)
{
    return QDir(mainDir).filePath(relative);
}

// A message from lines 1-20 of a stored file (or of lines that hold the same values).
Message fromStoredLines(const QStringList &lines)
{
    Message m;
    m.fromName = lines[0];
    m.fromAddress = lines[1];
    m.messageDate = lines[2];
    m.messageTime = lines[3];
    m.setUrgentToManualFax(lines.mid(4, Message::urgentToManualFaxCount), &Flag::fromLine);
    return m;
}

} // namespace

Message stampedNow(Message message, const QDateTime &now)
{
    message.messageDate = dates::shortDate(now.date());
    message.messageTime = dates::longTime(now.time());
    return message;
}

QString fileNameAddressPart(const QString &addresses)
{
    QString part = addresses.left(addressPartLimit);
    for (QChar &c : part) {
        if (!allowedInName(c))
            c = u'_';
    }
    return part;
}

QString messageFileName(const QDate &date, const QTime &time, const QString &addresses, bool unread)
{
    return dateTimePrefix(date, time) + QLatin1Char('-') + fileNameAddressPart(addresses) +
           (unread ? unreadExtension : readExtension);
}

QString messageFileName(const QDateTime &when, const QString &addresses, bool unread)
{
    return messageFileName(when.date(), when.time(), addresses, unread);
}

std::optional<QDateTime> dateTimeOfFileName(const QString &fileName)
{
    const auto parts = splitName(QFileInfo(fileName).fileName());
    if (!parts)
        return std::nullopt;
    return parts->when;
}

QStringList storedLines(const Message &m)
{
    return QStringList{m.fromName, m.fromAddress, m.messageDate, m.messageTime} + m.urgentToManualFax();
}

QByteArray storedBytes(const Message &message)
{
    return fileBytes(storedLines(message), message.txtMessage);
}

namespace
{
// placeInFolder, the file given its name by moveTo.
Result<QString> placeInFolderWith(const Mover &moveTo, const QString &folder, const QDateTime &from,
                                  const QString &rest, QDateTime *placedAt)
{
    const QString firstName = dateTimePrefix(from.date(), from.time()) + QLatin1Char('-') + rest;
    return placeWith(moveTo, QDir(folder), firstName, NameParts{from, rest}, QString(), placedAt);
}
} // namespace

Result<QString> placeInFolder(const QString &source, const QString &folder, const QDateTime &from,
                              const QString &rest, QDateTime *placedAt)
{
    return placeInFolderWith([&source](const QString &target) { return moveFile(source, target); }, folder,
                             from, rest, placedAt);
}

Result<QString> placeUnnamedInFolder(int fd, const QString &folder, const QDateTime &from,
                                     const QString &rest, QDateTime *placedAt)
{
    const auto link = [fd](const QString &target) -> Result<void, FileFailure> {
        const int error = legacy::linkUnnamedFile(fd, target);
        if (error == 0)
            return {};
        if (error == EEXIST)
            return Failure(FileFailure::Taken, QStringLiteral("%1 exists").arg(target));
        return Failure(FileFailure::Failed, legacy::systemError(error));
    };
    return placeInFolderWith(link, folder, from, rest, placedAt);
}

Result<QString> storeMessage(const QString &folder, const QDateTime &when, const QString &addresses,
                             bool unread, const Message &message)
{
    StoreGroup group;
    group.add(folder, when, addresses, unread, message);
    return group.commit().constFirst();
}

qsizetype addNewMessage(StoreGroup &group, const QString &mainDir, const Message &message, bool asRead,
                        const std::optional<QDateTime> &when)
{
    // Urgent as the window holds it ("1" or nothing), must-acknowledge as it came, the checks
    // as printed numbers.
    Message stored = message;
    stored.chkUrgent =
        Flag(message.chkUrgent.isSet(), message.chkUrgent.isSet() ? QStringLiteral("1") : QString());
    for (Flag &check : stored.checks)
        check = Flag(check.isSet(), legacy::printedNumber(check.isSet() ? 1 : 0));
    return group.add(folderOf(mainDir, receivedFolder), when ? *when : dates::now(), message.fromAddress,
                     !asRead, stored);
}

Result<QString> saveNewMessage(const QString &mainDir, const Message &message)
{
    StoreGroup group;
    addNewMessage(group, mainDir, message);
    return group.commit().constFirst();
}

Result<QString> lowMemSave(const QString &mainDir, const Message &message)
{
    const QDateTime now = dates::now();
    return storeMessage(folderOf(mainDir, receivedFolder), now, message.fromAddress, false,
                        stampedNow(message, now));
}

Result<QString> saveSentMessage(const QString &mainDir, const QStringList &deliveredNames,
                                const QStringList &deliveredAddresses, const Message &message,
                                const std::optional<QDateTime> &at)
{
    Message sent = message;
    const QDateTime now = at ? *at : dates::now();
    sent.fromName = deliveredNames.join(QLatin1Char(','));
    sent.fromAddress = deliveredAddresses.join(QLatin1Char(','));
    return storeMessage(folderOf(mainDir, sentFolder), now, sent.fromAddress, false, stampedNow(sent, now));
}

Result<QString> saveReplyCopy(const QString &mainDir, const QString &toName, const QString &toAddress,
                              const Message &reply, const std::optional<QDateTime> &at)
{
    const QDateTime now = at ? *at : dates::now();
    Message m = reply;
    m.fromName = toName;
    m.fromAddress = toAddress;
    // The two flags as printed numbers.
    auto printed = [](const Flag &flag) {
        return Flag(flag.isSet(), legacy::printedNumber(flag.isSet() ? 1 : 0));
    };
    m.chkUrgent = printed(reply.chkUrgent);
    m.chkMustReply = printed(reply.chkMustReply);
    return storeMessage(folderOf(mainDir, sentFolder), now, toAddress, false, stampedNow(m, now));
}

Result<QString> saveTrashCopy(const QString &mainDir, const Message &queued)
{
    StoreGroup group;
    addTrashCopy(group, mainDir, queued);
    return group.commit().constFirst();
}

qsizetype addTrashCopy(StoreGroup &group, const QString &mainDir, const Message &queued)
{
    const auto date = dates::parseShortDate(queued.messageDate);
    const auto time = dates::parseTime(queued.messageTime);
    const QDateTime when = (date && time) ? QDateTime(*date, *time) : dates::now();
    return group.add(folderOf(mainDir, trashFolder), when, queued.fromAddress, false, queued);
}

QString temporaryName(const QString &token, qint64 length, const QString &intendedName)
{
    return QStringLiteral(".dorvane-%1-%2-%3.tmp").arg(token).arg(length).arg(intendedName);
}

RecoveryResult recoverTemporaryFiles(const QString &folder, bool asUnread)
{
    RecoveryResult result;
    const QDir dir(folder);
    static const QRegularExpression pattern(
        QStringLiteral("^\\.dorvane-[0-9a-f]{16}-([0-9]{1,12})-(.+)\\.tmp$"));
    // The temporary names are picked here, as the name filter ".dorvane-*.tmp" would (in any
    // case): a filter costs a pattern compiled at every start.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeIf([](const QString &name) {
        return !name.startsWith(QLatin1String(".dorvane-"), Qt::CaseInsensitive) ||
               !name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive);
    });
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // not a file of the writers
        const QRegularExpressionMatch match = pattern.match(name);
        QString intended = match.hasMatch() ? match.captured(2) : QString();
        const auto parts = splitName(intended);
        const bool complete = match.hasMatch() && parts && st.st_size > 0 &&
                              qint64(st.st_size) == match.captured(1).toLongLong() &&
                              (intended.endsWith(unreadExtension) || intended.endsWith(readExtension));
        if (!complete) {
            // Cut off while it was written (or of no writer's making): nothing of it is a message.
            if (QFile::remove(path))
                result.removed << path;
            else
                result.failed << path;
            continue;
        }
        intended = stemOf(intended) + (asUnread ? unreadExtension : readExtension);
        const Result<QString> placed = placeFile(path, dir, intended, splitName(intended), QString());
        if (placed)
            result.recovered << *placed;
        else
            result.failed << path;
    }
    return result;
}

Result<void, FileFailure> moveFile(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto taken = [&] { return Failure(FileFailure::Taken, QStringLiteral("%1 exists").arg(to)); };
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno == EEXIST)
        return taken();
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Failure(FileFailure::Failed, legacy::systemError(errno));
#endif
    // File systems without the atomic rename: a hard link fails when the name is taken.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return {};
    }
    if (errno == EEXIST)
        return taken();
    // File systems without hard links either.
    if (legacy::entryExists(to))
        return taken();
    if (::rename(source.constData(), target.constData()) == 0)
        return {};
    return Failure(FileFailure::Failed, legacy::systemError(errno));
}

Result<QString> markRead(const QString &unreadPath)
{
    if (!unreadPath.endsWith(QStringLiteral("unr")))
        return Failure(QStringLiteral("%1 is no unread message").arg(unreadPath));
    const QFileInfo info(unreadPath);
    if (!legacy::entryExists(unreadPath))
        return Failure(QStringLiteral("%1 does not exist").arg(unreadPath));
    // Only the ending changes; when that name is taken, the time in it goes up. The writers'
    // hints play no part here: the file keeps its stem whenever that is free (its own
    // unread file does not take it).
    const QString firstName = info.fileName().chopped(3) + QStringLiteral("mes");
    Result<QString> result = placeFile(unreadPath, info.dir(), firstName, splitName(firstName), unreadPath);
    if (!result)
        return Failure(QStringLiteral("%1 could not be marked as read: %2").arg(unreadPath, result.error()));
    return result;
}

Result<QString, AckFailure> markAcknowledged(const QString &path, bool acknowledged)
{
    const auto failed = [](const QString &why) { return Failure(AckFailure::Failed, why); };
    const auto gone = [&path] {
        return Failure(AckFailure::Gone, QStringLiteral("%1 does not exist").arg(path));
    };
    const QByteArray target = QFile::encodeName(path);
    // The file as it is now: the one to be replaced, and no other that takes its name meanwhile.
    struct stat before;
    if (::lstat(target.constData(), &before) != 0)
        return errno == ENOENT ? gone()
                               : failed(QStringLiteral("%1: %2").arg(path, legacy::systemError(errno)));
    if (testing::afterAcknowledgementLook)
        testing::afterAcknowledgementLook(path);
    const Result<QByteArray> read = legacy::readBytes(path, fileLimit);
    // A file renamed between the look and the read (a message window filing it as read the
    // moment its acknowledgement is noted) is gone from here, as if it had gone before the look:
    // the caller notes it where it went.
    if (!read)
        return legacy::entryExists(path) ? failed(read.error()) : gone();
    QByteArray bytes = *read;
    if (legacy::splitLines(legacy::fromCp1252(bytes)).size() < 21)
        return failed(QStringLiteral("%1 is damaged: it ends before its text").arg(path));
    // Line 6 starts after the fifth line end (CR, with the LF after it) and runs to the next CR.
    qsizetype start = 0;
    for (int line = 1; line <= 5; ++line) {
        start = bytes.indexOf('\r', start) + 1;
        if (start < bytes.size() && bytes.at(start) == '\n')
            ++start;
    }
    const qsizetype end = bytes.indexOf('\r', start);
    if (legacy::flagSet(legacy::fromCp1252(bytes.mid(start, end - start))) != acknowledged)
        return path;
    bytes.replace(start, end - start, acknowledged ? "0" : "1");

    const QString notRewritten = QStringLiteral("%1 could not be rewritten").arg(path);
    const QFileInfo info(path);
    const Result<QString> temporary = legacy::writeTemporaryFile(
        info.path(), bytes,
        [&info](const QString &token) { return QStringLiteral(".%1.%2.tmp").arg(info.fileName(), token); },
        before.st_mode & 07777);
    if (!temporary)
        return failed(notRewritten + QStringLiteral(": ") + temporary.error());
    const QByteArray written = QFile::encodeName(*temporary);
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ::utimensat(AT_FDCWD, written.constData(), times, AT_SYMLINK_NOFOLLOW);
    // The file may be renamed or moved while this runs (a message window filing it as read, the
    // message manager): the new content only ever takes the place of the file read, and a name
    // that has gone is never made again, which would leave the message twice.
    const auto sameFile = [&before](const QByteArray &name) {
        struct stat now;
        return ::lstat(name.constData(), &now) == 0 && now.st_dev == before.st_dev &&
               now.st_ino == before.st_ino;
    };
    const auto dropTemporary = [&written] { ::unlink(written.constData()); };
    if (::renameat2(AT_FDCWD, written.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        if (sameFile(written)) {
            dropTemporary(); // the content before
            return path;
        }
        // Another file took the name after the read: it gets its place back.
        if (::renameat2(AT_FDCWD, written.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0)
            dropTemporary();
        return gone();
    }
    const int why = errno;
    if (why != EINVAL && why != ENOSYS && why != ENOTSUP) {
        dropTemporary();
        return why == ENOENT ? gone()
                             : failed(notRewritten + QStringLiteral(": ") + legacy::systemError(why));
    }
    // File systems that cannot swap two names: replaced when the file read still stands there.
    if (!sameFile(target)) {
        dropTemporary();
        return gone();
    }
    if (::rename(written.constData(), target.constData()) != 0) {
        const int renameWhy = errno;
        dropTemporary();
        return failed(notRewritten + QStringLiteral(": ") + legacy::systemError(renameWhy));
    }
    return path;
}

Result<Message> readMessageFile(const QString &path)
{
    const Result<QStringList> lines = legacy::readLines(path, fileLimit);
    if (!lines)
        return Failure(lines.error());
    if (lines->size() < 21)
        return Failure(QStringLiteral("%1 is damaged: it ends before its text").arg(path));
    Message m = fromStoredLines(*lines);
    m.txtMessage = lines->mid(20).join(QLatin1Char('\n'));
    return m;
}

} // namespace messageFile
