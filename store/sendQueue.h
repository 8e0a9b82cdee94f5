#pragma once
// The program's send queue: the one QueueStore of fMessage.dat (every writer of the queue goes
// through it), the scheduler with its cached look-ahead, and the send timer whose tick asks the
// scheduler. The start-up window connects the timer to its tick handler, which hands the due
// entry to a delivery; a window that changes the queue starts the timer over
// (restartTimer) so the change is looked at soon. A delivery's changes (a recipient that
// confirmed taken out of its entry; at its end the Sent copy, then the entry taken out of the
// queue) are written on the queue's disk thread, so that the windows never wait for the disk
// there.
#include "platform/diskThread.h"
#include "store/queueFile.h"
#include "store/queueScheduler.h"
#include "store/queueStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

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
    // saying why in a text for the user (no delivery then).
    using Queued = std::function<void(const QueueStore::WriteResult &added, int delivery)>;
    void queueNow(const Message &message, const QStringList &addresses, QObject *receiver, Queued done);

    // A recipient of the delivery confirmed the message: its address leaves the entry's recipient
    // line on the disk thread (QueueScheduler::recipientChangeBegun, then recipientChangeDone back
    // here), so that the entry holds only the recipients still to be served. False when there is
    // no change to make (done never comes); else done() comes back on the windows' thread when
    // receiver is still there, once the change is over (made or not: one that fails leaves the
    // entry as it was).
    bool recipientServedOnDisk(int delivery, const QString &address, QObject *receiver,
                               std::function<void()> done);

    // The end of a delivery, on the disk thread: first (when given) runs, then the entry held for
    // delivery (none when 0) is taken out of fMessage.dat (QueueScheduler::takeOutBegun, then
    // takeOutDone back here); done(notice), with the take-out's notice (empty when none), comes
    // back on the windows' thread when receiver is still there.
    void endOnDisk(int delivery, std::function<void()> first, QObject *receiver,
                   std::function<void(const QString &notice)> done);

private:
    QueueStore m_store;
    QueueScheduler m_scheduler{m_store};
    QTimer m_timer;
    DiskThread m_diskThread; // the last member: it goes first, once its work is done
};
