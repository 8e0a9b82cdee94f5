#include "exchange/queueScheduler.h"

#include "exchange/queueStore.h"
#include "platform/dates.h"

#include <QCryptographicHash>

using queueFile::queueContent;
using queueFile::segment;

namespace
{
QString keyOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
} // namespace

QDate queueScheduler::resetDate()
{
    return dates::parseShortDate(QStringLiteral("12/31/2099")).value_or(QDate(2099, 12, 31));
}

QTime queueScheduler::resetTime()
{
    return dates::parseTime(QStringLiteral("12:59:59 PM")).value_or(QTime(12, 59, 59));
}

queueScheduler::queueScheduler(queueStore &store) : m_store(store)
{
    m_changed = QObject::connect(&store, &queueStore::changed, [this] { resetCache(); });
}

queueScheduler::~queueScheduler()
{
    QObject::disconnect(m_changed);
}

void queueScheduler::resetCache()
{
    nextDate = resetDate();
    nextTime = resetTime();
    lastQueueLen = 0;
}

bool queueScheduler::firstReport(const QString &key)
{
    if (m_reported.contains(key))
        return false;
    m_reported.insert(key);
    return true;
}

queueScheduler::tickResult queueScheduler::tick(const QDateTime &now)
{
    tickResult result;
    const qint64 length = m_store.length();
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
    if ((nextDate > today && nextDate != resetDate()) || (nextDate == today && nextTime > time)) {
        result.interval = longInterval;
        return result;
    }

    QString error;
    const std::optional<queueContent> content = m_store.read(&error);
    if (!content) {
        if (firstReport(QStringLiteral("read:") + error))
            result.notice = QStringLiteral("The messages waiting to be sent later cannot be read.\n") + error;
        return result;
    }

    // Damage is passed over; each piece is reported once.
    int damaged = 0;
    for (const segment &s : content->segments) {
        const bool unreadableSchedule =
            s.kind == segment::Kind::Entry && !content->entries[s.entryNumber].scheduledAt();
        if ((unreadableSchedule || queueContent::isDamage(s)) && firstReport(keyOf(s.bytes)))
            ++damaged;
    }
    if (damaged == 1)
        result.notice = QStringLiteral("A message waiting to be sent later is damaged and cannot be sent. "
                                       "It stays in fMessage.dat as it is.");
    else if (damaged > 1)
        result.notice = QStringLiteral("%1 messages waiting to be sent later are damaged and cannot be sent. "
                                       "They stay in fMessage.dat as they are.")
                            .arg(damaged);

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
        const queueStore::writeResult taken =
            m_store.takeOut(queueFile::entryLocator::matching(n, entry.entryLines()));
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
