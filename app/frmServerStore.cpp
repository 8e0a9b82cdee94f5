// Stored messages handled by the start-up window: the reopening of unread messages at start-up
// and the storing of a received message that could get no window.
#include "app/frmServer.h"

#include "messages/frmServerWindow.h"
#include "net/receiver.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/addressBook.h"
#include "settings/dataFileDamage.h"
#include "settings/positionFile.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

// The two syncs of the new file are made on the thread for the windows' file work, so that a
// stream of messages that get no window never holds up the windows on a slow disk. Until it is
// stored, the message's text counts against the listener's bound of messages handed over, so
// that a disk slower than the network holds up the storing of the next messages, not memory.
void frmServer::LowMemSave(const Message &message, const QString &unreadFile)
{
    const qint64 cost = WindowTextBudget::cost(message);
    QPointer<Receiver> listener = winsock;
    if (listener)
        listener->keepHandedOver(cost);
    auto result = std::make_shared<Result<QString>>(QString());
    programState().fileWork.run(
        [mainDir = mainDir, message, unreadFile, result] {
            *result = messageFile::lowMemSave(mainDir, message);
            if (result->ok() && !unreadFile.isEmpty() && result->value() != unreadFile)
                QFile::remove(unreadFile);
        },
        [result, listener, cost] {
            if (listener)
                listener->releaseHandedOver(cost);
            if (!result->ok())
                frmMessageBox::Mes(QStringLiteral("A received message could not be saved.\n") +
                                   result->error());
        });
}

// Files that are no regular files (a link to a device, a pipe) are listed too: opening them
// fails, and the start-up notice names them.
QStringList frmServer::unreadMessageFiles(const QString &mainDir)
{
    const QDir received(QDir(mainDir).filePath(messageFile::receivedFolder));
    // The ending is tested here, as a name filter would (in any case): a filter costs a pattern
    // compiled at every start.
    QStringList found = received.entryList(QDir::Files | QDir::System, QDir::Unsorted);
    found.removeIf([](const QString &name) {
        return !name.endsWith(messageFile::unreadExtension, Qt::CaseInsensitive);
    });
    // Each file's time is read once, in nanoseconds since the epoch (a file gone meanwhile sorts
    // first; opening it fails).
    struct UnreadFile {
        qint64 modified = 0;
        QString name;
    };
    std::vector<UnreadFile> files;
    files.reserve(size_t(found.size()));
    for (const QString &name : found) {
        struct stat info {
        };
        qint64 modified = 0;
        if (::stat(QFile::encodeName(received.filePath(name)).constData(), &info) == 0)
            modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        files.push_back({modified, name});
    }
    std::sort(files.begin(), files.end(), [](const UnreadFile &a, const UnreadFile &b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });
    QStringList names;
    names.reserve(found.size());
    for (const UnreadFile &file : files)
        names << file.name;
    return names;
}

namespace
{

// One notice names every file that start-up had to leave as it is, once the unread messages of
// the last run have all come back.
void showDamagedNotice(frmServer *server)
{
    if (program().programEnded() || server->damagedFiles.isEmpty() || server->reopeningUnread())
        return;
    QStringList lines{QStringLiteral("Some files could not be opened. They were left as they are:")};
    lines << server->damagedFiles;
    server->damagedFiles.clear();
    frmMessageBox::Mes(lines.join(QLatin1Char('\n')));
}

} // namespace

void frmServer::noteDamaged(const QString &description)
{
    if (damagedFiles.isEmpty()) {
        QPointer<frmServer> self(this);
        QTimer::singleShot(0, this, [self]() {
            if (self)
                showDamagedNotice(self);
        });
    }
    damagedFiles << QDir::toNativeSeparators(description);
}

namespace
{

// The entries of a folder and of the folders in it whose names do not read back in the
// file-name encoding (the file system's bytes are no valid UTF-8): no other part of the program
// sees them.
QStringList unreadableNames(const QString &folder, int depth)
{
    QStringList found;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString decoded = QFile::decodeName(name);
        const QString path = QDir(folder).filePath(decoded);
        if (QFile::encodeName(decoded) != name)
            found << path;
        else if (depth > 0 && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            found << unreadableNames(path, depth - 1);
    }
    ::closedir(dir);
    return found;
}

} // namespace

