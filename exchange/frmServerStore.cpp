// Stored messages handled by the start-up window: the reopening of unread messages at start-up
// and the storing of a received message that could get no window.
#include "exchange/frmServer.h"

#include "exchange/frmMessageBox.h"
#include "exchange/frmServerWindow.h"
#include "exchange/messageFile.h"
#include "folders/positionFile.h"
#include "platform/ProgramContext.h"
#include "platform/legacyText.h"
#include "settings/addressBook.h"
#include "settings/yourData.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <dirent.h>

void frmServer::LowMemSave(const QString &payload)
{
    const Result<QString> result = messageFile::lowMemSave(mainDir, payload);
    if (!result.ok())
        frmMessageBox::Mes(QStringLiteral("A received message could not be saved.\n") + result.error());
}

// Files that are no regular files (a link to a device, a pipe) are listed too: opening them
// fails, and the start-up notice names them.
QStringList frmServer::unreadMessageFiles(const QString &mainDir)
{
    const QDir received(QDir(mainDir).filePath(messageFile::receivedFolder));
    QFileInfoList found = received.entryInfoList({QStringLiteral("*") + messageFile::unreadExtension},
                                                 QDir::Files | QDir::System, QDir::Unsorted);
    std::stable_sort(found.begin(), found.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const qint64 ta = a.lastModified().toMSecsSinceEpoch();
        const qint64 tb = b.lastModified().toMSecsSinceEpoch();
        if (ta != tb)
            return ta < tb;
        return a.fileName() < b.fileName();
    });
    QStringList names;
    for (const QFileInfo &info : found)
        names << info.fileName();
    return names;
}

// Names a file that start-up had to leave as it is; all of one start-up are named in one notice
// once start-up is over.
void frmServer::noteDamaged(const QString &description)
{
    if (damagedFiles.isEmpty()) {
        QPointer<frmServer> self(this);
        QTimer::singleShot(0, this, [self]() {
            if (!self || program().programEnded() || self->damagedFiles.isEmpty())
                return;
            QStringList lines{QStringLiteral("Some files could not be opened. They were left as they are:")};
            lines << self->damagedFiles;
            self->damagedFiles.clear();
            frmMessageBox::Mes(lines.join(QLatin1Char('\n')));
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
    for (const QString &path : unreadableNames(dir.filePath(messageFile::receivedFolder), 1))
        noteDamaged(QStringLiteral("%1 has a name that is not valid in the file-name encoding").arg(path));
}

// Reopens the unread file named in curFile in a message window of its own and announces it
// without a sound. A file that cannot be read, or that ends before its text, stays where it is;
// all such files of one start-up are named in one notice once start-up is over.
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

    QPointer<frmServerWindow> window = new frmServerWindow();
    if (!window)
        return;
    if (window->lowMemory) {
        // The window could not be set up; the message stays unread for the next start.
        window->unload(CloseReason::Code);
        return;
    }
    window->outfile = curFile;
    // The window holds the must-acknowledge flag without the blanks around it.
    Message message = *content;
    message.chkMustReply = Flag(message.chkMustReply.isSet(), message.chkMustReply.text().trimmed());
    window->fillMessage(message);

    placeByCascade(window);
    // The file exists already: nothing is stored, and no sound is played.
    window->ShowMessage();
}
