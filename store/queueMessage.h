#pragma once
// A queue entry and the message it carries: the one conversion each way.
#include "store/messagePayload.h"
#include "store/queueFile.h"

namespace queueFile
{

// The message an entry sends, with the sender's own name and address: flags with the blanks
// around them removed, the other fields as stored, the text lines joined by LF.
Message toMessage(const queueEntry &entry, const QString &ownName, const QString &ownAddress);
// The entry that queues a message (its fields 3 to 19; the sender is not stored): flags as
// " 1 " or " 0 ", line breaks inside the single-line fields as blanks, one text line per line
// of the text (CR LF, CR or LF each end one; an empty text gives one empty line).
queueEntry fromMessage(const Message &message, const QString &scheduleLine, const QString &recipientLine);

} // namespace queueFile
