#include "app/frmServer.h"

#include "app/TrayIcon.h"
#include "compose/frmNewMessage.h"
#include "compose/frmReply.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "net/delivery.h"
#include "net/listenerProtocol.h"
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/ProgramPages.h"
#include "platform/dates.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "settings/announcement.h"
#include "settings/frmAgreement.h"
#include "settings/frmSettings.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/windowCascade.h"
#include "toolbar/SharedCommands.h"
#include "toolbar/frmImages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace
{

// The newest start-up window.
QPointer<frmServer> &startupWindow()
{
    static QPointer<frmServer> window;
    return window;
}

const QStringList defaultSounds = {QStringLiteral("NewMailF.wav"), QStringLiteral("Urgent1.wav"),
                                   QStringLiteral("about.wav")};

// The new-message and counter-box windows that the menus open; each is made when first
// needed.
void showNewMessageWindow()
{
    frmNewMessage::instance()->show();
}
void showCounterBoxMessages()
{
    if (frmCounterBox *box = Form::existingSingle<frmCounterBox>())
        box->ShowMessages();
}
void unloadCounterBox()
{
    if (frmCounterBox *box = Form::existingSingle<frmCounterBox>())
        box->unload(CloseReason::Code);
}

} // namespace

frmServer *frmServer::instance()
{
    return startupWindow().data();
}

frmServer::frmServer() : Form(QStringLiteral("Server"))
{
    startupWindow() = this;
    mainDir = program().mainDir();
    connect(&program(), &ProgramContext::ended, this, &frmServer::programEnded);
    setWindowTitle(QStringLiteral("Dorvane"));
    QTimer &sendTimer = programState().sendQueue.timer();
    sendTimer.setInterval(QueueScheduler::shortInterval);
    connect(&sendTimer, &QTimer::timeout, this, &frmServer::sendTimer_Timer);
    // A timer of no interval runs when the events that wait (the listener's among them) have been
    // handled.
    m_reopenTimer = new QTimer(this);
    m_reopenTimer->setSingleShot(true);
    m_reopenTimer->setInterval(0);
    connect(m_reopenTimer, &QTimer::timeout, this, &frmServer::reopenUnread);
    buildMenus();
    // The settings window reads the saved settings once this start-up is over.
    frmSettings::setStartupOver([] {
        const frmServer *server = instance();
        return server && server->startSettings;
    });
    // The counter box's File menu and its messages' windows are the newest start-up window's.
    connect(&frmCounterBox::requests(), &CounterBoxRequests::menuWanted, this, [this](const QPoint &at) {
        if (instance() == this)
            mnuFile->popup(at);
    });
    connect(&frmCounterBox::requests(), &CounterBoxRequests::windowsWanted, this, [this] {
        if (instance() == this)
            makeWaitingWindows();
    });
}

frmServer::~frmServer()
{
    // The listener's thread ends before anything it hands over is gone.
    if (winsock)
        winsock->stop();
}

