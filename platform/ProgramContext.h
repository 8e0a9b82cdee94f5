#pragma once
// The program's context: the program directory and what the program takes from its
// surroundings (clock, sound device, system dialogs, own addresses, the listening port ...).
// main.cpp makes one for the program's life; every test makes its own with its own seams.
// Everything reaches it through program(). The start-up window is a window, not this.
#include "platform/dates.h"
#include "platform/listenerLimits.h"
#include "platform/wavePlayer.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class DialogRunner;

struct ProgramOptions {
    QString mainDir;                                // the program directory
    quint16 port = 9001;                            // the listener's port (0: any free port)
    QString waveDevice = QStringLiteral("default"); // ALSA device of the wave player
    GathererLimits listenerLimits;                  // time and size limits of gathering a request
    // This computer's own addresses (for the close request); empty: the interfaces' ones.
    std::function<QList<QHostAddress>()> ownAddresses;
    // The computer's own address as the settings window learns it; empty: the system's.
    std::function<QString()> localIp;
    // Where the login start entry lives and where it is copied from on the first run;
    // empty: ~/.config/autostart and ~/.local/share/applications.
    QString autostartDir;
    QString applicationsDir;
    const dates::Clock *clock = nullptr; // nullptr: the system clock
    DialogRunner *dialogs = nullptr;     // nullptr: the real dialogs
    // How long a sender waits, after the last byte of a message, for the recipient to close the
    // connection in order (its confirmation that the message is stored); no close by then is a
    // failed delivery. The recipient syncs the message to disk before it closes and may serve
    // other requests first, so a slow disk is allowed for: a minute, twice the listener's own
    // limit for gathering one request.
    int recipientCloseTimeoutMs = 60000;
    // Opens a web page or a file with the desktop's viewer; empty: the desktop's own.
    std::function<bool(const QUrl &)> openUrl;
    // Opens the message manager afresh (an open one is unloaded first). The manager is a window
    // above those that offer the command: the program's assembly puts the opener in place. Left
    // empty, the command ends the program with a message that names it.
    std::function<void()> openMessageManager;
};

class ProgramContext : public QObject
{
    Q_OBJECT
public:
    // Becomes the program's context until it is destroyed (the one made before it then is
    // again).
    explicit ProgramContext(ProgramOptions options = ProgramOptions());
    ~ProgramContext() override;

    // The options; a test may change them while the context lives.
    ProgramOptions &options() { return m_options; }
    const ProgramOptions &options() const { return m_options; }
    const QString &mainDir() const { return m_options.mainDir; }

    // The one wave player of the program, on options().waveDevice.
    WavePlayer &wavePlayer();
    DialogRunner &dialogs() const;
    // Puts a dialog runner in place (nullptr: the real one) and returns the one it replaces.
    DialogRunner *setDialogs(DialogRunner *runner);

    // True once the program was ended during start-up (declined agreement, start-up
    // failure): nothing else may run.
    bool programEnded() const { return m_ended; }
    // Ends the program at once, without the shut-down steps (ended() tells the windows).
    void endProgram();

    // Test seam: the next n message windows fail to set up, as when the system runs out of
    // resources for windows. A window asks with takeWindowSetUpFailure().
    void failNextWindowSetUps(int n) { m_failingSetUps = n; }
    bool takeWindowSetUpFailure();

signals:
    void ended();

private:
    ProgramOptions m_options;
    std::unique_ptr<WavePlayer> m_wavePlayer;
    bool m_ended = false;
    int m_failingSetUps = 0;
};

// The program's context: the newest one that lives (a default one, with no program directory
// and the real surroundings, when none was made).
ProgramContext &program();
