#include "exchange/messageFile.h"

#include "exchange/messagePayload.h"
#include "exchange/nameHints.h"
#include "platform/dates.h"
#include "platform/legacyText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace messageFile
{

namespace
{

// No more than the first 100 characters of the address list go into a file name.
constexpr int addressPartLimit = 100;

// Only ASCII letters, digits and ". _ -" are allowed; fileNameAddressPart turns anything else
// (commas of joined addresses, "@", blanks, non-ASCII) into "_".
bool allowedInName(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'.' ||
           u == u'_' || u == u'-';
}

// "9/4/2026" -> "9_4_2026", "10:30:15 AM" -> "10_30_15_AM".
QString dateTimePrefix(const QDate &date, const QTime &time)
{
    // splitName finds the date and the time by the first two "-", so none of their own separators
    // may stay in the prefix.
    QString prefix = dates::shortDate(date) + QLatin1Char('-') + dates::longTime(time);
    for (QChar &c : prefix) {
        if (c == u'/' || c == u':' || c == u' ' || c == u',')
            c = u'_';
    }
    return prefix;
}

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// Taken means a file of that name already stands and nothing was moved; only Failed fills *error.
enum class MoveOutcome { Moved, Taken, Failed };

// Moves a file to a new name in the same folder, never replacing what stands there.
MoveOutcome moveWithoutReplacing(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    // renameat2 with RENAME_NOREPLACE checks and moves in one step; EINVAL, ENOSYS or ENOTSUP mean
    // the kernel or file system lacks it, so the hard-link way is tried instead.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::Moved;
    if (errno == EEXIST)
        return MoveOutcome::Taken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        *error = systemError(errno);
        return MoveOutcome::Failed;
    }
#endif
    // File systems without the atomic rename: a hard link fails when the name is taken.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return MoveOutcome::Moved;
    }
    if (errno == EEXIST)
        return MoveOutcome::Taken;
    // File systems without hard links either.
    if (legacy::entryExists(to))
        return MoveOutcome::Taken;
    // The plain rename replaces silently, which is why the name is checked just before it.
    if (::rename(source.constData(), target.constData()) == 0)
        return MoveOutcome::Moved;
    *error = systemError(errno);
    return MoveOutcome::Failed;
}

// Writes the bytes completely to a new temporary file in the folder, named by temporaryName
// for the name it is meant to get. Its name never ends in ".unr" or ".mes", so no reader takes
// it for a message.
bool writeTemporary(const QString &folder, const QByteArray &bytes, const QString &intendedName,
                    QString *tempPath, QString *error)
{
    const QDir dir(folder);
    // Each attempt draws a random 64-bit token as 16 hex digits; NewOnly makes the open fail on an
    // existing name, and only that case tries another token.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString token =
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        // The byte count goes into the name so recoverTemporaryFiles can tell a finished file from
        // one cut off while it was written.
        const QString path = dir.filePath(temporaryName(token, bytes.size(), intendedName));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (legacy::entryExists(path))
                continue;
            *error = file.errorString();
            return false;
        }
        // A short write, a failed flush or a failed fsync all remove the file; only fully synced
        // bytes ever reach a message name.
        bool written = file.write(bytes) == bytes.size() && file.flush();
        if (!written) {
            *error = file.errorString();
        } else if (::fsync(file.handle()) != 0) {
            *error = systemError(errno);
            written = false;
        }
        file.close();
        if (!written) {
            QFile::remove(path);
            return false;
        }
        *tempPath = path;
        return true;
    }
    *error = QStringLiteral("no free temporary name");
    return false;
}

// Splits a file name "<date>-<time>-<rest>" into its date and time and the rest.
struct nameParts {
    QDateTime when;
    QString rest;
};
// "9_4_2026-10_30_15_AM-bob.unr" gives the date "9/4/2026", the time "10:30:15 AM" and the rest
// "bob.unr".
std::optional<nameParts> splitName(const QString &fileName)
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
    // Seconds must be exactly two digits, so "10_30_5_AM" is rejected even if parseTime would
    // accept it.
    if (!date || !time || timeParts[2].size() != 2)
        return std::nullopt;
    return nameParts{QDateTime(*date, *time), fileName.mid(second + 1)};
}

// The stem of a name (without ".unr" / ".mes").
QString stemOf(const QString &fileName)
{
    // Both endings are four characters, dot included.
    if (fileName.endsWith(unreadExtension) || fileName.endsWith(readExtension))
        return fileName.chopped(4);
    return fileName;
}

