#pragma once
// The start-up window: never shown; the first window loaded and the last to go. Its loading
// starts the program; it holds the program-wide state that the other windows read and write,
// the listener on port 9001, the scheduled-send timer, and the notification-area icon's menu and the counter
// box's File menu. What the program takes from its surroundings (program directory, port, clock, wave player
// ...) is the program context's (platform/ProgramContext.h).
#include "exchange/queueScheduler.h"
#include "exchange/queueStore.h"
#include "exchange/requestGatherer.h"
#include "platform/Form.h"

#include <QDate>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

class QAction;
class QMenu;
class QTimer;
class frmServerWindow;

class frmServer : public Form
{
    Q_OBJECT
public:
    frmServer();
    ~frmServer() override;
    // The start-up window while it exists (the newest one made; nullptr before main.cpp made
    // it and once it is deleted). Never makes one.
    static frmServer *instance();

    // Program-wide state.
    QString mainDir;            // the program context's program directory, from the loading on
    double h = 0, w = 0;        // cascade offsets, twips
    bool startSettings = false; // false ("no") while start-up loads the settings window; true ("yes") after
    bool pEntered = false;
    bool closeFlag = false; // a close request came over the network
    QString curFile;   // the unread file that openMessage reopens
    // Files that start-up had to leave as they are (one notice names them).
    QStringList damagedFiles;

    // Scheduled sending: the queue of messages to send later (every writer of fMessage.dat
    // goes through it), the scheduler with its cached look-ahead (nextDate, nextTime,
    // lastQueueLen), and the entry taken out between the tick and SendQueuedMessage.
    QueueStore unsentQueue; // on the program context's directory
    QueueScheduler scheduler{unsentQueue};
    queueFile::queueEntry queuedEntry;

    // Controls.
    RequestGatherer *winsock = nullptr; // the listener
    QTimer *sendTimer = nullptr;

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
    // Recovers what a stop cut off and names damaged files (start-up, before openMessage).
    void checkStoredFiles();
    void noteDamaged(const QString &description);

    // Scheduled sending.
    void sendTimer_Timer();
    void SendQueuedMessage();

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    void buildMenus();
    // The program ended at once (ProgramContext::endProgram): the listener, the timer and the
    // icon stop.
    void programEnded();
    void startupFailure(const QString &text);
    void listenerFailure();
    void copyDefaultSounds();
    void serveRequests();
    void receiveMessage(const RequestGatherer::Request &request);
    bool haveSettingsFile() const;
    QList<QHostAddress> ownAddresses() const;

    bool m_startupDone = false;
    bool m_serving = false;
};
