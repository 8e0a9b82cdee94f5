#include "folders/listedMessage.h"

#include "platform/legacyText.h"

#include <QDir>

namespace listedMessage
{

QString storedPath(const QString &mainDir, const QString &folderEntry, const messageList::row &row)
{
    return QDir(messageList::folderPath(mainDir, folderEntry)).filePath(row.key);
}

std::optional<int> queueEntryOf(const QList<queueFile::queueEntry> &entries, const messageList::row &row)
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
    QStringList lines;
    return legacy::readLines(path, lines) && anyLineHolds(lines, text);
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

namespace
{

QString textWithLineFeeds(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += u'\n';
    }
    return text;
}

// Fills the fields of the sixteen lines from urgent to manual fax, in the order both files keep
// them: urgent, must acknowledge, subject, the six caller's fields, telephoned, came to see you,
// wants to see you, please call, returned your call, will call again, manual fax.
printedMessage fromFieldLines(const std::array<QString, queueFile::fieldLineCount> &l)
{
    printedMessage p;
    p.urgent = legacy::flagSet(l[0]);
    p.subject = l[2].isEmpty() ? messageList::noSubject : l[2];
    p.person = l[3];
    p.company = l[4];
    p.accountNum = l[5];
    p.phoneNum = l[6];
    p.ext = l[7];
    p.faxNum = l[8];
    const int sheetOrder[6] = {0, 1, 4, 3, 2, 5}; // where each file flag prints
    for (int k = 0; k < 6; ++k)
        p.checks[size_t(sheetOrder[k])] = legacy::flagSet(l[size_t(9 + k)]);
    p.manualFax = legacy::flagSet(l[15]);
    return p;
}

} // namespace

printedMessage printedFromFile(const messageFile::fileContent &file)
{
    const std::array<QString, 7> checks = file.checkFlags();
    std::array<QString, queueFile::fieldLineCount> l{
        file.chkUrgent,  file.chkMustReply,  file.txtSubject,  file.txtName,
        file.txtCompany, file.txtAccountNum, file.txtPhoneNum, file.txtExt,
        file.txtFaxNum,  checks[0],          checks[1],        checks[2],
        checks[3],       checks[4],          checks[5],        checks[6]};
    printedMessage p = fromFieldLines(l);
    p.names = file.peerNames;
    p.dateTime = file.messageDate + u' ' + file.messageTime;
    p.text = textWithLineFeeds(file.textLines);
    return p;
}

printedMessage printedFromEntry(const queueFile::queueEntry &entry, const QString &names)
{
    printedMessage p = fromFieldLines(entry.fieldLines);
    p.names = names;
    p.dateTime = entry.scheduleLine;
    p.text = textWithLineFeeds(entry.textLines);
    return p;
}

} // namespace listedMessage