// A name is taken when a message of that stem stands in the folder, read or unread (so a
// later unread-to-read rename finds its name free), other than the file being renamed.
bool nameTaken(const QDir &dir, const QString &fileName, const QString &self)
{
    const QString stem = stemOf(fileName);
    // Paths are compared cleaned and absolute, so the excluded file matches however its path was
    // spelled; an empty self excludes nothing.
    const QString selfPath = self.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(self).absoluteFilePath());
    // For "X.mes" this checks "X.unr" and "X.mes"; a name with another ending, such as "foo", is
    // checked as itself as well: "foo", "foo.unr", "foo.mes".
    QStringList names{stem + unreadExtension, stem + readExtension};
    if (!names.contains(fileName))
        names.prepend(fileName);
    for (const QString &name : std::as_const(names)) {
        const QString candidate = dir.filePath(name);
        if (legacy::entryExists(candidate) &&
            QDir::cleanPath(QFileInfo(candidate).absoluteFilePath()) != selfPath)
            return true;
    }
    return false;
}

// Moves the source into the folder under firstName or, while that is taken, under
// "<date>-<time>-<rest>" with the time of raiseFrom raised one second at a time, for as long as
// it takes. The first name found taken makes the folder's names of the address part known
// (read once), so that the search jumps past every name known taken. *placedAt gets the time in
// the name it was given (raiseFrom's time when it kept firstName).
saveResult placeFile(const QString &source, const QDir &dir, const QString &firstName,
                     const std::optional<nameParts> &raiseFrom, const QString &self,
                     QDateTime *placedAt = nullptr)
{
    nameHints &hints = processNameHints();
    // The folder's cleaned absolute path is the hints' key, so different spellings of one folder
    // share their hints.
    const QString folderKey = QDir::cleanPath(dir.absolutePath());
    // "bob.unr" gives the address part "bob"; the hints are kept per part regardless of ending.
    const QString addressPart = raiseFrom ? stemOf(raiseFrom->rest) : QString();
    QString error;
    QDateTime t = raiseFrom ? raiseFrom->when : QDateTime();
    for (bool first = true;; first = false) {
        QString name = firstName;
        if (!first) {
            // Without raiseFrom only firstName may be used, so a taken first name ends in an error
            // on the next turn of the loop.
            if (!raiseFrom)
                return {{}, QStringLiteral("%1 exists").arg(dir.filePath(firstName))};
            // The next try is based on t plus one second, passed through the hints' firstFree.
            t = hints.firstFree(folderKey, addressPart, t.addSecs(1));
            name = dateTimePrefix(t.date(), t.time()) + QLatin1Char('-') + raiseFrom->rest;
        }
        // moveWithoutReplacing can still report Taken for a name that appeared after this check;
        // both cases go on to the next second.
        bool taken = nameTaken(dir, name, self);
        const QString target = dir.filePath(name);
        if (!taken) {
            switch (moveWithoutReplacing(source, target, &error)) {
            case MoveOutcome::Moved:
                if (placedAt)
                    *placedAt = t;
                // The second just used is marked taken for later searches in this folder and
                // address part.
                hints.markTaken(folderKey, addressPart, t);
                return {target, {}};
            case MoveOutcome::Taken:
                taken = true;
                break;
            case MoveOutcome::Failed:
                return {{}, QStringLiteral("%1 could not be stored: %2").arg(target, error)};
            }
        }
        if (raiseFrom) {
            // The folder is scanned for this address part only when the hints don't know it yet,
            // so a long run of taken names costs one scan.
            if (!hints.knowsFolder(folderKey, addressPart))
                hints.learnFolder(folderKey, addressPart, scanFolder(dir.path(), addressPart));
            hints.markTaken(folderKey, addressPart, t);
        }
    }
}

// Each header line loses its CR and LF before getting its own CR LF, so a value can never add a
// line; the text keeps its breaks and gets one final CR LF.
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

QStringList middleFields(const payload::messagePayload &m)
{
    return {m.chkUrgent,     m.chkMustReply,        m.txtSubject,       m.txtName,
            m.txtCompany,    m.txtAccountNum,       m.txtPhoneNum,      m.txtExt,
            m.txtFaxNum,     m.chkTelephoned,       m.chkCameToSeeYou,  m.chkWantsToSeeYou,
            m.chkPleaseCall, m.chkReturnedYourCall, m.chkWillCallAgain, m.chkManualFax};
}

} // namespace

