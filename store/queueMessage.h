#pragma once
// A queue entry and the message it carries: the one conversion each way.
#include "store/messagePayload.h"
#include "store/queueFile.h"

namespace queueFile
{

// How an entry is read into a message.
enum class Reading {
    // As it is sent: each flag without the blanks around it (set only when that is exactly "1"),
    // the other fields as stored, the text lines joined by LF.
    AsSent,
    // As a stored copy keeps it, for the message manager and the Trash: every line as stored (a
    // flag set when it is "1" without the blanks around it), the schedule's date and time as the
    // message's, the text lines joined by CR LF (a lone LF within a line stays in it).
    AsStored,
};

// The one reading of an entry: the message it carries, named by the given names and addresses
// (the sender's own for sending; the recipients for a stored copy or a view).
Message toMessage(const queueEntry &entry, const QString &fromName, const QString &fromAddress,
                  Reading reading = Reading::AsSent);
// The entry that queues a message (its fields 3 to 19; the sender is not stored): flags as
// " 1 " or " 0 ", line breaks inside the single-line fields as blanks, one text line per line
// of the text (CR LF, CR or LF each end one; an empty text gives one empty line).
queueEntry fromMessage(const Message &message, const QString &scheduleLine, const QString &recipientLine);

} // namespace queueFile
