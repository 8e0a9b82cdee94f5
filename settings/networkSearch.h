#pragma once
// What the network search asks and what it makes of the answers: the addresses of the own
// range, asked one after the other, and the rows "name <address>" that copies answer with,
// turned into address-book lines.
#include <QString>
#include <optional>

namespace networkSearch
{

// Host numbers asked, in this order: first to last; lastHost + 1 means the range is done.
inline constexpr int firstHost = 1;
inline constexpr int lastHost = 254;
// Longer answers come from something that is not a copy of the program.
inline constexpr int maxAnswerLength = 200;

// The own address up to and including its third "." ("192.168.1." for 192.168.1.20); empty
// when it has fewer than three.
QString searchPrefix(const QString &ownAddress);
// The dotted address prefix + host, written as plain decimal numbers; empty when the prefix
// is not three decimal numbers from 0 to 255 each followed by a "." (nothing else is asked, so
// the search never looks a name up).
QString probeAddress(const QString &prefix, int host);

struct FoundUser {
    QString name;    // the text before " <"
    QString address; // the text between "<" and the first ">" after it
};
// A found row split into name and address: the name is the text before the first "<" without
// the character just in front of it. Nothing when there is no "<" with a ">" after it.
std::optional<FoundUser> splitFoundRow(const QString &row);
// Whether an answer is taken as a row of the found list: a row that splitFoundRow accepts,
// of at most maxAnswerLength characters.
bool isAnswerRow(const QString &answer);
// The row the user list shows for an address-book entry: name, " <", address, ">".
QString userRow(const QString &name, const QString &address);
// The address-book line for a found user in no group: name and address cleaned for
// employee.dat, "X" for the group digits.
QString foundUserLine(const FoundUser &user);

} // namespace networkSearch