// "bob@host,ann" becomes "bob_host_ann"; a longer list is cut to 100 characters first.
QString fileNameAddressPart(const QString &addresses)
{
    QString part = addresses.left(addressPartLimit);
    for (QChar &c : part) {
        if (!allowedInName(c))
            c = u'_';
    }
    return part;
}

// With the date and time of the dateTimePrefix example, an unread message from "bob" gets the name
// "9_4_2026-10_30_15_AM-bob.unr".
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
    // Only the file-name part of the path is parsed; a name not in the "<date>-<time>-<rest>" form
    // gives std::nullopt.
    const auto parts = splitName(QFileInfo(fileName).fileName());
    if (!parts)
        return std::nullopt;
    return parts->when;
}

saveResult storeMessage(const QString &folder, const QDateTime &when, const QString &addresses, bool unread,
                        const QStringList &lines1to20, const QString &text)
{
    if (lines1to20.size() != 20)
        return {{}, QStringLiteral("A message file needs 20 lines before its text")};
    const QDir dir(folder);
    // The search starts at the message's own second or, when earlier messages of this
    // address part took that second and the ones after it, right after them. The hints are
    // kept per address part, whatever the ending: a read and an unread file of one stem
    // take the same name.
    const QDateTime own = when.addMSecs(-when.time().msec());
    const QString addressPart = fileNameAddressPart(addresses);
    const QString rest = addressPart + (unread ? unreadExtension : readExtension);
    const QString folderKey = QDir::cleanPath(dir.absolutePath());
    nameHints &hints = processNameHints();
    const nameHints::searchStart start =
        own.isValid() ? hints.startFor(folderKey, addressPart, own) : nameHints::searchStart{own, own};
    const QString firstName = dateTimePrefix(start.at.date(), start.at.time()) + QLatin1Char('-') + rest;
    QString tempPath;
    QString error;
    // The temporary file is named after the first name tried, even if the file ends up under a
    // later second.
    if (!writeTemporary(folder, fileBytes(lines1to20, text), firstName, &tempPath, &error))
        return {{}, QStringLiteral("A message could not be written in %1: %2").arg(folder, error)};
    QDateTime placedAt;
    saveResult result = placeFile(tempPath, dir, firstName, nameParts{start.at, rest}, QString(), &placedAt);
    if (result.ok())
        hints.remember(folderKey, addressPart, start.runFrom, placedAt, dates::now());
    else
        QFile::remove(tempPath);
    return result;
}

saveResult saveNewMessage(const QString &mainDir, const receivedMessage &m)
{
    // These 13 lines plus one printed 1 or 0 per check must add up to the 20 lines storeMessage
    // demands, or nothing is stored.
    QStringList lines{m.fromName,    m.fromAddress, m.lblDateReceived, m.lblTimeReceived, m.urgent,
                      m.mustReply,   m.lblSubject,  m.lblName,         m.lblCompany,      m.lblAccountNum,
                      m.lblPhoneNum, m.lblExt,      m.lblFaxNum};
    for (bool checked : m.checked)
        lines << legacy::printedNumber(checked ? 1 : 0);
    // New messages go into the received folder, unread, named after the sender's address and the
    // current time.
    return storeMessage(folderOf(mainDir, receivedFolder), dates::now(), m.fromAddress, true, lines,
                        m.txtMessage);
}

saveResult lowMemSave(const QString &mainDir, const QString &request)
{
    const auto message = payload::split(request);
    if (!message)
        return {{}, QStringLiteral("The received text is no message")};
    const QDateTime now = dates::now();
    // The raw request's fields are stored uncleaned; fileBytes still strips line breaks from the
    // 20 header lines. The file is stored with the read ending.
    QStringList lines{message->fromName, message->fromAddress, dates::shortDate(now.date()),
                      dates::longTime(now.time())};
    lines << middleFields(*message);
    return storeMessage(folderOf(mainDir, receivedFolder), now, message->fromAddress, false, lines,
                        message->txtMessage);
}

saveResult saveSentMessage(const QString &mainDir, const QStringList &deliveredNames,
                           const QStringList &deliveredAddresses, const QString &txtData)
{
    const auto message = payload::split(txtData);
    if (!message)
        return {{}, QStringLiteral("The sent text is no message")};
    const QDateTime now = dates::now();
    const QString addresses = deliveredAddresses.join(QLatin1Char(','));
    QStringList lines{deliveredNames.join(QLatin1Char(',')), addresses, dates::shortDate(now.date()),
                      dates::longTime(now.time())};
    lines << middleFields(*message);
    return storeMessage(folderOf(mainDir, sentFolder), now, addresses, false, lines, message->txtMessage);
}

