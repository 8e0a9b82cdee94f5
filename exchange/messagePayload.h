#pragma once
// The wire formats between copies: a message is 19 fields joined by the three characters
// "`~`"; the probe "searchNet" is answered with "name <address>". Texts here are decoded
// (Windows-1252 on the wire, legacy::toCp1252 / legacy::fromCp1252).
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

// One message as it travels, field by field in wire order. Flags are "1" or "0"; a reader
// takes a flag as set only when it is exactly "1".
struct messagePayload {
    QString fromName;            // 1
    QString fromAddress;         // 2
    QString chkUrgent;           // 3
    QString chkMustReply;        // 4
    QString txtSubject;          // 5
    QString txtName;             // 6
    QString txtCompany;          // 7
    QString txtAccountNum;       // 8
    QString txtPhoneNum;         // 9
    QString txtExt;              // 10
    QString txtFaxNum;           // 11
    QString chkTelephoned;       // 12
    QString chkCameToSeeYou;     // 13
    QString chkWantsToSeeYou;    // 14
    QString chkPleaseCall;       // 15
    QString chkReturnedYourCall; // 16
    QString chkWillCallAgain;    // 17
    QString chkManualFax;        // 18
    QString txtMessage;          // 19: the text, everything after the 18th separator

    Fields fields() const;
    static messagePayload fromFields(const Fields &fields);
    // The 19 fields joined by fieldSeparator; nothing before the first or after the last.
    QString join() const;
    // The seven check flags (fields 12..18) in wire order.
    std::array<QString, 7> checkFlags() const;

    bool operator==(const messagePayload &) const = default;
};

// Splits a request: fields 1..18 each run up to the next separator (exact comparison),
// field 19 is the rest, separators included, possibly empty. A request with fewer than 18
// separators is no message: std::nullopt.
std::optional<Fields> splitFields(const QString &request);
std::optional<messagePayload> split(const QString &request);
// The 19 fields joined by fieldSeparator.
QString joinFields(const Fields &fields);

// A CR or LF inside fields 1..18 becomes a blank (one blank for each character), so the
// values keep to one line in the stored files. The text (field 19) is left as it is.
QString withoutLineBreaks(const QString &value);
messagePayload cleaned(const messagePayload &message);

// The answer to the probe: name, " <", address, ">", no line end.
QString searchNetAnswer(const QString &ownName, const QString &ownAddress);

// A reply (and, below, an acknowledgement): own name and address, the two flags as "1" or
// "0", the subject as given, six empty caller fields, seven "0" flags, the text.
messagePayload replyMessage(const QString &ownName, const QString &ownAddress, bool urgent, bool mustReply,
                            const QString &subject, const QString &text);

// The acknowledgement of a received message: own name and address, "0", "0",
// "Ack: " + subject, six empty caller fields, seven "0" flags, "Message acknowledged.".
messagePayload ackMessage(const QString &ownName, const QString &ownAddress, const QString &subject);
QString ackPayload(const QString &ownName, const QString &ownAddress, const QString &subject);

} // namespace payload
