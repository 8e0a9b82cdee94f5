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

// What an acknowledgement or a reply carries: a subject and a text, no flags, no caller.
Slip answerSlip(const QString &subject, const QString &text);

// The lines of a stored message file (CR LF lines, Windows-1252), none when it cannot be read.
QStringList fileLines(const QString &path);

// Waits until a stored message (".unr" or ".mes") has come into the folder (relative to the
// program directory) that was not in before; its path relative to the program directory, ""
// when none or several came.
QString waitForNewFile(const Computer &computer, const QString &folder, const QStringList &before,
                       int timeoutMs = 20000);

// Checks a stored message (path relative to the computer's program directory) byte for byte: the
// peer's name and address, a date and time from since to now, which with the peer's address
// also make the file's name, then the given lines. Reports through QtTest.
void verifyStoredMessage(const Computer &computer, const QString &file, const Computer &peer,
                         const QDateTime &since, const QStringList &lines);

} // namespace e2e