saveResult saveReplyCopy(const QString &mainDir, const QString &toName, const QString &toAddress, bool urgent,
                         bool mustReply, const QString &subject, const QString &text)
{
    const QDateTime now = dates::now();
    QStringList lines{toName,
                      toAddress,
                      dates::shortDate(now.date()),
                      dates::longTime(now.time()),
                      legacy::printedNumber(urgent ? 1 : 0),
                      legacy::printedNumber(mustReply ? 1 : 0),
                      subject};
    // 7 lines, then 6 empty caller fields and 7 "0" flags, make the 20 header lines.
    for (int i = 0; i < 6; ++i)
        lines << QString();
    for (int i = 0; i < 7; ++i)
        lines << QStringLiteral("0");
    return storeMessage(folderOf(mainDir, sentFolder), now, toAddress, false, lines, text);
}

saveResult saveTrashCopy(const QString &mainDir, const QString &ownName, const QString &recipients,
                         const QString &scheduleDate, const QString &scheduleTime,
                         const QStringList &flagAndFieldLines, const QStringList &textLines)
{
    if (flagAndFieldLines.size() != 16)
        return {{}, QStringLiteral("The queued message is incomplete")};
    const auto date = dates::parseShortDate(scheduleDate);
    const auto time = dates::parseTime(scheduleTime);
    const QDateTime when = (date && time) ? QDateTime(*date, *time) : dates::now();
    QStringList lines{ownName, recipients, scheduleDate, scheduleTime};
    lines << flagAndFieldLines;
    return storeMessage(folderOf(mainDir, trashFolder), when, recipients, false, lines,
                        textLines.join(QStringLiteral("\r\n")));
}

QString temporaryName(const QString &token, qint64 length, const QString &intendedName)
{
    // For example ".dorvane-<16 hex digits>-1234-<intended>.tmp"; the leading dot hides it, and
    // ".tmp" keeps it from ending like a message.
    return QStringLiteral(".dorvane-%1-%2-%3.tmp").arg(token).arg(length).arg(intendedName);
}

