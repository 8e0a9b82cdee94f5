#pragma once
// Helpers for tests of message windows: a settings file in a program directory, and a
// message window filled the way the listener fills one.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class frmServerWindow;
class ProgramContext;

namespace testSupport
{

// The fifteen lines of yourdata.dat as a first set-up writes them, with line n (1..15)
// replaced where the caller says.
struct YourDataLines {
    QStringList lines;
    YourDataLines();
    YourDataLines &set(int line, const QString &value);
    bool writeTo(const QString &mainDir) const;
};

// Fills a message window as the listener does for an arriving message: title, hidden
// fields, value boxes, the received date and then the time.
struct ArrivingMessage {
    QString fromName = QStringLiteral("Ann");
    QString fromAddress = QStringLiteral("10.0.0.1");
    QString urgent; // "1" or empty
    QString mustReply = QStringLiteral("0");
    QString subject = QStringLiteral("Budget");
    QString date = QStringLiteral("9/4/2026");
    QString time = QStringLiteral("10:30:15 AM");
    QString text = QStringLiteral("Please call back.");
    void fill(frmServerWindow *window) const;
};

// A program directory with the settings file as a first set-up writes it, and the program's
// context on it: what a message window needs to be made in a test.
struct MessageWindowProgram {
    QTemporaryDir dir;
    std::unique_ptr<ProgramContext> context;
    MessageWindowProgram();
    ~MessageWindowProgram();
    bool ok() const { return context != nullptr; }
};

} // namespace testSupport
