#pragma once
// Queue entries for tests, written out line by line the way the send-time dialog stores them
// (independently of the queue unit).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace testSupport
{

// One entry: the start tag, the schedule line, the recipient line, urgent " 0 ", must
// acknowledge " 1 ", the subject, Carl, Acme, three empty lines, 555-1212, telephoned " 1 ",
// six " 0 " flags, the text lines and the end tag.
QStringList queueEntryLines(const QString &schedule,
                            const QString &recipientLine = QStringLiteral(",127.0.0.1"),
                            const QString &subject = QStringLiteral("Hello"),
                            const QStringList &text = {QStringLiteral("line A"), QStringLiteral("line B")});
// The payload that entry travels as from Ann at 127.0.0.1 (text lines joined by LF).
QByteArray queuePayload(const QString &subject = QStringLiteral("Hello"),
                        const QStringList &text = {QStringLiteral("line A"), QStringLiteral("line B")},
                        const QString &fromName = QStringLiteral("Ann"),
                        const QString &fromAddress = QStringLiteral("127.0.0.1"));
// A schedule line "M/d/yyyy,h:mm:00 AM" for a moment (its seconds dropped).
QString scheduleLineAt(const QDateTime &when);

} // namespace testSupport
