#pragma once
// How the sender of a received message is kept in the address book: the cases that the book's
// own rule (keepSenderInBook) and a message window's first activation both go through, so that
// the two agree on every one. Names and addresses are cleaned for employee.dat (a comma, CR or
// LF becomes a blank) before they are looked for or written.
#include "settings/addressBook.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testSupport
{

struct SenderBookCase {
    const char *row;    // the case's name
    QStringList before; // employee.dat's lines (none: no file)
    QString name;       // the sender
    QString address;
    bool rename; // a listed address takes the sender's name ("AutoAddUpdate"), or keeps its own
                 // ("AutoAddLock")
    SenderChange change;
    QStringList after; // the lines afterwards
};

const QList<SenderBookCase> &senderBookCases();

} // namespace testSupport