void frmServer::buildMenus()
{
    auto item = [this](QMenu *menu, QAction *&action, const char *name, const QString &caption,
                       void (frmServer::*handler)()) {
        action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    mnuTray = new QMenu(this);
    mnuTray->setObjectName(QStringLiteral("mnuTray"));
    item(mnuTray, mnuNewMessage, "mnuNewMessage", QStringLiteral("Create a New Message..."),
         &frmServer::mnuNewMessage_Click);
    item(mnuTray, mnuOpenOldMessage, "mnuOpenOldMessage", QStringLiteral("View Old Messages..."),
         &frmServer::mnuOpenOldMessage_Click);
    mnuTray->addSeparator();
    item(mnuTray, mnuSettings, "mnuSettings", QStringLiteral("Settings..."), &frmServer::mnuSettings_Click);
    mnuTray->addSeparator();
    item(mnuTray, mnuHelp, "mnuHelp", QStringLiteral("Help..."), &frmServer::mnuHelp_Click);
    item(mnuTray, mnuAboutDorvane, "mnuAboutDorvane", QStringLiteral("About Dorvane..."),
         &frmServer::mnuAboutDorvane_Click);
    mnuTray->addSeparator();
    item(mnuTray, mnuStopMessageServer, "mnuStopMessageServer", QStringLiteral("Close Dorvane"),
         &frmServer::mnuStopMessageServer_Click);

    mnuFile = new QMenu(this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    item(mnuFile, mnuShowMessages, "mnuShowMessages", QStringLiteral("Show New Messages"),
         &frmServer::mnuShowMessages_Click);
    mnuFile->addSeparator();
    item(mnuFile, mnuNewMes, "mnuNewMes", QStringLiteral("Create a New Message..."),
         &frmServer::mnuNewMes_Click);
    item(mnuFile, mnuOpenOldMes, "mnuOpenOldMes", QStringLiteral("View Old Messages..."),
         &frmServer::mnuOpenOldMes_Click);
    mnuFile->addSeparator();
    item(mnuFile, mnuSet, "mnuSet", QStringLiteral("Settings..."), &frmServer::mnuSet_Click);
}

void frmServer::showSettingsWindow()
{
    // The first settings window after a start with a settings file is prepared as start-up
    // prepared it before (hidden, without the messages of the first set-up).
    if (m_settingsWindowsAtStart && *m_settingsWindowsAtStart == frmSettings::windowsMade())
        frmSettings::instance()->loadAsAtStartup();
    m_settingsWindowsAtStart.reset();
    frmSettings::instance()->show();
}

bool frmServer::haveSettingsFile() const
{
    return QFileInfo::exists(yourDataPath(mainDir));
}

QList<QHostAddress> frmServer::ownAddresses() const
{
    const auto &own = program().options().ownAddresses;
    return own ? own() : listener::systemAddresses();
}

// Start-up.
void frmServer::Form_Load()
{
    setWindowIcon(QIcon(frmImages::stored(QStringLiteral(":/resources/icons/dorvane.png"))));
    mainDir = program().mainDir();

    // The port comes first, before any window and before anything touches a file: a second
    // copy on this computer finds it taken and ends without having changed anything. Connections
    // are accepted only once start-up is over and messages can be stored; until then a sender is
    // refused.
    const auto &own = program().options().ownAddresses;
    winsock = new Receiver(mainDir, program().options().port, program().options().listenerLimits,
                           own ? own : Receiver::OwnAddresses(&listener::systemAddresses), this);
    connect(winsock, &Receiver::messageReceived, this, &frmServer::announceReceived, Qt::QueuedConnection);
    connect(winsock, &Receiver::closeRequested, this, &frmServer::closeRequestReceived, Qt::QueuedConnection);
    if (!winsock->Bind()) {
        listenerFailure();
        return;
    }

    if (!haveSettingsFile()) {
        FirstRunSetup();
        if (program().programEnded())
            return;
    }

    programState().cascade.reset();
    programState().sendQueue.scheduler().resetCache();

    checkStoredFiles();
    // Messages left unread at the last stop, oldest first, then by name, so the windows come
    // back in a fixed order. They are listed now, before anything new arrives, and reopened once
    // the listener serves (see reopenUnread).
    m_unreadToReopen = unreadMessageFiles(mainDir);

    showTrayIcon();

    for (const QString &folder : {QStringLiteral("OldMessages"), QStringLiteral("OldMessages/Sent"),
                                  QStringLiteral("OldMessages/Trash"), QStringLiteral("Sounds")}) {
        const QString path = QDir(mainDir).filePath(folder);
        if (!QDir().mkpath(path)) {
            startupFailure(
                QStringLiteral("Error starting Dorvane!\n") +
                QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(path)));
            return;
        }
    }
    // The missing sounds are written on the thread for the windows' file work, so that start-up
    // does not wait for their syncs; a sound played before its file is there is not heard, as a
    // missing file is not.
    programState().fileWork.run([mainDir = mainDir] { copyDefaultSounds(mainDir); });

    // The settings and new-message windows are made when first needed; with a settings file,
    // start-up only warns when the computer has no address.
    startSettings = false;
    if (haveSettingsFile()) {
        frmSettings::warnWithoutOwnAddress();
        m_settingsWindowsAtStart = frmSettings::windowsMade();
    } else {
        showSettingsWindow();
    }
    if (program().programEnded())
        return;
    startSettings = true;

    if (!winsock->Listen()) {
        listenerFailure();
        return;
    }
    programState().sendQueue.timer().start();
    m_startupDone = true;
    if (!m_unreadToReopen.isEmpty())
        m_reopenTimer->start();
}

void frmServer::listenerFailure()
{
    if (winsock->errorNumber() == SocketControl::errAddressInUse)
        startupFailure(QStringLiteral("Dorvane is already running!"));
    else
        startupFailure(QStringLiteral("Error starting Dorvane!\n") + winsock->errorText());
}

void frmServer::FirstRunSetup()
{
    frmAgreement *agreement = Form::single<frmAgreement>();
    if (!agreement->showModal() || program().programEnded())
        return;

    // Start at login: the desktop entry of the applications menu becomes the autostart entry.
    const ProgramOptions &options = program().options();
    const QString autostartDir = options.autostartDir.isEmpty()
                                     ? QDir::homePath() + QStringLiteral("/.config/autostart")
                                     : options.autostartDir;
    const QString applicationsDir = options.applicationsDir.isEmpty()
                                        ? QDir::homePath() + QStringLiteral("/.local/share/applications")
                                        : options.applicationsDir;
    const QString target = QDir(autostartDir).filePath(QStringLiteral("dorvane.desktop"));
    const QString source = QDir(applicationsDir).filePath(QStringLiteral("dorvane.desktop"));
    if (!QFileInfo::exists(target) && QFileInfo::exists(source)) {
        QDir().mkpath(autostartDir);
        QFile::copy(source, target); // a copy that fails is passed over
    }
}

void frmServer::copyDefaultSounds(const QString &mainDir)
{
    const QDir sounds(QDir(mainDir).filePath(QStringLiteral("Sounds")));
    for (const QString &name : defaultSounds) {
        // Whatever stands at the name is left alone: a file of the user's, or a link, also one
        // that leads nowhere (writing through it would write outside the program directory).
        const QString target = sounds.filePath(name);
        if (legacy::entryExists(target))
            continue;
        QFile resource(QStringLiteral(":/resources/sounds/") + name);
        if (!resource.open(QIODevice::ReadOnly))
            continue;
        (void)legacy::writeFileAtomic(target, resource.readAll()); // no sound file is no reason to stop
    }
}

void frmServer::startupFailure(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Program Error"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    runDialog(&box, QStringLiteral("error"));
    program().endProgram();
}

void frmServer::programEnded()
{
    stopServing();
}

// The send timer ticks for this window no more; the listener, the reopening and the icon stop.
void frmServer::stopServing()
{
    QTimer &sendTimer = programState().sendQueue.timer();
    sendTimer.stop();
    disconnect(&sendTimer, nullptr, this, nullptr);
    m_reopenTimer->stop();
    m_listenerStopped = true;
    if (winsock)
        winsock->stop();
    if (m_tray)
        m_tray->remove();
}

// Shut-down: every other window goes, newest first. The program ends only once all of them
// have gone: a window that refuses (a message still to be acknowledged, a minimised one whose
// password has not been given) is brought before the user, and the program goes on as it was,
// listening, with its icon and its counter box, until it is closed again.
void frmServer::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    QPointer<frmServer> self(this);
    makeRefusingWindows();
    if (!self || Form::unloadOthers(this, reason) || !self)
        return;
    cancel = true;
    // A close request that asked for the update is over; a later "Close Dorvane" asks again.
    closeFlag = false;
}

