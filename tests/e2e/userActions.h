#pragma once
// What the users of the end-to-end tests do with their keyboard and mouse, and what the tests
// then look for in the files the copies write.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace e2e
{

class Computer;

// A message slip as a user fills it in the new-message window.
struct Slip {
    QString subject, name, company, account, phone, ext, fax;
    bool urgent = false, mustAcknowledge = false;
    // Telephoned, came to see you, wants to see you, please call, returned your call, will call
    // again, manual fax (the order of a stored message's lines 14 to 20).
    QList<bool> checks = QList<bool>(7, false);
    QStringList textLines;
    // Rows of the "To:" list (the address book's order) to send to.
    QList<int> recipientRows;
};

// Opens a new message from the notification-area menu and fills it in as a person would: types
// the text where the caret starts, clicks into Subject, moves on with Tab through the fields and
// check boxes (Space ticks one) to the "To:" list, and picks the recipients with Down and Space.
// Returns the window ("" when it did not open or a key did not reach it).
QString composeMessage(const Computer &computer, const Slip &slip);

// The lines of a stored message as the received copy holds them (flags as "1"/"" and "1"/"0",
// checks as " 1 "/" 0 ") and as the Sent copy holds them (every flag "1"/"0"), after the
// peer's name and address and the date and time lines.
QStringList receivedLines(const Slip &slip);
QStringList sentLines(const Slip &slip);

// A stored message's lines 3 and 4 as a date and time (invalid when they are not the program's
// short date and long time).
QDateTime storedDateTime(const QStringList &lines);

// The lines of a stored message file (CR LF lines, Windows-1252), none when it cannot be read.
QStringList fileLines(const QString &path);

} // namespace e2e
