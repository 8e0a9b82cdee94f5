#include "folders/listedMessage.h"

#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/queueMessage.h"

#include <QDir>

namespace listedMessage
{

QString storedPath(const QString &mainDir, const QString &folderEntry, const messageList::Row &row)
{
    return QDir(messageList::folderPath(mainDir, folderEntry)).filePath(row.key);
}

std::optional<int> queueEntryOf(const QList<queueFile::queueEntry> &entries, const messageList::Row &row)
{
    bool numbered = false;
    const int remembered = row.key.toInt(&numbered);
    return queueFile::findEntry(entries, numbered ? remembered : -1, row.entryLines);
}

// ---- Finding ----

bool anyLineHolds(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&text](const QString &line) {
        return !line.isEmpty() && line.contains(text, Qt::CaseInsensitive);
    });
}

bool fileHolds(const QString &path, const QString &text)
{
    // A stored message may be longer than an ordinary data file; it is searched whole.
    const Result<QStringList> lines = legacy::readLines(path, messageFile::fileLimit);
    return lines && anyLineHolds(*lines, text);
}

bool entryHolds(const queueFile::queueEntry &entry, const QString &text)
{
    QStringList lines = entry.lines();
    // Without the start and end tags.
    lines.removeFirst();
    lines.removeLast();
    return anyLineHolds(lines, text);
}

// ---- Printing ----

PrintedMessage printedFromFile(const Message &stored)
{
    PrintedMessage p{stored, stored.messageDate + u' ' + stored.messageTime};
    // The reader joins the text lines with LF, none after the last.
    p.message.txtMessage += u'\n';
    return p;
}

PrintedMessage printedFromEntry(const queueFile::queueEntry &entry, const QString &names)
{
    PrintedMessage p{queueFile::toMessage(entry, names, QString(), queueFile::Reading::AsStored),
                     entry.scheduleLine};
    // The date and time print as the schedule line holds them; each text line ends with an LF.
    p.message.messageDate.clear();
    p.message.messageTime.clear();
    p.message.txtMessage.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    p.message.txtMessage += u'\n';
    return p;
}

} // namespace listedMessage
