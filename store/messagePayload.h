#pragma once
// The wire formats between copies: a message is 19 fields joined by the three characters
// "`~`"; the probe "searchNet" is answered with "name <address>". Texts here are decoded
// (Windows-1252 on the wire, legacy::toCp1252 / legacy::fromCp1252).
#include "store/message.h"

#include <QString>
#include <array>
#include <optional>

namespace payload
{

// Backtick, tilde, backtick.
inline const QString fieldSeparator = QStringLiteral("`~`");
constexpr int fieldCount = 19;

// The probe and the close request (compared exactly, with case, against the whole request).
inline const QString searchNetRequest = QStringLiteral("searchNet");
inline const QString closeDorvaneRequest = QStringLiteral("closeDorvane");

// "GROUP MESSAGE:" and two CR LF pairs, put in front of the text of a message to several
// people or to a group.
inline const QString groupMessageTag = QStringLiteral("GROUP MESSAGE:");
inline const QString groupMessagePrefix = QStringLiteral("GROUP MESSAGE:\r\n\r\n");
// True when the text starts with the whole prefix ("GROUP MESSAGE:" CR LF CR LF).
bool startsWithGroupMessagePrefix(const QString &text);
// True when a stored text line begins with "GROUP MESSAGE:" (how readers of stored
// messages recognise the prefix's first line).
bool isGroupMessageLine(const QString &line);

using Fields = std::array<QString, fieldCount>;

// Splits a request: fields 1..18 each run up to the next separator (exact comparison),
// field 19 is the rest, separators included, possibly empty. A request with fewer than 18
// separators is no message: std::nullopt.
std::optional<Fields> splitFields(const QString &request);
// The 19 fields joined by fieldSeparator; nothing before the first or after the last.
QString joinFields(const Fields &fields);

// The one conversion between a message and the wire: its 19 fields in wire order (flags as
// their texts; the date and time of a stored message do not travel), and back (a flag is set
// only when it is exactly "1").
Fields fields(const Message &message);
Message fromFields(const Fields &fields);
std::optional<Message> split(const QString &request);
QString join(const Message &message);

// Fields 1..18 travel only when the receiver finds each of them whole: it ends every one at
// the first "`~`" after its start, so a value that holds the separator, or ends with "`~" (its
// last two characters and the separator's first read as one), would end early and move every
// later field. The text (field 19) takes the rest and may hold anything.
bool cutAtSeparator(const QString &value);
// The index in Fields (0 the sender's name .. 17 the manual-fax check) of the first of fields
// 1..18 that would not arrive as it stands; std::nullopt when every one would.
std::optional<int> fieldCutAtSeparator(const Message &message);
// The notice of a window that refuses to send or queue such a value: where names the field as
// the window shows it ("The \"Subject\" box"), remedy says what to do ("Remove it and try
// again." when empty).
QString separatorNotice(const QString &where, const QString &value, const QString &remedy = QString());
// The same for field `field` of the message: the sender's name and address are named as the
// settings hold them (to be changed there), any other field by where.
QString separatorNotice(const Message &message, int field, const QString &where,
                        const QString &remedy = QString());

// The notice of a message refused where it leaves, whatever window or road it came from: field
// `field` named by the caption of its box or check box ("The \"Subject\" box"), the sender's
// name and address as the settings hold them.
QString separatorNotice(const Message &message, int field);

// A CR or LF inside fields 1..18 becomes a blank (one blank for each character), so the
// values keep to one line in the stored files. The text (field 19) is left as it is.
QString withoutLineBreaks(const QString &value);
Message cleaned(const Message &message);

// The answer to the probe: name, " <", address, ">", no line end.
QString searchNetAnswer(const QString &ownName, const QString &ownAddress);

// A reply (and, below, an acknowledgement): own name and address, the two flags as "1" or
// "0", the subject as given, six empty caller fields, seven "0" flags, the text.
Message replyMessage(const QString &ownName, const QString &ownAddress, bool urgent, bool mustReply,
                     const QString &subject, const QString &text);

// The acknowledgement of a received message: own name and address, "0", "0",
// "Ack: " + subject, six empty caller fields, seven "0" flags, "Message acknowledged.".
Message ackMessage(const QString &ownName, const QString &ownAddress, const QString &subject);

} // namespace payload