// Before the unread messages come back: messages that a stop cut off while they were being
// written are recovered when they are whole and removed otherwise; data files that cannot be
// read (no regular file, or too long) and stored files whose names cannot be read are named in
// the start-up notice.
void frmServer::checkStoredFiles()
{
    const QDir dir(mainDir);
    const std::pair<QString, bool> folders[] = {{messageFile::receivedFolder, true},
                                                {messageFile::sentFolder, false},
                                                {messageFile::trashFolder, false}};
    for (const auto &[folder, unread] : folders) {
        if (!QFileInfo(dir.filePath(folder)).isDir())
            continue;
        const messageFile::RecoveryResult recovery =
            messageFile::recoverTemporaryFiles(dir.filePath(folder), unread);
        for (const QString &path : recovery.failed)
            noteDamaged(QStringLiteral("%1 is an unfinished message that could not be recovered").arg(path));
    }
    for (const QString &path :
         {yourDataPath(mainDir), employeePath(mainDir), groupsPath(mainDir), positionFile::path(mainDir)}) {
        if (!legacy::entryExists(path))
            continue;
        if (const Result<QStringList> lines = legacy::readLines(path); !lines)
            noteDamaged(lines.error());
    }
    // Data files that can be read but are damaged are named once each, and left as they are.
    dataFileDamage::checkDataFiles(mainDir);
    for (const QString &path : unreadableNames(dir.filePath(messageFile::receivedFolder), 1))
        noteDamaged(QStringLiteral("%1 has a name that is not valid in the file-name encoding").arg(path));
}

// The listener serves first: the unread messages of the last run come back from the event loop,
// a few at a time, so that probes are answered and messages stored meanwhile.
void frmServer::reopenUnread()
{
    constexpr qint64 sliceMs = 15;
    QElapsedTimer slice;
    slice.start();
    QPointer<frmServer> self(this);
    while (!m_unreadToReopen.isEmpty() && slice.elapsed() < sliceMs) {
        if (program().programEnded() || isUnloading()) {
            m_unreadToReopen.clear();
            return;
        }
        curFile = m_unreadToReopen.takeFirst();
        openMessage();
        if (!self)
            return;
    }
    if (program().programEnded())
        return;
    if (!m_unreadToReopen.isEmpty())
        m_reopenTimer->start();
    else
        showDamagedNotice(this);
}

// Reopens the unread file named in curFile in a message window of its own (in the "countBox" and
// "folder" styles as a message that waits for one) and announces it without a sound. A file that
// cannot be read, or that ends before its text, stays where it is; all such files of one start-up
// are named in one notice once start-up is over.
void frmServer::openMessage()
{
    if (curFile.isEmpty())
        return;
    curFile =
        QDir(QDir(mainDir).filePath(messageFile::receivedFolder)).filePath(QFileInfo(curFile).fileName());

    const Result<Message> content = messageFile::readMessageFile(curFile);
    if (!content) {
        noteDamaged(content.error());
        return;
    }

    WaitingMessage message;
    message.message = *content;
    // The window holds the must-acknowledge flag without the blanks around it.
    const Flag &mustReply = content->chkMustReply;
    message.message.chkMustReply = Flag(mustReply.isSet(), mustReply.text().trimmed());
    message.outfile = curFile;
    message.settings = windowlessSettings();
    if (message.settings && programState().windowText.spent()) {
        // No room for one more waiting window's text: unread for the next start.
        frmServerWindow::tellNoRoomForWindow();
        return;
    }
    if (message.settings) {
        // Counted (or filed) only: the window waits until the user asks for it.
        message.place = takeCascadePlace();
        announceWaiting(std::move(message), false);
        return;
    }
    // A window that cannot be set up leaves the message unread for the next start.
    QPointer<frmServerWindow> window = makeWindow(message);
    if (!window)
        return;
    // The file exists already: nothing is stored, and no sound is played.
    window->ShowMessage();
}