// Every other window has gone: the listener, the timers, the icon and what goes with the
// program (the counter box) go now.
void frmServer::Form_Unload()
{
    stopServing();
    const QList<Form *> rest = Form::forms();
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (QPointer<Form> form(*it); form && form != this && !form->isUnloading())
            form->unload(CloseReason::Code);
    }
}

// Notification-area icon and menus.
void frmServer::showTrayIcon()
{
    delete m_tray.data();
    m_tray = new TrayIcon(windowIcon(), this);
    connect(m_tray, &TrayIcon::menuWanted, this, [this](const QPoint &at) { mnuTray->popup(at); });
    connect(m_tray, &TrayIcon::doubleClicked, this, &frmServer::trayIcon_DblClick);
    connect(m_tray, &TrayIcon::closeWanted, this, &frmServer::mnuStopMessageServer_Click);
    m_tray->setTip(QStringLiteral("Dorvane"));
}

void frmServer::trayIcon_DblClick()
{
    if (!haveSettingsFile())
        showSettingsWindow();
    else
        showNewMessageWindow();
}

void frmServer::mnuNewMessage_Click()
{
    if (!haveSettingsFile())
        showSettingsWindow();
    else
        showNewMessageWindow();
}

void frmServer::mnuOpenOldMessage_Click()
{
    if (!haveSettingsFile())
        showSettingsWindow();
    else
        sharedCommands::openMessageManager();
}

