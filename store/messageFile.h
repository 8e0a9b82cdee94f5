#pragma once
// Stored messages: one text file per message under <mainDir>/OldMessages/, named
// "<date>-<time>-<addresses>.unr" (unread) or ".mes" (read), Windows-1252, CR LF lines:
//   1 peerNames, 2 peerAddresses, 3 messageDate, 4 messageTime,
//   5 urgent, 6 must acknowledge, 7 subject, 8-13 caller's name, company, account number,
//   telephone, extension, fax, 14-20 the seven check flags, 21 to the end the text.
//
// Every writer gives the final full path, or says what went wrong (nothing is left behind
// then). Every writer writes the file under a temporary name in the target folder and moves it
// into place without ever replacing a stored file: when the name is taken, the time in
// the name goes up one second at a time until the name is free. A burst from one address
// continues after the seconds its earlier messages took (see nameHints.h), so it does not
// walk past them again. Values of lines 1-20 keep to their line (a CR or LF in them
// becomes a blank).
#include "platform/result.h"
#include "store/message.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>

namespace messageFile
{

class StoreGroup; // store/storeGroup.h

// Folder names under the program directory.
inline const QString receivedFolder = QStringLiteral("OldMessages");
inline const QString sentFolder = QStringLiteral("OldMessages/Sent");
inline const QString trashFolder = QStringLiteral("OldMessages/Trash");
inline const QString unreadExtension = QStringLiteral(".unr");
inline const QString readExtension = QStringLiteral(".mes");

// The address part of a file name: "/", ":", " " and "," become "_", so does every other
// character outside 0-9 A-Z a-z . _ -; cut at 100 characters.
QString fileNameAddressPart(const QString &addresses);
// short date "-" long time "-" address part, "/", ":" and " " of date and time as "_",
// then ".unr" (unread) or ".mes". Example: 9_4_2026-10_30_15_AM-10.0.0.5.unr
QString messageFileName(const QDate &date, const QTime &time, const QString &addresses, bool unread);
QString messageFileName(const QDateTime &when, const QString &addresses, bool unread);
// Reads the date and time back from a name built by messageFileName (std::nullopt when
// the name does not have that form).
std::optional<QDateTime> dateTimeOfFileName(const QString &fileName);

// A message read from a peer or a sender's payload, stamped with the moment it came (its date
// and time as shown).
Message stampedNow(Message message, const QDateTime &now);

// The one conversion between a message and a stored file: lines 1-20 (the peers' names and
// addresses, the date and time as written, each flag's text, the subject and the caller's
// details), the text following them. readMessageFile reads one back.
QStringList storedLines(const Message &message);

// SaveNewMessage: <mainDir>/OldMessages/<now>-<fromAddress>.unr; lines 1-4 the sender and
// the arrival date and time as shown, line 5 "1" for urgent or empty, line 6 the
// must-acknowledge flag as received, 7-13 the captions, 14-20 " 1 " or " 0 ", then the text
// (its line breaks already CR LF).
Result<QString> saveNewMessage(const QString &mainDir, const Message &message);

// LowMemSave: a received message stored as it came, read at once,
// <mainDir>/OldMessages/<now>-<fromAddress>.mes: its sender's name and address, the current
// date and time, the flags and fields as received, the text.
Result<QString> lowMemSave(const QString &mainDir, const Message &message);

// SaveSentMessage: the Sent copy of a delivered message,
// <mainDir>/OldMessages/Sent/<now>-<addresses joined by "_">.mes: names joined by ",",
// addresses joined by ",", the current date and time, the flags and fields of the message as
// they travelled, its text. at: the date and time it bears (none: now).
Result<QString> saveSentMessage(const QString &mainDir, const QStringList &deliveredNames,
                                const QStringList &deliveredAddresses, const Message &message,
                                const std::optional<QDateTime> &at = std::nullopt);

// The reply window's Sent copy of a reply (payload::replyMessage),
// <mainDir>/OldMessages/Sent/<now>-<toAddress>.mes: toName, toAddress, the current date and
// time, urgent and must-reply as " 1 "/" 0 ", the subject, the caller's details and the seven
// checks as the reply holds them (empty and "0"), the text. at: as above.
Result<QString> saveReplyCopy(const QString &mainDir, const QString &toName, const QString &toAddress,
                              const Message &reply, const std::optional<QDateTime> &at = std::nullopt);

// The Trash copy of a deleted queue entry, read as a stored copy keeps it
// (queueFile::toMessage with Reading::AsStored: the own name and the recipients joined by ","
// as names and addresses), <mainDir>/OldMessages/Trash/, named from the scheduled date and
// time (the current ones when they cannot be read) and the recipients: every line of the
// message as it is.
Result<QString> saveTrashCopy(const QString &mainDir, const Message &queued);

// Stores a message (storedLines, then its text) in folder (a full path), named from when and
// addresses, ".unr" when unread. The building block of the writers above: a StoreGroup of one
// file.
Result<QString> storeMessage(const QString &folder, const QDateTime &when, const QString &addresses,
                             bool unread, const Message &message);

// saveTrashCopy into a group: written now, stored by the group's commit(). Returns the
// file's place in the group.
qsizetype addTrashCopy(StoreGroup &group, const QString &mainDir, const Message &queued);

// SaveNewMessage into a group: written now, stored by the group's commit(); asRead stores it
// as a read file at once (the "folder" style). The name takes its time from `when` (the moment
// the message was stamped with), the clock's when there is none.
qsizetype addNewMessage(StoreGroup &group, const QString &mainDir, const Message &message,
                        bool asRead = false, const std::optional<QDateTime> &when = std::nullopt);

// The bytes of a stored file: lines 1-20 (storedLines, each value kept to its line), then the
// message's text, CR LF line ends, Windows-1252.
QByteArray storedBytes(const Message &message);

// Moves a file written in folder into place as "<date>-<time>-<rest>" at the second from or,
// while that name is taken (also by the other ending of its stem), the first free second after
// it (see nameHints.h), never replacing a file. *placedAt gets the second of the name given.
Result<QString> placeInFolder(const QString &source, const QString &folder, const QDateTime &from,
                              const QString &rest, QDateTime *placedAt = nullptr);

// placeInFolder for a file written without a name (legacy::writeUnnamedFile), still open as fd:
// it is linked under the name instead of moved.
Result<QString> placeUnnamedInFolder(int fd, const QString &folder, const QDateTime &from,
                                     const QString &rest, QDateTime *placedAt = nullptr);

// The name a writer gives a message file while it writes it: a random token, the length of the
// complete file and the name it is meant to get (".dorvane-<token>-<length>-<name>.tmp").
QString temporaryName(const QString &token, qint64 length, const QString &intendedName);

// What a stop of the program while a message was being written left in a folder: each
// temporary file of a writer that holds its whole message is stored under the name it was meant
// to get (raised as a writer would, never replacing a file), ending in ".unr" when asUnread, else
// ".mes"; the others are removed.
struct RecoveryResult {
    QStringList recovered; // the stored files
    QStringList removed;   // the temporary files removed
    QStringList failed;    // temporary files left where they are (a move or removal failed)
};
RecoveryResult recoverTemporaryFiles(const QString &folder, bool asUnread);

// Unread to read: the path's final "unr" becomes "mes". An existing read file is never
// replaced: the time in the name goes up one second at a time until the name is free.
Result<QString> markRead(const QString &unreadPath);

// Why a file was not moved (or copied, filed, erased): Taken when something stands at the
// target and was left alone; Failed when the operation failed, the file being as it was.
enum class FileFailure { Failed, Taken };

// Moves a file to another path of the same file system (its name may change; contents and
// modification time stay), never replacing anything: Taken ("<to> exists") when something
// stands at the target; Failed with the system's reason.
Result<void, FileFailure> moveFile(const QString &from, const QString &to);

// Records that the message has been acknowledged: line 6 (must acknowledge) becomes "0" and
// every other byte stays as it was; the file is replaced in one step and keeps its name,
// permissions and modification time. A file whose line 6 is not set is left alone. With
// acknowledged false, the other way round (an acknowledgement that was not delivered after all):
// line 6 becomes "1", and a file whose line 6 is set is left alone. Fails,
// changing nothing, when the file cannot be read, ends before its text or cannot be replaced;
// Gone when no file stands at the path, or the one read has been renamed or removed before it
// could be replaced: nothing is then made under that name. Safe to call on any thread while the
// windows rename the file.
enum class AckFailure { Failed, Gone };
Result<QString, AckFailure> markAcknowledged(const QString &path, bool acknowledged = true);

// For tests only; the program never sets it.
namespace testing
{
// Called by markAcknowledged with its path after its look at the file and before its read, so
// that a test can rename the file at that moment. Set and cleared only while no other thread
// may be in markAcknowledged.
inline std::function<void(const QString &path)> afterAcknowledgementLook;
} // namespace testing

// The most a message file may hold: the listener's limit of a request, and room for the lines
// around it (the dates, the recipients of a sent copy). A longer file is damaged.
constexpr qint64 fileLimit = 1024 * 1024 + 64 * 1024;

// Reads a message file line by line (commas and quotes are ordinary characters): lines 1-4
// into fromName, fromAddress, messageDate and messageTime, flags with their text as stored
// (set when the trimmed line is "1"), and the text: lines 21 to the end joined with LF, none
// after the last, as a reopened window shows it. Fails, saying why, when the file cannot be
// read, is no regular file, is longer than fileLimit or holds fewer than 21 lines.
Result<Message> readMessageFile(const QString &path);

} // namespace messageFile
