#pragma once
// One message, whatever road it takes: the sender, the two flags, the caller's details, the
// seven checks and the text. Each format converts to and from it in one place:
//   the wire payload    payload::split / payload::join               (messagePayload.h)
//   a stored file       messageFile::readMessageFile / storedLines   (messageFile.h)
//   a queue entry       queueFile::toMessage / fromMessage           (queueMessage.h)
//   the print form      frmPrint::fillFrom                           (compose/frmPrint.h)
// and each window is filled from one and gives one back.
#include <QString>
#include <QStringList>
#include <array>

// The seven check boxes of a message, in the order the wire, the files and the windows hold
// them.
enum class Check {
    Telephoned,
    CameToSeeYou,
    WantsToSeeYou,
    PleaseCall,
    ReturnedYourCall,
    WillCallAgain,
    ManualFax,
};
inline constexpr int checkCount = 7;

// The six checks of a call in the order the message view and the printed sheet list them, with
// their captions (the manual-fax check stands apart from them).
struct ListedCheck {
    Check check;
    const char *caption;
};
inline constexpr std::array<ListedCheck, 6> listedChecks{{
    {Check::Telephoned, "Telephoned"},
    {Check::CameToSeeYou, "Came to see you"},
    {Check::ReturnedYourCall, "Returned your call"},
    {Check::PleaseCall, "Please call"},
    {Check::WantsToSeeYou, "Wants to see you"},
    {Check::WillCallAgain, "Will call again"},
}};

// A flag of a message: whether it is set, and its text as the format it came from holds it.
// The format decides what counts as set (the wire: exactly "1"; data files: "1" once the blanks
// around it are removed); a writer that stores a field as it came writes the text back.
class Flag
{
public:
    Flag() = default; // not set, written "0"
    explicit Flag(bool set) : m_set(set), m_text(set ? QStringLiteral("1") : QStringLiteral("0")) {}
    Flag(bool set, const QString &text) : m_set(set), m_text(text) {}

    // A flag as the wire holds it: set only when the text is exactly "1".
    static Flag fromWire(const QString &text) { return Flag(text == QLatin1String("1"), text); }
    // A flag as a data file holds it: set when the text without blanks around it is "1".
    static Flag fromLine(const QString &line);

    bool isSet() const { return m_set; }
    const QString &text() const { return m_text; }
    bool operator==(const Flag &) const = default;

private:
    bool m_set = false;
    QString m_text = QStringLiteral("0");
};

struct Message {
    // The sender's name and address (in a stored file: the names and the addresses of the
    // peers, joined by ",").
    QString fromName;
    QString fromAddress;
    // When a stored message was received or sent, as its file holds them (short date, long
    // time); empty on the wire.
    QString messageDate;
    QString messageTime;
    Flag chkUrgent;
    Flag chkMustReply; // must be acknowledged
    QString txtSubject;
    QString txtName; // the caller
    QString txtCompany;
    QString txtAccountNum;
    QString txtPhoneNum;
    QString txtExt;
    QString txtFaxNum;
    std::array<Flag, checkCount> checks; // indexed by Check
    QString txtMessage;                  // the text

    Flag &check(Check which) { return checks[size_t(which)]; }
    const Flag &check(Check which) const { return checks[size_t(which)]; }

    // The sixteen values from chkUrgent to the manual-fax check, in the order the wire, the
    // stored files and the queue hold them (the flags as their texts).
    static constexpr int urgentToManualFaxCount = 16;
    QStringList urgentToManualFax() const;
    // Sets them from such values (missing ones empty); readFlag reads a flag's text by the
    // format's rule (Flag::fromWire, Flag::fromLine).
    void setUrgentToManualFax(const QStringList &values, Flag (*readFlag)(const QString &));

    bool operator==(const Message &) const = default;
};