void frmServer::mnuSettings_Click()
{
    if (!haveSettingsFile())
        showSettingsWindow();
    else
        sharedCommands::openSettings();
}

void frmServer::mnuHelp_Click()
{
    programPages::showHelp();
}

void frmServer::mnuAboutDorvane_Click()
{
    sharedCommands::showAbout();
}

void frmServer::mnuStopMessageServer_Click()
{
    if (!closeFlag) {
        // Messages still on their way (a reply among them) stay queued: the user hears that
        // they go out later.
        const QString sending =
            Delivery::running() == 0
                ? QString()
                : QStringLiteral("Messages are still being sent. They stay queued and are "
                                 "sent when 'Dorvane' starts next.\n\n");
        QMessageBox box(
            QMessageBox::Warning, QStringLiteral("Stop Dorvane"),
            QStringLiteral("If you stop 'Dorvane' you will not be able to receive messages!\n\n") + sending +
                QStringLiteral("Do you want to close the program?"),
            QMessageBox::Yes | QMessageBox::No);
        box.setTextFormat(Qt::PlainText);
        if (runDialog(&box, QStringLiteral("question")) != QMessageBox::Yes)
            return;
    } else {
        const QString update = QDir(mainDir).filePath(QStringLiteral("update.exe"));
        if (!QProcess::startDetached(update, {}, mainDir)) {
            // The request that asked for the update is over; a later "Close Dorvane" asks again.
            closeFlag = false;
            return;
        }
    }
    unload(CloseReason::Code);
}

void frmServer::mnuShowMessages_Click()
{
    showCounterBoxMessages();
}

void frmServer::mnuNewMes_Click()
{
    showNewMessageWindow();
}

void frmServer::mnuOpenOldMes_Click()
{
    const auto data = loadYourData(mainDir);
    if (data && data->notifyStyle == NotifyStyle::Folder)
        unloadCounterBox();
    sharedCommands::openMessageManager();
}

void frmServer::mnuSet_Click()
{
    sharedCommands::openSettings();
}

// Listener. The receiver (net/receiver.h) serves the port on a thread of its own: it answers
// probes, stores the messages of a pass together and closes their connections once they are on
// the disk. Each stored message comes here in the order stored and is announced; its sender has
// seen the orderly close already. A message that could not be stored (its sender saw a reset)
// is shown in its window, whatever the style: the window holds its only copy.
void frmServer::announceReceived(const ReceivedMessage &received)
{
    // Once the listener has stopped (the program ends), a stored message waits for the next start
    // as an unread file.
    if (m_listenerStopped || isUnloading() || program().programEnded())
        return;
    programState().pEntered = false;
    WaitingMessage message;
    message.message = received.message;
    message.outfile = received.outfile;
    // A stored message that the style does not show (the "countBox" and "folder" styles) waits
    // without a window.
    const std::optional<announcement::Decision> decision =
        received.settings ? std::optional(announcement::decide(received.settings->notifyStyle, true, true))
                          : std::nullopt;
    if (decision && !decision->show)
        message.settings = received.settings;
    if (received.stored() && message.settings) {
        if (decision->keepsWindow && programState().windowText.spent()) {
            // No room for one more waiting window's text: kept as a read message without one.
            frmServerWindow::tellNoRoomForWindow();
            LowMemSave(received.message, received.outfile);
            return;
        }
        message.place = takeCascadePlace();
        announceWaiting(std::move(message), true);
        return;
    }
    QPointer<frmServerWindow> window = makeWindow(message, received.settings);
    if (!window) {
        // No window could be set up: the message is kept as a read message, without a window or
        // a sound (also one that could not be stored: its sender saw the reset, and the user is
        // told either way).
        LowMemSave(received.message, received.outfile);
        return;
    }
    window->messageStored(received.stored() ? Result<QString>(received.outfile)
                                            : Result<QString>(Failure(received.error)));
    if (window)
        window->ShowMessage();
    if (window)
        window->PlayWav();
}

void frmServer::closeRequestReceived()
{
    if (m_listenerStopped || isUnloading() || program().programEnded())
        return;
    closeFlag = true;
    mnuStopMessageServer_Click();
}

CascadePlace frmServer::takeCascadePlace()
{
    return programState().cascade.take(legacy::screenWidthTwips(), legacy::screenHeightTwips());
}
