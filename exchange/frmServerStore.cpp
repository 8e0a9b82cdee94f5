// Stored messages handled by the start-up window: the reopening of unread messages at start-up
// and the storing of a received message that could get no window.
#include "exchange/frmServer.h"

#include "exchange/frmMessageBox.h"
#include "exchange/frmServerWindow.h"
#include "exchange/messageFile.h"
#include "platform/ProgramContext.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

void frmServer::LowMemSave(const QString &payload)
{
    const Result<QString> result = messageFile::lowMemSave(mainDir, payload);
    if (!result.ok())
        frmMessageBox::Mes(QStringLiteral("A received message could not be saved.\n") + result.error());
}

QStringList frmServer::unreadMessageFiles(const QString &mainDir)
{
    const QDir received(QDir(mainDir).filePath(messageFile::receivedFolder));
    QFileInfoList found = received.entryInfoList({QStringLiteral("*") + messageFile::unreadExtension},
                                                 QDir::Files, QDir::Unsorted);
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
        if (damagedUnread.isEmpty()) {
            QPointer<frmServer> self(this);
            QTimer::singleShot(0, this, [self]() {
                if (!self || program().programEnded() || self->damagedUnread.isEmpty())
                    return;
                QStringList lines{
                    QStringLiteral("Some unread messages could not be opened. They were left as they are:")};
                for (const QString &item : std::as_const(self->damagedUnread))
                    lines << item;
                self->damagedUnread.clear();
                frmMessageBox::Mes(lines.join(QLatin1Char('\n')));
            });
        }
        damagedUnread << QDir::toNativeSeparators(content.error());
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
