#pragma once
// The start-up window: never shown; the first window loaded and the last to go. Its loading
// starts the program; it holds the program-wide state that the other windows read and write,
// the listener on port 9001, the scheduled-send timer, the shared wave player and common
// dialog, and the notification-area icon's menu and the counter box's File menu.
#include "exchange/requestGatherer.h"
#include "platform/Form.h"
#include "platform/wavePlayer.h"

#include <QDate>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

class QAction;
class QMenu;
class QTimer;
class frmServerWindow;

// What the program needs from its surroundings; tests replace these.
struct frmServerOptions {
    quint16 port = 9001;                            // the listener's port (0: any free port)
    QString waveDevice = QStringLiteral("default"); // ALSA device of the shared wave player
    RequestGatherer::Limits listenerLimits;         // time and size limits of gathering a request
    // This computer's own addresses (for the close request); empty: the interfaces' ones.
    std::function<QList<QHostAddress>()> ownAddresses;
    // Where the login start entry lives and where it is copied from on the first run;
    // empty: ~/.config/autostart and ~/.local/share/applications.
    QString autostartDir;
    QString applicationsDir;
};

// The shared common dialog. Help opens the help file with the desktop's viewer.
class CommonDialog
{
public:
    QString HelpFile;
    int HelpCommand = 0; // 3: the contents
    void ShowHelp();
};

class frmServer : public Form
{
    Q_OBJECT
public:
    explicit frmServer(const frmServerOptions &options = defaultOptions());
    ~frmServer() override;
    static frmServer *instance() { return Form::single<frmServer>(); }

    // The options a start-up window takes when nothing else is given.
    static frmServerOptions defaultOptions();
    static void setDefaultOptions(const frmServerOptions &options);
    // True once the program was ended during start-up (declined agreement, start-up failure):
    // nothing else may run.
    static bool programEnded();
    static void resetProgramEnded(); // for tests that start again in the same process

    // Program-wide state.
    QString mainDir;
    double h = 0, w = 0;        // cascade offsets, twips
    bool startSettings = false; // false ("no") while start-up loads the settings window; true ("yes") after
    bool pEntered = false;
    bool closeFlag = false; // a close request came over the network
    QString curFile;   // the unread file that openMessage reopens
    // Unread files that openMessage found damaged during this start-up (one notice names them).
    QStringList damagedUnread;

    // Scheduled sending's cached look-ahead.
    QDate nextDate;
    QTime nextTime;
    qint32 lastQueueLen = 0;

    // Controls.
    RequestGatherer *winsock = nullptr; // the listener
    QTimer *sendTimer = nullptr;
    WavePlayer MMControl;
    CommonDialog cdBox;

    QMenu *mnuTray = nullptr;
    QAction *mnuNewMessage = nullptr;
    QAction *mnuOpenOldMessage = nullptr;
    QAction *mnuSettings = nullptr;
    QAction *mnuHelp = nullptr;
    QAction *mnuAboutDorvane = nullptr;
    QAction *mnuStopMessageServer = nullptr;

    QMenu *mnuFile = nullptr;
    QAction *mnuShowMessages = nullptr;
    QAction *mnuNewMes = nullptr;
    QAction *mnuOpenOldMes = nullptr;
    QAction *mnuSet = nullptr;

    // First run: the agreement, then the login start entry.
    void FirstRunSetup();

    // Menu commands.
    void mnuNewMessage_Click();
    void mnuOpenOldMessage_Click();
    void mnuSettings_Click();
    void mnuHelp_Click();
    void mnuAboutDorvane_Click();
    void mnuStopMessageServer_Click();
    void mnuShowMessages_Click();
    void mnuNewMes_Click();
    void mnuOpenOldMes_Click();
    void mnuSet_Click();
    // A left double click on the notification-area icon.
    void trayIcon_DblClick();

    // Listener: serves one complete request; SendComplete closes a probe's connection.
    void winsock_DataArrival(const RequestGatherer::Request &request);
    void winsock_SendComplete(quint64 id);
    // Places a message window by the cascade and moves the offsets on.
    void placeByCascade(frmServerWindow *window);

    // Stored messages: a received message that got no window, and the reopening of curFile.
    void LowMemSave(const QString &payload);
    void openMessage();
    // The unread files of OldMessages/ in the order start-up reopens them: oldest modification
    // time first, then by name.
    static QStringList unreadMessageFiles(const QString &mainDir);

    // Scheduled sending.
    void sendTimer_Timer();

    // Ends the program at once, without the shut-down steps.
    void endProgram();

signals:
    void ended(); // endProgram() ran

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    void buildMenus();
    void startupFailure(const QString &text);
    void copyDefaultSounds();
    void serveRequests();
    void receiveMessage(const RequestGatherer::Request &request);
    bool haveSettingsFile() const;
    QList<QHostAddress> ownAddresses() const;

    frmServerOptions m_options;
    bool m_startupDone = false;
    bool m_serving = false;
};
