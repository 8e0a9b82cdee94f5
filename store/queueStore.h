#pragma once
// The queue file fMessage.dat of the program directory, read and changed as a whole. Every
// writer of the queue (sending later, changing a send time, taking a delivered recipient or an
// entry out) goes through the program's one QueueStore, which tells its listeners with
// changed() after every change: the scheduled sender then forgets what it had cached about the
// file.
//
// Changes may come from more than one thread and store (a delivery takes its delivered
// recipients and, at its end, its entry out on the send queue's disk thread, through a store on
// the directory of its own); they are made one at a time in the whole process.
//
// Every change reads the file afresh, builds the whole new content, writes it completely into
// temp.dat, flushes it to disk and renames it over fMessage.dat in one step. A change that
// fails leaves fMessage.dat as it was (and removes temp.dat); a stop at any moment leaves
// either the old or the new queue, never a part of one. Stray lines and damaged blocks of
// the file stay byte for byte.
//
// Typical use:
//   store.append(queueFile::fromMessage(message, "9/4/2026,2:05:00 PM", ",10.0.0.5"));
//   auto queue = store.read();                 // entries numbered from 0: queue->entries[n]
//   store.replaceSchedule(queueFile::EntryLocator::matching(n, lines), "9/5/2026,9:00:00 AM");
//   store.replaceRecipients(queueFile::EntryLocator::exactly(n, entry), ",10.0.0.7");
//   store.takeOut(queueFile::EntryLocator::matching(n, lines), writeTrashCopy);
//   store.takeOutToTrash(queueFile::EntryLocator::matching(n, lines), ownName);
//   store.takeOutAllToTrash({queueFile::EntryLocator::matching(n, lines), ...}, ownName);
#include "platform/result.h"
#include "store/queueFile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QueueStore : public QObject
{
    Q_OBJECT
public:
    // directory gives the program directory at the moment of each call.
    explicit QueueStore(std::function<QString()> directory, QObject *parent = nullptr);
    explicit QueueStore(const QString &directory, QObject *parent = nullptr);

    QString directory() const; // the program directory, now
    QString queuePath() const; // <directory>/fMessage.dat
    QString tempPath() const;  // <directory>/temp.dat

    // The length of fMessage.dat in bytes; -1 when there is none (or it is no file).
    qint64 length() const;
    // What tells one state of fMessage.dat from another without reading it: its length (-1 when
    // there is none), modification time and file. Every rewrite (through a store: a new file
    // renamed into place) or change by another program gives another stamp.
    struct Stamp {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        quint64 device = 0, inode = 0;
        bool operator==(const Stamp &) const = default;
    };
    Stamp stamp() const;
    // The queue as it is now. A missing fMessage.dat is an empty queue; fails, saying why, when
    // it cannot be read or is longer than queueFile::fileLimit (then it names the file as too
    // large, with its size and the limit in MiB).
    Result<queueFile::QueueContent> read() const;

    // Why a change was not made.
    enum class WriteFailure {
        NotFound, // no entry is the one meant; nothing written
        Refused,  // the entry cannot be held by the queue (queueFile::refusal); nothing written
        Failed,   // the queue could not be read or written; it is as it was
        Unsynced, // the new queue stands, but its folder could not be synced: the change is not
                  // known to be on the disk
    };
    // Done: the entry (append: the entry added; replaceSchedule, replaceRecipients: the entry as
    // it is now; takeOut: the entry taken out). Refused, Failed and Unsynced say why in error().
    using WriteResult = Result<queueFile::queueEntry, WriteFailure>;

    // Adds the entry at the end (fMessage.dat is created when missing). A queue that would
    // grow beyond queueFile::fileLimit is refused.
    WriteResult append(const queueFile::queueEntry &entry);
    // Gives the entry meant another schedule line. A number alone at or beyond the number of
    // entries, or lines that no entry holds any more, change nothing (NotFound).
    WriteResult replaceSchedule(const queueFile::EntryLocator &which, const QString &scheduleLine);
    // Gives the entry meant another recipient line (a delivery's recipients served so far leave
    // it); NotFound as replaceSchedule.
    WriteResult replaceRecipients(const queueFile::EntryLocator &which, const QString &recipientLine);
    // Takes the entry meant out. beforeReplace, when given, runs once the new queue stands
    // complete in temp.dat and before it replaces fMessage.dat; a failure it returns keeps the
    // entry in the queue (Failed, with its reason).
    using BeforeReplaceCheck = std::function<Result<void>(const queueFile::queueEntry &entry)>;
    WriteResult takeOut(const queueFile::EntryLocator &which, const BeforeReplaceCheck &beforeReplace = {});
    // Takes the entry meant out and keeps it in OldMessages/Trash as a read message from
    // ownName (messageFile::saveTrashCopy), written once the new queue stands complete in
    // temp.dat. When the copy or the replacement fails, the entry stays queued and no copy
    // stays in Trash.
    WriteResult takeOutToTrash(const queueFile::EntryLocator &which, const QString &ownName);

    // Several entries taken out into Trash in one rewrite of the queue, as takeOutToTrash would
    // take them out one after another: each locator finds its entry in the queue that the ones
    // before it left (one that finds none takes nothing out), and each entry taken out gets the
    // same Trash copy under the same name. The copies are written once the new queue stands
    // complete in temp.dat; when a copy or the replacement fails, every entry stays queued and
    // no copy stays in Trash. changed() fires once.
    // Done: the entries taken out, in turn. NotFound when no locator found its entry.
    using TakeOutResult = Result<QList<queueFile::queueEntry>, WriteFailure>;
    TakeOutResult takeOutAllToTrash(const QList<queueFile::EntryLocator> &which, const QString &ownName);

    // The last step of every change: temp.dat, complete on disk, replaces fMessage.dat in one
    // step (rename). Tests put a step of their own here to make the replacement fail.
    using ReplaceStep = std::function<Result<void>(const QString &temp, const QString &target)>;
    void setReplaceStep(ReplaceStep step) { m_replace = std::move(step); }

    // fMessage.dat was rewritten through another store (one of another thread, which must not ask
    // for this store's directory): this store's listeners are told as by a change of its own.
    void changedElsewhere() { emit changed(); }

signals:
    // fMessage.dat was rewritten.
    void changed();

private:
    Result<queueFile::QueueContent, WriteFailure> readForChange() const;
    // Reads the queue into content and finds the entry meant: its number.
    Result<int, WriteFailure> locate(const queueFile::EntryLocator &which,
                                     queueFile::QueueContent &content) const;
    // One line of the entry meant (the member line of a queueEntry) set to value, and the queue
    // written again with it (rewritten: the queue's bytes with that line changed).
    WriteResult replaceLine(const queueFile::EntryLocator &which, QString queueFile::queueEntry::*line,
                            const QString &value,
                            QByteArray (*rewritten)(const queueFile::QueueContent &, int, const QString &));
    // The new content into temp.dat, then the rename over fMessage.dat; entry is the result's.
    WriteResult commit(const QByteArray &bytes, const queueFile::queueEntry &entry,
                       const std::function<Result<void>()> &beforeReplace = {});

    std::function<QString()> m_directory;
    ReplaceStep m_replace;
};
