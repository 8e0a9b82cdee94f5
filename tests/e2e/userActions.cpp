/*
 * Drives the new-message window of a running copy through a Computer with clicks and key presses,
 * and builds the line lists that stored message files are expected to hold. composeMessage opens
 * the window with tray command 0, types the text, Subject and caller fields one call at a time,
 * then sends the check boxes and recipients as one batch of presses. receivedLines and sentLines
 * produce the same order and differ only in how flags and checks are spelled. waitForNewFile and
 * verifyStoredMessage read back what the program wrote, checking the stored date, the file name
 * made from it and every byte.
 */
#include "e2e/userActions.h"

#include "common/testSupport.h"
#include "e2e/computer.h"
#include "platform/legacyText.h"

#include <QFileInfo>
#include <QLocale>
#include <QPoint>
#include <QRegularExpression>
#include <QTest>

namespace e2e
{

namespace
{
// The Subject box of the new-message window in the compact ("pictures only") layout: its
// place on the client area plus the 18-pixel menu bar above it.
const QPoint subjectBox(148 + 80, 18 + 49 + 9);

// Gives "1" when set and the caller's off text otherwise: "" only for the received urgent flag,
// "0" everywhere else.
QString flag(bool set, const QString &off)
{
    return set ? QStringLiteral("1") : off;
}

// Subject comes first, then the six caller fields in the window's Tab order; composeMessage drops
// Subject with mid(1) because it types it after clicking the box.
QStringList callerLines(const Slip &slip)
{
    return {slip.subject, slip.name, slip.company, slip.account, slip.phone, slip.ext, slip.fax};
}
} // namespace

QString composeMessage(const Computer &computer, const Slip &slip)
{
    if (!computer.trayCommand(0))
        return QString();
    const QString window = computer.waitForWindow(QStringLiteral("^Dorvane\\(tm\\) - New Message$"));
    if (window.isEmpty())
        return QString();
    // The caret starts in the text.
    bool done = true;
    // Each line after the first is preceded by Return, so the lines stay separate; the loop stops
    // at the first key or text that failed.
    for (qsizetype i = 0; done && i < slip.textLines.size(); ++i) {
        done = (i == 0 || computer.keys(window, {QStringLiteral("Return")})) &&
               computer.type(window, slip.textLines[i]);
    }
    done = done && computer.click(window, subjectBox) && computer.type(window, slip.subject);
    for (const QString &field : callerLines(slip).mid(1))
        done = done && computer.keys(window, {QStringLiteral("Tab")}) && computer.type(window, field);
    // Then the check boxes in the window's Tab order; each ticked one gets a Space.
    const QList<bool> boxes{slip.checks[6], slip.urgent,    slip.mustAcknowledge,
                            slip.checks[0], slip.checks[1], slip.checks[2],
                            slip.checks[3], slip.checks[4], slip.checks[5]};
    // Gathered and sent in one keys call; an unticked box still gets its Tab, so nine Tabs always
    // reach the recipient tabs.
    QStringList presses;
    for (bool ticked : boxes) {
        presses << QStringLiteral("Tab");
        if (ticked)
            presses << QStringLiteral("space");
    }
    // The tabs of the recipient lists, then the "To:" list, its first row current.
    presses << QStringLiteral("Tab") << QStringLiteral("Tab");
    // row follows the current row of the "To:" list, and Down only moves forward: rows {0, 2} give
    // Space, Down, Down, Space; a smaller row than the current one adds no Down.
    int row = 0;
    for (int wanted : slip.recipientRows) {
        for (; row < wanted; ++row)
            presses << QStringLiteral("Down");
        presses << QStringLiteral("space");
    }
    done = done && computer.keys(window, presses);
    return done ? window : QString();
}

QStringList receivedLines(const Slip &slip)
{
    // Two flags, seven caller lines, seven checks, then the text: the order of a stored file after
    // its four header lines.
    QStringList lines{flag(slip.urgent, QString()), flag(slip.mustAcknowledge, QStringLiteral("0"))};
    lines << callerLines(slip);
    for (bool checked : slip.checks)
        lines << (checked ? QStringLiteral(" 1 ") : QStringLiteral(" 0 "));
    return lines + slip.textLines;
}

QStringList sentLines(const Slip &slip)
{
    QStringList lines{flag(slip.urgent, QStringLiteral("0")),
                      flag(slip.mustAcknowledge, QStringLiteral("0"))};
    lines << callerLines(slip);
    for (bool checked : slip.checks)
        lines << flag(checked, QStringLiteral("0"));
    return lines + slip.textLines;
}

Slip answerSlip(const QString &subject, const QString &text)
{
    Slip slip;
    slip.subject = subject;
    slip.textLines = QStringList{text};
    return slip;
}

// A file that cannot be read gives an empty list, so callers' size checks fail instead of indexing
// into nothing.
QStringList fileLines(const QString &path)
{
    return legacy::readLines(path).valueOr({});
}

QString waitForNewFile(const Computer &computer, const QString &folder, const QStringList &before,
                       int timeoutMs)
{
    QStringList added;
    (void)QTest::qWaitFor(
        [&] {
            // Cleared on every poll, so added holds only what is new at the last poll; polling
            // stops at the first poll that finds any, so two files arriving together give "".
            added.clear();
            for (const QString &name : computer.files(folder))
                if (!before.contains(name) &&
                    (name.endsWith(QLatin1String(".unr")) || name.endsWith(QLatin1String(".mes"))))
                    added << name;
            return !added.isEmpty();
        },
        timeoutMs);
    return added.size() == 1 ? folder + u'/' + added.first() : QString();
}

void verifyStoredMessage(const Computer &computer, const QString &file, const Computer &peer,
                         const QDateTime &since, const QStringList &lines)
{
    QVERIFY2(!file.isEmpty(), "no message was stored");
    const QStringList stored = fileLines(computer.path(file));
    QVERIFY2(stored.size() > 4, qPrintable(file));
    const QDateTime when =
        QLocale::c().toDateTime(stored[2] + u' ' + stored[3], QStringLiteral("M/d/yyyy h:mm:ss AP"));
    // Stored to the second.
    QVERIFY2(when.isValid() && when.addSecs(1) >= since && when <= QDateTime::currentDateTime(),
             qPrintable(file + QStringLiteral(": ") + stored[2] + u' ' + stored[3]));
    // Only "/", ":" and spaces become "_"; the dots of the address stay, so for a file ending
    // "-10.231.0.1.unr" completeBaseName drops just ".unr".
    QString name = stored[2] + u'-' + stored[3] + u'-' + peer.address().toString();
    name.replace(QRegularExpression(QStringLiteral("[/: ]")), QStringLiteral("_"));
    QCOMPARE(QFileInfo(file).completeBaseName(), name);
    QCOMPARE(testSupport::readAll(computer.path(file)),
             testSupport::crlfLines(
                 QStringList{peer.userName(), peer.address().toString(), stored[2], stored[3]} + lines));
}

} // namespace e2e
