#pragma once
// The program's send queue: the one QueueStore of fMessage.dat (every writer of the queue goes
// through it), the scheduler with its cached look-ahead, and the send timer whose tick asks the
// scheduler. The start-up window connects the timer to its tick handler, which hands the due
// entry to a delivery; a window that changes the queue starts the timer over
// (restartTimer) so the change is looked at soon. A delivery's changes (a recipient that
// confirmed, or that failed and was given an entry of its own, taken out of its entry; at its
// end the Sent copy, then the entry taken out of the queue) are written on the queue's disk
// thread, so that the windows never wait for the disk there.
#include "platform/diskThread.h"
#include "store/queueFile.h"
#include "store/queueScheduler.h"
#include "store/queueStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

class SendQueue : public QObject
{
    Q_OBJECT
public:
    // directory gives the program directory at the moment of each call.
    explicit SendQueue(std::function<QString()> directory, QObject *parent = nullptr);
    ~SendQueue() override;

    QueueStore &store() { return m_store; }
    QueueScheduler &scheduler() { return m_scheduler; }
    // Runs at QueueScheduler::shortInterval until a tick says otherwise; stopped until started.
    QTimer &timer() { return m_timer; }

    // The timer starts over at the short interval.
    void restartTimer();
    // One tick at now: the scheduler decides and the timer takes the new interval; the result
    // holds the due entry and its delivery, for the hand-over to a delivery. Take-outs that
    // failed are tried again on the disk thread.
    QueueScheduler::TickResult tick(const QDateTime &now);

    // A change of fMessage.dat made on the queue's disk thread (a DiskThread of its own, which the
    // queue waits for when it goes), through a store of its own on the program directory as it
    // is now (never through store(), whose directory comes from the windows' side); changed(result) comes
    // back on the windows' thread once the program's store has told its listeners of a rewrite (dropped when
    // the queue has gone: the program has ended).
    using Change = std::function<QueueStore::WriteResult(QueueStore &queue)>;
    using Changed = std::function<void(const QueueStore::WriteResult &result)>;
    void changeOnDisk(Change change, Changed changed);

    // A message that goes out now put into fMessage.dat first, due now, for the recipients'
    // addresses (its recipient line, queueFile::recipientLine), so that a close or a kill of the program
    // leaves it queued for the next start. The entry is written on the disk thread and held for a delivery
    // from the start (scheduler().holdAhead), so that no tick hands it out as well; done(added, delivery)
    // comes back on the windows' thread when receiver is still there: the entry added (a queue that stands
    // but whose folder could not be synced counts as added) with its delivery number, or Refused or Failed,
    // saying why in a text for the user (no delivery then). thenOnDisk, when given, runs in the same
    // piece of disk work once the entry stands, before done is told.
    using Queued = std::function<void(const QueueStore::WriteResult &added, int delivery)>;
    void queueNow(const Message &message, const QStringList &addresses, QObject *receiver, Queued done,
                  std::function<void()> thenOnDisk = {});

    // A recipient of the delivery confirmed the message: its address leaves the entry's recipient
    // line on the disk thread (QueueScheduler::recipientChangeBegun, then recipientChangeDone back
    // here), so that the entry holds only the recipients still to be served. False when there is
    // no change to make (done never comes); else done() comes back on the windows' thread when
    // receiver is still there, once the change is over (made or not: one that fails leaves the
    // entry as it was).
    bool recipientServedOnDisk(int delivery, const QString &address, QObject *receiver,
                               std::function<void()> done);

    // A recipient of the delivery failed, and the message is kept for it: the message for that
    // address alone is put into the queue as queueNow puts it (due now, held from the start), and
    // in the same piece of disk work, only once that entry is there (its folder synced or not),
    // the address leaves the delivery's entry (QueueScheduler::recipientChangeBegun, then
    // recipientChangeDone back here). The delivery's entry stays as it is when the new one could
    // not be written, or when it holds no such address or names no other (the end takes it out:
    // endKeepingOnDisk). A close of the program, which waits for the disk work begun, never
    // leaves the address in both entries; a kill between the two writes may (the recipient may
    // get the message twice, never zero times). done(added, held) as queueNow's.
    void keepFailedOnDisk(int delivery, const Message &message, const QString &address, QObject *receiver,
                          Queued done);

    // The end of a delivery whose last recipient failed, the message kept for it: in one piece of
    // disk work the message for that address alone is put into the queue (as queueNow puts it),
    // first runs (when given), and only when the new entry is there is the entry held for delivery
    // taken out (QueueScheduler::takeOutBegun, then takeOutDone back here); else that entry stays
    // queued for the recipient, held by its delivery for this run (takeOutWithheld). So a close
    // once the end has begun never leaves the recipient in both entries. done(added, held,
    // notice) comes back on the windows' thread when receiver is still there: the new entry as
    // queueNow's done gives it, and the take-out's notice (empty when none).
    using EndKept =
        std::function<void(const QueueStore::WriteResult &added, int held, const QString &notice)>;
    void endKeepingOnDisk(int delivery, const Message &message, const QString &address,
                          std::function<void()> first, QObject *receiver, EndKept done);

    // The end of a delivery, on the disk thread: first (when given) runs, then the entry held for
    // delivery (none when 0) is taken out of fMessage.dat (QueueScheduler::takeOutBegun, then
    // takeOutDone back here); done(notice), with the take-out's notice (empty when none), comes
    // back on the windows' thread when receiver is still there.
    void endOnDisk(int delivery, std::function<void()> first, QObject *receiver,
                   std::function<void(const QString &notice)> done);

private:
    // An entry of the message for the addresses, due now, held for a delivery of its own from
    // before it is written (QueueScheduler::holdAhead).
    struct NewEntry {
        queueFile::queueEntry entry;
        int delivery = 0;
    };
    NewEntry holdNew(const Message &message, const QStringList &addresses);
    // The new entry's write is over: the hold follows it (whether or not anybody waits for the
    // answer: an entry that nobody takes any more stays queued for the next start), and the answer
    // as Queued gives it.
    std::pair<QueueStore::WriteResult, int> holdWritten(const NewEntry &added,
                                                        const QueueStore::WriteResult &append);

    QueueStore m_store;
    QueueScheduler m_scheduler{m_store};
    QTimer m_timer;
    DiskThread m_diskThread; // the last member: it goes first, once its work is done
};
