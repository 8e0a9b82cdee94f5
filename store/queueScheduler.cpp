/*
 * Decides at each timer tick whether fMessage.dat must be read and which due entry to hand out,
 * and tracks every handed-out entry in m_deliveries until its take-out stands. The cache and
 * m_nothingDueIn let tick skip the read; the store's changed signal and deliveryStopped clear
 * them. A delivery begins in tick or holdAhead, may change its recipient line through
 * recipientChangeBegun then recipientChangeDone, and ends with takeOutBegun then takeOutDone, with
 * failed take-outs coming back through retriesBegun.
 */
#include "store/queueScheduler.h"

#include "platform/dates.h"
#include "store/queueStore.h"

#include <QCryptographicHash>

#include <algorithm>

using queueFile::QueueContent;
using queueFile::Segment;

namespace
{
// The key is a SHA-256 of the segment's bytes, so the same damaged bytes are reported once even
// when they move in the file, and damage whose bytes change counts as new.
QString keyOf(const QByteArray &bytes)
{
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
    // Kept in m_changed so that the destructor can disconnect it; the lambda captures this and
    // would otherwise run on a destroyed scheduler while the store lives on.
    m_changed = QObject::connect(&store, &QueueStore::changed, [this] { resetCache(); });
}

QueueScheduler::~QueueScheduler()
{
    QObject::disconnect(m_changed);
}

void QueueScheduler::resetCache()
{
    nextDate = resetDate();
    nextTime = resetTime();
    lastQueueLen = 0;
    // Clearing m_nothingDueIn makes the next tick read even when the file's stamp is unchanged.
    m_nothingDueIn.reset();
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
    const QueueStore::Stamp stamp = m_store.stamp();
    const qint64 length = stamp.size;
    if (length < 0)
        return result;
    if (length == 0) {
        resetCache();
        result.interval = longInterval;
        return result;
    }
    // A new length discards the look-ahead, since the cached entry may have gone or moved.
    if (length != lastQueueLen) {
        resetCache();
        lastQueueLen = length;
    }

    const QDate today = now.date();
    const QTime time = now.time();
    // For example, nextDate today with nextTime 10:30 and now 10:00 skips the read; a nextDate at
    // the reset date is not taken as a later date, so a cache holding no entry does not stop the
    // read.
    if ((nextDate > today && nextDate != resetDate()) || (nextDate == today && nextTime > time)) {
        result.interval = longInterval;
        return result;
    }
    // Nothing was due at the last reading, the file is as it was then and no entry seen then
    // waits for its time: reading it again would find nothing either.
    if (m_nothingDueIn == stamp && nextDate == resetDate())
        return result;

    const Result<QueueContent> content = m_store.read();
    if (!content) {
        if (firstReport(QStringLiteral("read:") + content.error()))
            result.notice =
                QStringLiteral("The messages waiting to be sent later cannot be read.\n") + content.error();
        // A file beyond the limit is not read again before it changes.
        if (length > queueFile::fileLimit)
            m_nothingDueIn = stamp;
        return result;
    }

    // Damage is passed over; each piece is reported once.
    int damaged = 0;
    // An entry whose schedule line gives no time counts as damage beside damaged and non-blank
    // stray segments; only pieces not reported before add to damaged.
    for (const Segment &s : content->segments) {
        const bool unreadableSchedule =
            s.kind == Segment::Kind::Entry && !content->entries[s.entryNumber].scheduledAt();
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

    // Each delivery may be matched once: with two equal entries queued and one delivery, the first
    // is skipped and the second can still be handed out.
    QList<const Delivery *> inDelivery;
    for (const Delivery &d : std::as_const(m_deliveries))
        inDelivery << &d;
    for (int n = 0; n < content->entries.size(); ++n) {
        const queueFile::queueEntry &entry = content->entries[n];
        const std::optional<QDateTime> when = entry.scheduledAt();
        if (!when)
            continue;
        // An entry in delivery is passed over (each delivery covers one of equal entries).
        const auto covering = std::find_if(inDelivery.cbegin(), inDelivery.cend(),
                                           [&entry](const Delivery *d) { return d->covers(entry); });
        if (covering != inDelivery.cend()) {
            inDelivery.erase(covering);
            continue;
        }
        const bool due = when->date() < today || (when->date() == today && when->time() <= time);
        if (!due) {
            // Only entries before the first due one reach this, so the cache covers those alone;
            // the reset at hand-out below makes the next tick read everything again.
            if (when->date() < nextDate) {
                nextDate = when->date();
                nextTime = when->time();
            } else if (when->date() == nextDate && when->time() < nextTime) {
                nextTime = when->time();
            }
            continue;
        }
        // The first due entry is handed out and stays queued while it is delivered; the next
        // tick reads the whole queue again.
        m_deliveries.append({++m_lastDelivery, entry, n});
        result.interval = shortInterval;
        result.due = entry;
        result.delivery = m_lastDelivery;
        nextDate = resetDate();
        nextTime = resetTime();
        return result;
    }
    // Recorded only when the whole queue was read and nothing was handed out; the skip at the top
    // also requires nextDate at its reset date.
    m_nothingDueIn = stamp;
    return result;
}

queueFile::EntryLocator QueueScheduler::locatorOf(const Delivery &delivery)
{
    // The entry exactly as it was handed out: one the user has changed or taken out meanwhile
    // is left as the user made it (NotFound).
    return queueFile::EntryLocator::exactly(delivery.entryNumber, delivery.entry);
}

bool QueueScheduler::takenOut(const QueueStore::WriteResult &taken, QString *notice)
{
    using WriteFailure = QueueStore::WriteFailure;
    // Every outcome other than Failed or Unsynced counts as done, an entry already gone included;
    // an unsynced take-out is tried again.
    if (taken.kind() != WriteFailure::Failed && taken.kind() != WriteFailure::Unsynced)
        return true;
    if (notice && firstReport(QStringLiteral("takeOut:") + taken.error()))
        *notice = QStringLiteral("A message sent later could not be taken out of the queue and stays in "
                                 "fMessage.dat; it may go out again when Dorvane starts next.\n") +
                  taken.error();
    return false;
}

std::optional<queueFile::EntryLocator> QueueScheduler::takeOutBegun(int delivery)
{
    for (Delivery &d : m_deliveries) {
        // An ended delivery is skipped, so a second call for the same number gives nothing.
        if (d.number != delivery || d.ended)
            continue;
        d.ended = true;
        d.takingOut = true;
        return locatorOf(d);
    }
    return std::nullopt;
}

QList<QueueScheduler::TakeOut> QueueScheduler::retriesBegun()
{
    QList<TakeOut> again;
    for (Delivery &d : m_deliveries) {
        // Ended but not being taken out means a take-out that failed; marking it keeps it out of
        // the next call until takeOutDone.
        if (!d.ended || d.takingOut)
            continue;
        d.takingOut = true;
        again.append({d.number, locatorOf(d)});
    }
    return again;
}

void QueueScheduler::takeOutWithheld(int delivery)
{
    for (Delivery &d : m_deliveries) {
        if (d.number != delivery || !d.takingOut)
            continue;
        d.takingOut = false;
        // Clearing ended as well makes the delivery open again, so deliveryStopped may still
        // remove it.
        d.ended = false;
        return;
    }
}

QString QueueScheduler::takeOutDone(int delivery, const QueueStore::WriteResult &taken)
{
    for (qsizetype i = 0; i < m_deliveries.size(); ++i) {
        if (m_deliveries[i].number != delivery || !m_deliveries[i].takingOut)
            continue;
        m_deliveries[i].takingOut = false;
        QString notice;
        // On failure the delivery stays, ended and no longer taking out, so retriesBegun offers it
        // again and tick still passes over its entry.
        if (takenOut(taken, &notice))
            m_deliveries.removeAt(i);
        return notice;
    }
    return QString();
}

int QueueScheduler::holdAhead(const queueFile::queueEntry &entry)
{
    m_deliveries.append({++m_lastDelivery, entry, -1});
    return m_lastDelivery;
}

bool QueueScheduler::holdAdded(int delivery, bool added)
{
    for (qsizetype i = 0; i < m_deliveries.size(); ++i) {
        if (m_deliveries[i].number != delivery)
            continue;
        if (added) {
            // The newest of equal entries: the one just added.
            const Result<QueueContent> content = m_store.read();
            // A failed read leaves n at -1, so the hold is let go as if nothing had been added.
            for (int n = content ? int(content->entries.size()) - 1 : -1; n >= 0; --n) {
                if (content->entries[n] == m_deliveries[i].entry) {
                    m_deliveries[i].entryNumber = n;
                    return true;
                }
            }
        }
        m_deliveries.removeAt(i);
        return false;
    }
    return false;
}

void QueueScheduler::deliveryStopped(int delivery)
{
    for (qsizetype i = 0; i < m_deliveries.size(); ++i) {
        if (m_deliveries[i].number != delivery || m_deliveries[i].ended)
            continue;
        m_deliveries.removeAt(i);
        // The entry is due again: the next tick reads the queue.
        resetCache();
        return;
    }
}

std::optional<QueueScheduler::RecipientChange> QueueScheduler::recipientChangeBegun(int delivery,
                                                                                    const QString &address)
{
    for (Delivery &d : m_deliveries) {
        if (d.number != delivery || d.ended || d.entryNumber < 0 || d.changing)
            continue;
        const QString line = queueFile::recipientLineWithout(d.entry.recipientLine, address);
        // An entry left with no address would be a message to a recipient that cannot be found.
        if (line == d.entry.recipientLine || line.size() <= 1)
            return std::nullopt;
        d.changing = d.entry;
        d.changing->recipientLine = line;
        return RecipientChange{locatorOf(d), line};
    }
    return std::nullopt;
}

void QueueScheduler::recipientChangeDone(int delivery, const QueueStore::WriteResult &changed)
{
    using WriteFailure = QueueStore::WriteFailure;
    for (Delivery &d : m_deliveries) {
        if (d.number != delivery || !d.changing)
            continue;
        // The new queue stands: it holds the entry as changed, where the entry stood.
        if (changed.ok() || changed.kind() == WriteFailure::Unsynced)
            d.entry = *d.changing;
        d.changing.reset();
        return;
    }
}