recoveryResult recoverTemporaryFiles(const QString &folder, bool asUnread)
{
    recoveryResult result;
    const QDir dir(folder);
    static const QRegularExpression pattern(
        QStringLiteral("^\\.dorvane-[0-9a-f]{16}-([0-9]{1,12})-(.+)\\.tmp$"));
    const QStringList names =
        dir.entryList({QStringLiteral(".dorvane-*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        struct stat st;
        // lstat keeps symbolic links and anything that isn't a regular file from being removed or
        // moved.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // not a file of the writers
        const QRegularExpressionMatch match = pattern.match(name);
        QString intended = match.hasMatch() ? match.captured(2) : QString();
        const auto parts = splitName(intended);
        // A file counts as finished only if its name matches, its intended name splits into date,
        // time and rest with a message ending, and its size is non-zero and equals the recorded
        // count.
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
        // The ending is set as asUnread asks, whatever the intended name had.
        intended = stemOf(intended) + (asUnread ? unreadExtension : readExtension);
        const saveResult placed = placeFile(path, dir, intended, splitName(intended), QString());
        if (placed.ok())
            result.recovered << placed.path;
        else
            result.failed << path;
    }
    return result;
}

moveOutcome moveFile(const QString &from, const QString &to, QString *error)
{
    switch (moveWithoutReplacing(from, to, error)) {
    case MoveOutcome::Moved:
        return moveOutcome::Moved;
    case MoveOutcome::Taken:
        return moveOutcome::Taken;
    case MoveOutcome::Failed:
        break;
    }
    return moveOutcome::Failed;
}

saveResult markRead(const QString &unreadPath)
{
    // Only the last three characters are checked, so any name ending in "unr" passes this test.
    if (!unreadPath.endsWith(QStringLiteral("unr")))
        return {{}, QStringLiteral("%1 is no unread message").arg(unreadPath)};
    const QFileInfo info(unreadPath);
    if (!legacy::entryExists(unreadPath))
        return {{}, QStringLiteral("%1 does not exist").arg(unreadPath)};
    // Only the ending changes; when that name is taken, the time in it goes up. The writers'
    // hints play no part here: the file keeps its stem whenever that is free (its own
    // unread file does not take it).
    const QString firstName = info.fileName().chopped(3) + QStringLiteral("mes");
    saveResult result = placeFile(unreadPath, info.dir(), firstName, splitName(firstName), unreadPath);
    if (!result.ok())
        result.error = QStringLiteral("%1 could not be marked as read: %2").arg(unreadPath, result.error);
    return result;
}

saveResult markAcknowledged(const QString &path)
{
    QFile file;
    QString error;
    if (!legacy::openRegularFile(file, path, &error))
        return {{}, error};
    // Reading one byte past fileLimit is how an oversized file is detected without reading all of
    // it.
    QByteArray bytes = file.read(fileLimit + 1);
    const QDateTime modified = QFileInfo(path).lastModified();
    file.close();
    if (bytes.size() > fileLimit)
        return {{}, QStringLiteral("%1 is damaged: it is larger than %2 bytes").arg(path).arg(fileLimit)};
    if (legacy::splitLines(legacy::fromCp1252(bytes)).size() < 21)
        return {{}, QStringLiteral("%1 is damaged: it ends before its text").arg(path)};
    // Line 6 starts after the fifth line end (CR, with the LF after it) and runs to the next CR.
    qsizetype start = 0;
    for (int line = 1; line <= 5; ++line) {
        start = bytes.indexOf('\r', start) + 1;
        if (start < bytes.size() && bytes.at(start) == '\n')
            ++start;
    }
    const qsizetype end = bytes.indexOf('\r', start);
    // A must-reply flag that isn't set leaves the file untouched and reports success.
    if (!legacy::flagSet(legacy::fromCp1252(bytes.mid(start, end - start))))
        return {path, {}};
    bytes.replace(start, end - start, "0");
    if (!legacy::writeFileAtomic(path, bytes))
        return {{}, QStringLiteral("%1 could not be rewritten").arg(path)};
    QFile written(path);
    // Append mode opens the file without truncating it, so its old modification time can be
    // restored.
    if (written.open(QIODevice::Append))
        written.setFileTime(modified, QFileDevice::FileModificationTime);
    return {path, {}};
}

std::array<QString, 7> fileContent::checkFlags() const
{
    return {chkTelephoned,       chkCameToSeeYou,  chkWantsToSeeYou, chkPleaseCall,
            chkReturnedYourCall, chkWillCallAgain, chkManualFax};
}

bool fileContent::urgentSet() const
{
    return legacy::flagSet(chkUrgent);
}
bool fileContent::mustReplySet() const
{
    return legacy::flagSet(chkMustReply);
}

std::array<bool, 7> fileContent::checksSet() const
{
    std::array<bool, 7> set{};
    const auto flags = checkFlags();
    for (size_t i = 0; i < flags.size(); ++i)
        set[i] = legacy::flagSet(flags[i]);
    return set;
}

QString fileContent::txtMessage() const
{
    // The text lines are joined with LF, not with the CR LF stored in the file.
    return textLines.join(QLatin1Char('\n'));
}

std::optional<fileContent> readMessageFile(const QString &path, QString *error)
{
    QStringList lines;
    if (!legacy::readLines(path, lines, fileLimit, error))
        return std::nullopt;
    // At least 21 lines are needed: the 20 header lines and at least one text line, even an empty
    // one.
    if (lines.size() < 21) {
        if (error)
            *error = QStringLiteral("%1 is damaged: it ends before its text").arg(path);
        return std::nullopt;
    }
    fileContent c;
    c.peerNames = lines[0];
    c.peerAddresses = lines[1];
    c.messageDate = lines[2];
    c.messageTime = lines[3];
    c.chkUrgent = lines[4];
    c.chkMustReply = lines[5];
    c.txtSubject = lines[6];
    c.txtName = lines[7];
    c.txtCompany = lines[8];
    c.txtAccountNum = lines[9];
    c.txtPhoneNum = lines[10];
    c.txtExt = lines[11];
    c.txtFaxNum = lines[12];
    c.chkTelephoned = lines[13];
    c.chkCameToSeeYou = lines[14];
    c.chkWantsToSeeYou = lines[15];
    c.chkPleaseCall = lines[16];
    c.chkReturnedYourCall = lines[17];
    c.chkWillCallAgain = lines[18];
    c.chkManualFax = lines[19];
    c.textLines = lines.mid(20);
    return c;
}

} // namespace messageFile
