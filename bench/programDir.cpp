/*
 * Builds benchmark program directories: the message folders, a settings file as a finished first
 * set-up leaves it, and optionally stored messages. It also makes the request bytes of messages to
 * send. Every message comes from one builder, so fields vary only with its number n and sender
 * address.
 */
#include "bench/programDir.h"

#include "platform/dates.h"
#include "platform/legacyText.h"
#include "settings/yourData.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>

namespace bench
{

namespace
{

// A typical message, numbered n, from the given sender address.
Message benchMessage(int n, const QString &from)
{
    Message m;
    m.fromName = QStringLiteral("Colleague %1").arg(from.section(u'.', -1));
    m.fromAddress = from;
    // Every seventh message (n = 0, 7, 14, ...) is urgent.
    m.chkUrgent = Flag(n % 7 == 0);
    m.txtSubject = QStringLiteral("Call back about order %1").arg(n);
    m.txtName = QStringLiteral("Jane Whitfield");
    m.txtCompany = QStringLiteral("Whitfield & Sons Ltd.");
    m.txtAccountNum = QStringLiteral("AC-%1").arg(100000 + n);
    m.txtPhoneNum = QStringLiteral("555-0142");
    // Extensions cycle through 200 to 249.
    m.txtExt = QStringLiteral("%1").arg(200 + n % 50);
    m.txtFaxNum = QStringLiteral("555-0143");
    m.check(Check::Telephoned) = Flag(true);
    m.check(Check::PleaseCall) = Flag(true);
    // Set only for odd n.
    m.check(Check::WillCallAgain) = Flag(n % 2 != 0);
    // Lines are separated by \r\n.
    m.txtMessage = QStringLiteral("She called about the delivery of order %1, which has not arrived yet.\r\n"
                                  "Please call her back before noon; she is out of the office in the "
                                  "afternoon.\r\nThe invoice number is on the slip on your desk.")
                       .arg(n);
    return m;
}

} // namespace

QByteArray messageRequest(int n, const QString &fromAddress)
{
    // The joined payload is converted to CP-1252 bytes before it is returned.
    return legacy::toCp1252(payload::join(benchMessage(n, fromAddress)));
}

QString senderAddress(int n, int senders)
{
    // qMax turns zero or negative senders into 1 to avoid a modulo by zero. For example, n = 45
    // with 40 senders gives 10.0.1.6.
    return QStringLiteral("10.0.1.%1").arg(n % qMax(1, senders) + 1);
}

bool prepareProgramDir(const QString &dir, QString *error, NotifyStyle notifyStyle)
{
    QDir d(dir);
    // mkpath also succeeds for folders that already exist, so an already prepared directory can be
    // prepared again.
    for (const QString &folder : {messageFile::receivedFolder, messageFile::sentFolder,
                                  messageFile::trashFolder, QStringLiteral("Sounds")}) {
        if (!d.mkpath(folder)) {
            *error = QStringLiteral("cannot make %1").arg(d.filePath(folder));
            return false;
        }
    }
    yourData data =
        yourData::firstSetupDefaults(QStringLiteral("Bench Desk"), QStringLiteral("127.0.0.1"), dir, false);
    data.notifyStyle = notifyStyle;
    data.normalSound = SoundSetting{};
    data.urgentSound = SoundSetting{};
    if (!saveYourData(dir, data)) {
        *error = QStringLiteral("cannot write yourdata.dat in %1").arg(dir);
        return false;
    }
    return true;
}

bool addStoredMessages(const QString &dir, int count, QString *error, bool unread)
{
    const QString folder = QDir(dir).filePath(messageFile::receivedFolder);
    // Messages start at a fixed moment, 1537 seconds apart, so message 1 is dated 08:55:37.
    const QDateTime first = QDateTime(QDate(2026, 3, 2), QTime(8, 30, 0));
    for (int i = 0; i < count; ++i) {
        // Senders rotate over 40 addresses.
        const QString from = senderAddress(i, 40);
        Message message = benchMessage(i, from);
        const QDateTime when = first.addSecs(qint64(i) * 1537);
        message.messageDate = dates::shortDate(when.date());
        message.messageTime = dates::longTime(when.time());
        const auto saved = messageFile::storeMessage(folder, when, from, unread, message);
        // Stops at the first store that fails. Earlier messages stay on disk, and that failure's
        // text is returned through error.
        if (!saved.ok()) {
            *error = saved.error();
            return false;
        }
    }
    return true;
}

} // namespace bench
