// The message manager's commands that treat stored messages as files: Copy into, File into,
// Delete, Empty Trash Folder, and the user's own folders (Make a New Folder..., Remove Current
// Folder). Each command does its work, then lists the folder again and selects a row near the
// old selection. None asks for confirmation; a file that could not be copied, erased or moved
// stays as it was, and the failures of one command are reported once. Filing stops at the
// first message it cannot move (one of the same name already in the target folder, above all)
// and says which messages it left and why.
#include "folders/frmOpenFile.h"

#include "compose/SenderHandOff.h"
#include "folders/messageFiling.h"
#include "platform/InputBox.h"
#include "platform/frmMessageBox.h"
#include "store/ProgramState.h"
#include "store/queueStore.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace
{

// Gathers the failures of one command and reports them once.
class FailureReport
{
public:
    void add(const messageFiling::FilingResult &r)
    {
        if (r.kind() != messageFiling::FileFailure::Failed)
            return;
        if (m_count++ == 0)
            m_first = r.error();
    }
    void add(const QString &error)
    {
        if (!error.isEmpty())
            add(Failure(messageFiling::FileFailure::Failed, error));
    }
    void show(const QString &what) const
    {
        if (m_count == 0)
            return;
        QString text = what + QStringLiteral(": ") + m_first;
        if (m_count > 1)
            text += QStringLiteral(" (and %1 more)").arg(m_count - 1);
        frmMessageBox::Mes(text);
    }

private:
    int m_count = 0;
    QString m_first;
};

// What a File command tells when it stopped at a message: that message and why, and the
// selected messages after it, which stay where they are too (the first few named).
QString notFiledNotice(const QString &subject, const QString &targetFolder, const QString &reason,
                       const QStringList &after)
{
    QString text =
        QStringLiteral("The message \"%1\" was not filed into \"%2\": %3").arg(subject, targetFolder, reason);
    if (after.isEmpty())
        return text;
    constexpr qsizetype named = 5;
    QStringList quoted;
    for (qsizetype k = 0; k < std::min(named, after.size()); ++k)
        quoted.append(u'"' + after[k] + u'"');
    QString list = quoted.join(QStringLiteral(", "));
    if (after.size() > named)
        list += QStringLiteral(" and %1 more").arg(after.size() - named);
    if (after.size() == 1)
        return text + QStringLiteral(" The message selected after it was not filed either: %1.").arg(list);
    return text + QStringLiteral(" The %1 messages selected after it were not filed either: %2.")
                      .arg(after.size())
                      .arg(list);
}

} // namespace

void frmOpenFile::connectFilingCommands()
{
    for (int k = 0; k < 20; ++k) {
        connect(mnuCopyMes[size_t(k)], &QAction::triggered, this, [this, k] { mnuCopyMes_Click(k); });
        connect(mnuFileMes[size_t(k)], &QAction::triggered, this, [this, k] { mnuFileMes_Click(k); });
    }
    connect(mnuDeleteMessage, &QAction::triggered, this, [this] { mnuDeleteMessage_Click(); });
    connect(mnuEmptyTrashFolder, &QAction::triggered, this, [this] { mnuEmptyTrashFolder_Click(); });
    connect(mnuNewFolder, &QAction::triggered, this, [this] { mnuNewFolder_Click(); });
    connect(mnuRemoveFolder, &QAction::triggered, this, [this] { mnuRemoveFolder_Click(); });
}

// ---- The common ending ----

void frmOpenFile::refillAfterFiling(const MessageSelection::Taken &taken, bool unsentList,
                                    bool captionWhenEmpty)
{
    lstMessages->clear();
    if (unsentList)
        MakeUnsentList();
    else
        MakeList();
    if (const std::optional<int> line = m_listed.lineAfter(taken))
        selectRow(*line);
    else if (captionWhenEmpty)
        setWindowTitle(cboType->currentText() + QStringLiteral(" - Messages - Dorvane(tm)"));
}

// ---- Copy into, File into ----

void frmOpenFile::mnuCopyMes_Click(int Index)
{
    fileSelected(Index, false);
}

void frmOpenFile::mnuFileMes_Click(int Index)
{
    fileSelected(Index, true);
}

