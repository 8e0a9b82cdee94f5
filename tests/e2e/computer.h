#pragma once
// One computer of the office in an end-to-end test: a real copy of the program in a temporary
// program directory of its own, in its own network namespace (see officeNetwork.h), on an X
// display of its own (Xvfb with openbox). The test reaches it only as its user and its peers
// would: key presses and clicks through its X server (xdotool), TCP on port 9001, and the files
// the copy writes.
//
// Each computer has a screen of its own, as in an office: window titles name windows without
// doubt (every copy has its "Dorvane" stand-in and its new-message window), a window popping up
// on one computer never takes the keyboard from the window typed into on another, and each
// screenshot shows what one user sees.
#include "common/programRunner.h"
#include "common/xDisplay.h"

#include <QHostAddress>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace e2e
{

class OfficeNetwork;

class Computer
{
public:
    // The user's name; the computer index of the network (its namespace and address).
    Computer(const QString &userName, const OfficeNetwork &network, int index);
    ~Computer();
    Computer(const Computer &) = delete;
    Computer &operator=(const Computer &) = delete;

    // Whether its display and program directory could be made (else error() says why).
    bool ok() const;
    QString error() const;

    QString userName() const { return m_userName; }
    QString ns() const { return m_ns; }
    QHostAddress address() const { return m_address; }
    QString path(const QString &relative) const;
    // Its line in another computer's address book: "<user>,<address>,X" (in no group).
    QString bookLine() const;

    // Writes yourdata.dat (the user's name and address, no sounds, no password, "pictures only"
    // toolbar, everything else as a first set-up writes it; line n replaced by lineOverrides)
    // and employee.dat with the given lines.
    bool prepare(const QStringList &book, const QList<QPair<int, QString>> &lineOverrides = {});

    // Starts the copy and waits until it listens; the destructor ends it.
    bool start();
    bool isRunning() const;
    // Ends the copy at once, as a crash or a power cut would (SIGKILL), and waits until it has
    // gone; its windows leave the screen with it.
    void kill();
    // The copy's process (0 while it does not run).
    qint64 processId() const;
    bool waitForEnd(int timeoutMs = 20000);
    QString output();

    // ---- Windows on its screen ----
    // The windows on screen whose title matches the pattern (a regular expression).
    QStringList windows(const QString &pattern) const;
    // Waits until exactly one such window is on screen; "" when none came.
    QString waitForWindow(const QString &pattern, int timeoutMs = 20000) const;
    bool waitForGone(const QString &pattern, int timeoutMs = 20000) const;
    // Gives the window the keyboard, then presses keys ("ctrl+s", "Tab", "space") or types text.
    bool keys(const QString &window, const QStringList &keys) const;
    bool type(const QString &window, const QString &text) const;
    // Closes the window with the window manager's close key (Alt+F4) and waits until it has
    // gone. A window that has only just come up may miss the key: it is pressed again, as a
    // person would, while the window stays on screen. False when it stayed.
    bool closeWindow(const QString &window) const;
    // Clicks (button 1 left, 3 right) at a point of the window's own area.
    bool click(const QString &window, const QPoint &at, int button = 1) const;
    // Runs item n (from 0) of the notification-area menu: "Create a New Message...", "View Old
    // Messages...", "Settings...", ... through the stand-in's right-click menu.
    bool trayCommand(int item) const;

    // The whole screen now; saves it next to the test's output (see keepScreen()).
    QImage screen() const;
    QString keepScreen(const QString &label) const;

    // ---- Files ----
    // File names in a folder of the program directory (sorted), matching the name filter.
    QStringList files(const QString &folder, const QString &filter = QStringLiteral("*")) const;
    // Waits until the folder holds count files matching the filter.
    bool waitForFiles(const QString &folder, const QString &filter, int count, int timeoutMs = 20000) const;

private:
    QString m_userName, m_ns;
    QHostAddress m_address;
    QTemporaryDir m_dir;
    std::unique_ptr<testSupport::XDisplay> m_display;
    std::unique_ptr<testSupport::ProgramRunner> m_program;
};

// Ann and Bob at computers of their own on one office network (10.231.0.1 and .2), each copy
// running; Ann has Bob in her address book, Bob's book is empty. When namespaces or displays
// cannot be made, *skip says why and nothing runs; a copy that does not start fails the test.
void startAnnAndBob(std::unique_ptr<OfficeNetwork> &network, std::unique_ptr<Computer> &ann,
                    std::unique_ptr<Computer> &bob, QString *skip);

// Ann at a computer of her own on an office network of two (10.231.0.1 and .2), her copy running,
// with Bob in row 0 of her address book; Bob's computer is the test's to play (a listener on his
// address). When namespaces or displays cannot be made, *skip says why and nothing runs; a copy
// that does not start fails the test.
void startAnnForBob(std::unique_ptr<OfficeNetwork> &network, std::unique_ptr<Computer> &ann, QString *skip);

// A screenshot's name: the test's own folder of screenshots beside its executable
// ("<test>_screens/"), emptied at the first screenshot of a run, then
// "<nn>-<test function>-<user>-<label>.png" in the order they were taken.
QString screenshotPath(const QString &userName, const QString &label);

// Reads the screen of an X display with xwd, the program's windows each from its own contents;
// a null image when it cannot.
QImage grabScreen(const testSupport::XDisplay &display);

} // namespace e2e
