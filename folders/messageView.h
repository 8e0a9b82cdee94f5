#pragma once
// The message manager's view of one message: a small formatted document with the subject,
// the sender or the recipients, the date, the caller's details, one bullet line per ticked box
// and the text. Widget-free: it fills a QTextDocument the view shows.
//
// Every value from the message goes in as text (never as markup): a subject "<b>x</b>" shows
// those characters. The document, paragraph by paragraph (bold words in [brackets]):
//   (empty)
//   TAB [Subject: ] subject " "                      "(no subject)" for an empty subject
//   TAB [From: |To: ] '"' names '"' " <" addresses "> "   no label in Trash
//   TAB [Date: ] date " "
//   (empty)
//   caller block: TAB "Name: " v " ", TAB "Company: " v " ", TAB "Account #: " v " ",
//     TAB "Phone #: " phone then " Ext: " ext " " on the same line (an extension without a
//     phone stands alone, without a TAB), TAB "Fax #: " v " "; a piece with an empty value is
//     left out; after a block with any value, one paragraph " "
//   bullets: TAB BULLET caption " " for each of the listed checks (listedChecks in
//     store/message.h) whose flag is set, in that order; after any, an empty one
//   each text line followed by " "
//   " "                                              the last paragraph
// A line break inside a value other than a stored message's text shows nothing.
//
// A very large message shows its start only: a value beyond valueLimit characters, and the text
// beyond textLimit characters or lineLimit lines, are cut and end in "...", as the list cuts a
// subject. The view's layout takes a time that grows with the square of a paragraph's length
// when the paragraph has no place to break (a line of a million characters held the windows for
// many minutes), and a document of a million paragraphs took as long; the message's own window
// shows the whole text.
#include "store/message.h"
#include "store/queueFile.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <array>

class QTextDocument;

namespace messageView
{

// The word before the names, by folder.
enum class NamesLabel { From, To, None };
// "From: " for "Received" and every user folder, "To: " for "Sent" and "Unsent Messages",
// nothing for "Trash" (compared exactly).
NamesLabel labelFor(const QString &folderEntry);

constexpr qsizetype valueLimit = 1000;
constexpr qsizetype textLimit = 16384;
constexpr qsizetype lineLimit = 2000;

struct Values {
    QString subject, names, addresses, date;
    // Caller's name, company, account number, phone number, extension, fax number.
    std::array<QString, 6> caller;
    std::array<bool, checkCount> checks{}; // by Check; the manual-fax check never shows
    QStringList paragraphs;                // the text, one paragraph each
    bool operator==(const Values &) const = default;
};

// A stored message (as messageFile::readMessageFile reads it): names and addresses from lines
// 1 and 2, the date as line 3, a blank and line 4, subject line 7, caller lines 8 to 13, the
// checks of lines 14 to 20; the text split at its line feeds into paragraphs.
Values ofStoredMessage(const Message &message);
// A queued message, read as a stored copy keeps it (queueFile::toMessage): names as the list
// shows them for its row, the recipient line as stored (its leading comma included), the
// schedule line as stored as the date; each text line one paragraph.
Values ofQueueEntry(const queueFile::queueEntry &entry, const QString &names);

// Times New Roman, 12 points.
QFont viewFont();

// Replaces the document's content with the view of the message.
void write(QTextDocument *document, const Values &message, NamesLabel label);

} // namespace messageView
