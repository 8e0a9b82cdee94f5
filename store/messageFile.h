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

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>
#include <optional>
#include <vector>

namespace messageFile
{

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

// LowMemSave: the whole request stored as read, <mainDir>/OldMessages/<now>-<field 2>.mes:
// field 1, field 2, the current date and time, fields 3-18 as received, field 19.
// Fails (writing nothing) when the request is no message.
Result<QString> lowMemSave(const QString &mainDir, const QString &request);

// SaveSentMessage: the Sent copy of a delivered message,
// <mainDir>/OldMessages/Sent/<now>-<addresses joined by "_">.mes: names joined by ",",
// addresses joined by ",", the current date and time, fields 3-18 of txtData as they
// travelled, field 19. Fails (writing nothing) when txtData is no message.
Result<QString> saveSentMessage(const QString &mainDir, const QStringList &deliveredNames,
                                const QStringList &deliveredAddresses, const QString &txtData);

// The reply window's Sent copy, <mainDir>/OldMessages/Sent/<now>-<toAddress>.mes: toName,
// toAddress, the current date and time, urgent and must-reply as " 1 "/" 0 ", the subject,
// six empty lines, seven "0" lines, the text.
Result<QString> saveReplyCopy(const QString &mainDir, const QString &toName, const QString &toAddress,
                              bool urgent, bool mustReply, const QString &subject, const QString &text);

// The Trash copy of a deleted queue entry, <mainDir>/OldMessages/Trash/, named from the
// scheduled date and time (the current ones when they cannot be read) and the recipients:
// ownName, recipients (joined by ","), scheduleDate, scheduleTime, the entry's 16 lines
// from the urgent flag to the manual-fax flag unchanged, its text lines.
Result<QString> saveTrashCopy(const QString &mainDir, const QString &ownName, const QString &recipients,
                              const QString &scheduleDate, const QString &scheduleTime,
                              const QStringList &flagAndFieldLines, const QStringList &textLines);

// Stores a message (storedLines, then its text) in folder (a full path), named from when and
// addresses, ".unr" when unread. The building block of the writers above: a StoreGroup of one
// file.
Result<QString> storeMessage(const QString &folder, const QDateTime &when, const QString &addresses,
                             bool unread, const Message &message);

// Message files stored together. add() writes each file whole under its temporary name (see
// temporaryName) and starts its way to the disk; commit() then waits until the data of every
// file is on the disk, moves the files into place in the order they were added (never replacing
// a stored file, as storeMessage does), and syncs each folder once, so that every file is on the
// disk under its final name when commit() returns. The data syncs of a group run at once, each on
// a thread of the store (the disk merges them into a few flushes), and one sync of each folder
// serves the whole group; a file whose data could not be written, or whose folder could not be
// synced, fails and leaves nothing behind.
// A group dropped without commit() removes its temporary files.
class StoreGroup
{
public:
    StoreGroup() = default;
    ~StoreGroup();
    StoreGroup(const StoreGroup &) = delete;
    StoreGroup &operator=(const StoreGroup &) = delete;

    // The file's place in the group, also when writing it failed (commit() then reports that).
    qsizetype add(const QString &folder, const QDateTime &when, const QString &addresses, bool unread,
                  const Message &message);
    qsizetype size() const { return qsizetype(m_files.size()); }
    bool isEmpty() const { return m_files.empty(); }
    // Starts the syncs of the files' data on the store's threads and returns at once, so that the
    // caller can go on (with the next group's messages, say) while the disk works; commit() waits
    // for them. No file is added after it.
    void startSyncs();
    // The outcome of every file (its final path), in the order added. The group is empty
    // afterwards.
    QList<Result<QString>> commit();

private:
    struct Syncs;
    // Waits for the syncs started (if any); a file whose data could not be synced gets its error.
    void waitForSyncs();
    struct Pending {
        QString folder;
        QString tempPath;
        int fd = -1;
        QDateTime own; // the message's own second
        QString addressPart;
        QString rest; // address part and extension
        QString error;
    };
    std::vector<Pending> m_files;
    std::shared_ptr<Syncs> m_syncs;
};

// saveTrashCopy into a group: written now, stored by the group's commit(). Fails (adding
// nothing) when the entry's lines are incomplete.
Result<void> addTrashCopy(StoreGroup &group, const QString &mainDir, const QString &ownName,
                          const QString &recipients, const QString &scheduleDate, const QString &scheduleTime,
                          const QStringList &flagAndFieldLines, const QStringList &textLines);

// SaveNewMessage into a group: written now, stored by the group's commit(); asRead stores it
// as a read file at once (the "folder" style). The name takes its time from `when` (the moment
// the message was stamped with), the clock's when there is none.
qsizetype addNewMessage(StoreGroup &group, const QString &mainDir, const Message &message,
                        bool asRead = false, const std::optional<QDateTime> &when = std::nullopt);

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
// every other byte stays as it was; the file is replaced in one step and keeps its name and
// modification time. A file whose line 6 is not set is left alone. Fails, changing nothing,
// when the file cannot be read, ends before its text or cannot be replaced.
Result<QString> markAcknowledged(const QString &path);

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
