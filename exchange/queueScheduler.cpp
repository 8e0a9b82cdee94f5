/*
 * Decides on each timer tick whether the queue file must be read, takes out the first due entry
 * and tells the timer its next interval. The store's length and a cached earliest not-yet-due time
 * let most ticks end without a read, and the store's changed signal resets that cache. Problems
 * are kept by key in a set that is never emptied, so each one is reported once for the scheduler's
 * lifetime.
 */
#include "exchange/queueScheduler.h"

#include "exchange/queueStore.h"
#include "platform/dates.h"

#include <QCryptographicHash>

using queueFile::QueueContent;
using queueFile::Segment;

namespace
{
QString keyOf(const QByteArray &bytes)
{
    // A damaged block is named by the hash of its bytes, so the same damage found on later ticks
    // is not reported again; hex text has no colon, so these keys never meet the read: and write:
    // keys.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
} // namespace

QDate QueueScheduler::resetDate()
{
    return QDate(2099, 12, 31); // "12/31/2099"
}

QTime QueueScheduler::resetTime()
{
    return QTime(12, 59, 59); // "12:59:59 PM"
}

QueueScheduler::QueueScheduler(QueueStore &store) : m_store(store)
{
    m_changed = QObject::connect(&store, &QueueStore::changed, [this] { resetCache(); });
}

QueueScheduler::~QueueScheduler()
{
    // Disconnecting keeps the store from calling resetCache on a scheduler that is gone, since the
    // connection has no context object.
    QObject::disconnect(m_changed);
}

void QueueScheduler::resetCache()
{
    nextDate = resetDate();
    nextTime = resetTime();
    lastQueueLen = 0;
}

bool QueueScheduler::firstReport(const QString &key)
{
    if (m_reported.contains(key))
        return false;
    m_reported.insert(key);
    return true;
}

QueueScheduler::TickResult QueueScheduler::tick(const QDateTime &now)
{
    TickResult result;
    const qint64 length = m_store.length();
    // A negative length leaves everything as it was: no interval, no entry and no notice.
    if (length < 0)
        return result;
    if (length == 0) {
        resetCache();
        result.interval = longInterval;
        return result;
    }
    if (length != lastQueueLen) {
        resetCache();
        lastQueueLen = length;
    }

    const QDate today = now.date();
    const QTime time = now.time();
    // The reset date never counts as a known send time: right after a reset nextDate is
    // 2099-12-31, which lies after today, yet the queue is still read.
    if ((nextDate > today && nextDate != resetDate()) || (nextDate == today && nextTime > time)) {
        result.interval = longInterval;
        return result;
    }

    const Result<QueueContent> content = m_store.read();
    if (!content) {
        if (firstReport(QStringLiteral("read:") + content.error()))
            result.notice =
                QStringLiteral("The messages waiting to be sent later cannot be read.\n") + content.error();
        return result;
    }

    // Damage is passed over; each piece is reported once.
    int damaged = 0;
    for (const Segment &s : content->segments) {
        const bool unreadableSchedule =
            s.kind == Segment::Kind::Entry && !content->entries[s.entryNumber].scheduledAt();
        // An entry whose schedule line cannot be read counts as damage here and is skipped by the
        // loop below.
        if ((unreadableSchedule || QueueContent::isDamage(s)) && firstReport(keyOf(s.bytes)))
            ++damaged;
    }
    if (damaged == 1)
        result.notice = QStringLiteral("A message waiting to be sent later is damaged and cannot be sent. "
                                       "It stays in fMessage.dat as it is.");
    else if (damaged > 1)
        result.notice = QStringLiteral("%1 messages waiting to be sent later are damaged and cannot be sent. "
                                       "They stay in fMessage.dat as they are.")
                            .arg(damaged);

    // The loop stops at the first due entry, so entries after it do not move the cache until a
    // later tick reads them.
    for (int n = 0; n < content->entries.size(); ++n) {
        const queueFile::queueEntry &entry = content->entries[n];
        const std::optional<QDateTime> when = entry.scheduledAt();
        if (!when)
            continue;
        const bool due = when->date() < today || (when->date() == today && when->time() <= time);
        if (!due) {
            if (when->date() < nextDate) {
                nextDate = when->date();
                nextTime = when->time();
            } else if (when->date() == nextDate && when->time() < nextTime) {
                nextTime = when->time();
            }
            continue;
        }
        // The first due entry leaves the queue before it is handed over.
        const QueueStore::WriteResult taken =
            m_store.takeOut(queueFile::EntryLocator::matching(n, entry.entryLines()));
        if (taken.ok()) {
            result.interval = shortInterval;
            result.taken = taken.entry;
        } else if (!taken.error.isEmpty() && firstReport(QStringLiteral("write:") + taken.error)) {
            const QString text =
                QStringLiteral(
                    "A message due to be sent could not be taken out of the queue and waits there.\n") +
                taken.error;
            result.notice = result.notice.isEmpty() ? text : result.notice + QStringLiteral("\n\n") + text;
        }
        break;
    }
    return result;
}
