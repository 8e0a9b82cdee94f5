#pragma once
// The program's send queue: the one QueueStore of fMessage.dat (every writer of the queue goes
// through it), the scheduler with its cached look-ahead, and the send timer whose tick asks the
// scheduler. The start-up window connects the timer to its tick handler, which hands the due
// entry to a delivery; a window that changes the queue starts the timer over
// (restartTimer) so the change is looked at soon. The end of a delivery (its Sent copy, its entry
// taken out of the queue) is written on the queue's disk thread, so that the windows never wait
// for the disk there.
#include "store/queueFile.h"
#include "store/queueScheduler.h"
#include "store/queueStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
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
    // holds the due entry and its delivery, for the hand-over to a delivery.
    QueueScheduler::TickResult tick(const QDateTime &now);

    // A thread of its own for the disk's work that nothing on the windows' thread waits for: one
    // piece after the other, in the order started. Work started here changes the queue through
    // a store of its own on the directory it was given (never through store(), whose directory
    // comes from the windows' side); the queue waits for the work started when it goes.
    QThreadPool &diskThread() { return m_diskThread; }

    // A message that goes out now put into fMessage.dat first, due now, for the recipients'
    // addresses joined by ",", so that a close or a kill of the program leaves it queued for the
    // next start: the entry added (a queue that stands but whose folder could not be synced counts
    // as added). Refused and Failed say why in a text for the user. The caller holds the entry for
    // its delivery (scheduler().holdEntry) so that the tick does not hand it out as well.
    QueueStore::WriteResult queueNow(const Message &message, const QString &addresses);

private:
    QueueStore m_store;
    QueueScheduler m_scheduler{m_store};
    QTimer m_timer;
    QThreadPool m_diskThread; // the last member: it goes first, once its work is done
};
