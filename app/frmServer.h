#pragma once
// The start-up window: never shown; the first window loaded and the last to go. Its loading
// starts the program; it holds the listener on port 9001, the tick of the send timer, and the
// notification-area icon's menu and the counter box's File menu. What the program keeps while it
// runs (the send queue, the password state, the cascade) is the program state's
// (store/ProgramState.h); what it takes from its surroundings (program directory, port, clock,
// wave player ...) is the program context's (platform/ProgramContext.h).
#include "net/receiver.h"
#include "platform/Form.h"
#include "settings/yourData.h"
#include "store/messageFile.h"
#include "store/queueFile.h"
#include "store/windowCascade.h"
#include "store/windowTextBudget.h"

#include <QDate>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTimer;
class TrayIcon;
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

    QString mainDir;            // the program context's program directory, from the loading on
    bool startSettings = false; // false ("no") while start-up loads the settings window; true ("yes") after
    bool closeFlag = false;     // a close request came over the network
    QString curFile;            // the unread file that openMessage reopens
    // Files that start-up had to leave as they are (one notice names them).
    QStringList damagedFiles;

    // Controls.
    // The listener: receives, stores and closes on a thread of its own, and hands each stored
    // message over (announceReceived) in the order stored.
    Receiver *winsock = nullptr;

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

    // A message the listener has stored (or could not store) is announced: in its window, or
    // counted while it waits for one; a close request from this computer runs the close command.
    void announceReceived(const ReceivedMessage &received);
    void closeRequestReceived();

    // A message announced in the "countBox" or "folder" style: stored and counted, with no window
    // until the user asks to see it (the counter box's reveal) or the shut-down must ask it.
    struct WaitingMessage {
        Message message; // as its window is filled
        QString outfile; // the window's outfile
        // Its window keeps the settings and the cascade place of the message's arrival.
        std::optional<yourData> settings;
        std::optional<CascadePlace> place;
        // While it waits, its text counts against the windows' budget, as its window would.
        std::shared_ptr<WindowTextBudget::Share> textShare;
    };
    // Makes the windows of the waiting messages, hidden, in the order they came.
    void makeWaitingWindows();

    // Stored messages: a received message that got no window, and the reopening of curFile.
    // Stores the message as a read message, off the windows' thread; the unread file where it
    // was stored first, when given, is removed once that is done (kept when it fails: the message
    // comes back at the next start). A failure is told to the user.
    void LowMemSave(const Message &message, const QString &unreadFile = QString());
    void openMessage();
    // The unread files of OldMessages/ in the order start-up reopens them: oldest modification
    // time first, then by name.
    static QStringList unreadMessageFiles(const QString &mainDir);
    // True while unread messages of the last run are still to be reopened (start-up reopens
    // them from the event loop once the listener serves).
    bool reopeningUnread() const { return !m_unreadToReopen.isEmpty(); }
    // Recovers what a stop cut off and names damaged files (start-up, before openMessage).
    void checkStoredFiles();
    void noteDamaged(const QString &description);

    // Scheduled sending: the tick of the program's send timer (programState().sendQueue), and
    // the hand-over of its due entry to a delivery.
    void sendTimer_Timer();
    void SendQueuedMessage(const queueFile::queueEntry &queuedEntry, int delivery);

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool &cancel, CloseReason reason) override;
    void Form_Unload() override;

private:
    void buildMenus();
    // The notification-area icon (or its stand-in), its choices answered here.
    void showTrayIcon();
    // The program ended at once (ProgramContext::endProgram): the listener, the timer and the
    // icon stop.
    void programEnded();
    void stopServing();
    void startupFailure(const QString &text);
    void listenerFailure();
    static void copyDefaultSounds(const QString &mainDir);
    // A new window for the message, placed (by the cascade when it has no place yet); nullptr when
    // the window cannot be set up (its lowMemory). settings: those the message arrived under when
    // it does not carry its own (none: the window reads them).
    frmServerWindow *makeWindow(const WaitingMessage &message,
                                const std::optional<yourData> &settings = std::nullopt);
    // The counter box's part of announcing a message that gets no window; a message that has just
    // arrived also gets its sound (or, in the "folder" style, is filed and waits no more).
    void announceWaiting(WaitingMessage message, bool arrived);
    // The shut-down asks every message window whether it may close: the waiting messages whose
    // windows would refuse get their windows for it.
    void makeRefusingWindows();
    // The settings, when their announcement style gives a new message no window ("countBox",
    // "folder").
    std::optional<yourData> windowlessSettings() const;
    // The cascade place of the next message window; the offsets move on.
    CascadePlace takeCascadePlace();
    bool haveSettingsFile() const;
    // The settings window of the icon's commands while no settings file exists.
    void showSettingsWindow();
    QList<QHostAddress> ownAddresses() const;

    void reopenUnread();

    QList<WaitingMessage> m_waiting; // in the order they came
    bool m_startupDone = false;
    QStringList m_unreadToReopen;    // unread messages of the last run not reopened yet
    QTimer *m_reopenTimer = nullptr; // the next slice of the reopening
    QPointer<TrayIcon> m_tray;
    // The listener has stopped: what it handed over before is not announced any more.
    bool m_listenerStopped = false;
    // Settings windows made when start-up left the settings window to be made when first needed.
    std::optional<quint64> m_settingsWindowsAtStart;
};