void frmOpenFile::fileSelected(int Index, bool move)
{
    const QString folder = cboType->currentText();
    // Entry 3 stands for the queue, which holds no files; nor do its rows.
    if (Index < 0 || Index > 19 || Index == 3 || folder == messageList::unsentEntry)
        return;
    const QString targetFolder = (move ? mnuFileMes : mnuCopyMes)[size_t(Index)]->text();
    const MessageSelection::Taken taken = m_listed.take();
    const QString from = messageList::folderPath(programDir(), folder);
    const QString to = messageList::folderPath(programDir(), targetFolder);
    if (from == to) {
        refillAfterFiling(taken, false, move);
        return;
    }
    if (!move) {
        copySelected(taken, from, to);
        return;
    }
    QString notFiled; // why a File command stopped, naming the messages it left
    for (auto row = taken.rows.begin(); row != taken.rows.end(); ++row) {
        const QString name = row->key;
        txtMessage->clear();
        // A message that cannot be filed stays, and so do the rows after it.
        const messageFiling::FilingResult moved =
            messageFiling::moveMessage(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        if (moved.ok())
            continue;
        QStringList after;
        for (auto k = row + 1; k != taken.rows.end(); ++k)
            after.append(k->subject);
        const QString reason =
            moved.kind() == messageFiling::FileFailure::Taken
                ? QStringLiteral("a file of the same name (%1) already exists in that folder.").arg(name)
                : moved.error() + u'.';
        notFiled = notFiledNotice(row->subject, targetFolder, reason, after);
        break;
    }
    refillAfterFiling(taken, false, true);
    if (!notFiled.isEmpty())
        frmMessageBox::Mes(notFiled);
}

void frmOpenFile::copySelected(const MessageSelection::Taken &taken, const QString &from, const QString &to)
{
    QStringList names;
    for (const messageList::Row &row : taken.rows)
        names.append(row.key);
    auto failures = std::make_shared<FailureReport>();
    programState().fileWork.run(
        [names, from, to, failures] {
            for (const QString &name : names)
                failures->add(
                    messageFiling::copyMessage(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name));
        },
        [this, taken, failures, back = waitWithoutInput(this)] {
            if (!back())
                return;
            refillAfterFiling(taken, false, false);
            failures->show(QStringLiteral("Messages could not be copied"));
        });
}

// ---- Delete ----

void frmOpenFile::mnuDeleteMessage_Click()
{
    if (m_listed.count() == 0)
        return;
    // The focus on the first row without selecting it: nothing at all.
    if (m_listed.focus() == 0 && !m_listed.isSelected(0))
        return;
    const MessageSelection::Taken taken = m_listed.take();
    txtMessage->clear();
    const QString folder = cboType->currentText();
    const bool unsent = folder == messageList::unsentEntry;
    const QString from = messageList::folderPath(programDir(), folder);
    const QString trash = messageList::folderPath(programDir(), messageList::trashEntry);
    const bool toTrash = deleteMode == DeleteMode::TrashFolder;
    // The queue is rewritten once for all the selected queued messages.
    if (unsent) {
        deleteUnsentMessages(taken);
        return;
    }
    FailureReport failures;
    for (const messageList::Row &row : taken.rows) {
        const QString name = row.key;
        const QString source = from + QLatin1Char('/') + name;
        if (folder == messageList::trashEntry)
            failures.add(messageFiling::eraseMessage(source));
        else
            failures.add(messageFiling::deleteMessage(source, trash + QLatin1Char('/') + name, toTrash));
    }
    refillAfterFiling(taken, false, true);
    failures.show(QStringLiteral("Messages could not be deleted"));
}

void frmOpenFile::deleteUnsentMessages(const MessageSelection::Taken &taken)
{
    // Each row's entry is found again by its lines: the queue may have changed since the list
    // was made, and each entry is looked for in the queue that the ones before it leave. An
    // entry sent or taken out meanwhile changes nothing.
    QList<queueFile::EntryLocator> which;
    for (const messageList::Row &r : taken.rows) {
        bool numbered = false;
        const int entryNumber = r.key.toInt(&numbered);
        if (numbered)
            which.append(queueFile::EntryLocator::matching(entryNumber, r.entryLines));
    }
    if (which.isEmpty()) {
        refillAfterFiling(taken, true, true);
        return;
    }
    sending::changeQueue(
        this,
        [which, ownName = ownName](QueueStore &queue) -> QueueStore::WriteResult {
            // A queue that cannot be read changes nothing, and says nothing.
            if (!queue.read())
                return Failure(QueueStore::WriteFailure::NotFound, QString());
            const QueueStore::TakeOutResult taken = queue.takeOutAllToTrash(which, ownName);
            if (!taken)
                return Failure(*taken.kind(), taken.error());
            return queueFile::queueEntry();
        },
        [this, taken](const QueueStore::WriteResult &result) {
            // What the list showed meanwhile (an activation lists the folder again) goes too.
            txtMessage->clear();
            refillAfterFiling(taken, true, true);
            using WriteFailure = QueueStore::WriteFailure;
            FailureReport failures;
            if (result.kind() == WriteFailure::Failed || result.kind() == WriteFailure::Unsynced)
                failures.add(result.error());
            failures.show(QStringLiteral("Messages could not be deleted"));
        });
}

// ---- Empty Trash ----

void frmOpenFile::mnuEmptyTrashFolder_Click()
{
    const MessageSelection::Taken taken = m_listed.take();
    const messageFiling::FilingResult emptied =
        messageFiling::emptyTrash(messageList::folderPath(programDir(), messageList::trashEntry));
    txtMessage->clear();
    refillAfterFiling(taken, cboType->currentText() == messageList::unsentEntry, true);
    if (!emptied.ok())
        frmMessageBox::Mes(QStringLiteral("Trash could not be emptied: ") + emptied.error());
}

// ---- User folders ----

void frmOpenFile::mnuNewFolder_Click()
{
    const QString name =
        inputBox(QStringLiteral("Folder Name"), QStringLiteral("New Folder"), QString(), this);
    if (name.isEmpty())
        return;
    size_t slot = 4;
    while (slot < 20 && mnuFileMes[slot]->isVisible())
        ++slot;
    if (slot >= 20) {
        frmMessageBox::Mes(QStringLiteral("You cannot have more than 20 folders!"));
        return;
    }
    // The folder first: no entry ever stands for a folder that was not made.
    if (const messageFiling::FilingResult made = messageFiling::makeFolder(programDir(), name); !made.ok()) {
        frmMessageBox::Mes(made.error());
        return;
    }
    for (QAction *a : {mnuFileMes[slot], mnuCopyMes[slot]}) {
        a->setText(name);
        a->setVisible(true);
    }
    cboType->addItem(name);
}

void frmOpenFile::mnuRemoveFolder_Click()
{
    if (cboType->currentIndex() <= 3) {
        frmMessageBox::Mes(QStringLiteral("You cannot remove this folder!"));
    } else if (const messageFiling::FilingResult removed =
                   messageFiling::removeFolder(programDir(), cboType->currentText());
               !removed.ok()) {
        frmMessageBox::Mes(removed.error());
    }
    cboType->setCurrentIndex(0);
    cboType_Click();
    Form_Activate();
}
