#pragma once
// Program directories for the benchmark's runs, and the messages it sends.
#include "settings/yourData.h"

#include <QByteArray>
#include <QString>

namespace bench
{

// The request of a typical message (about 400 bytes of fields and text), numbered n, from
// the given sender address.
QByteArray messageRequest(int n, const QString &fromAddress);
// The address of the sender of message n in an office of `senders` colleagues
// (10.0.1.1, 10.0.1.2, ... in turn).
QString senderAddress(int n, int senders);

// Makes dir a program directory that starts without any dialog: yourdata.dat of a finished
// first set-up with the given announcement style and no sounds, and the message folders.
bool prepareProgramDir(const QString &dir, QString *error, NotifyStyle notifyStyle = NotifyStyle::Folder);
// Stores count messages in OldMessages/, as earlier days of use leave them: read ones, or unread
// ones as a stop leaves them.
bool addStoredMessages(const QString &dir, int count, QString *error, bool unread = false);

} // namespace bench
