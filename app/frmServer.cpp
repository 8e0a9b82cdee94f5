#include "app/frmServer.h"

#include "app/TrayIcon.h"
#include "compose/frmNewMessage.h"
#include "compose/frmSendMessage.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "net/listenerProtocol.h"
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/ProgramPages.h"
#include "platform/dates.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "settings/frmAgreement.h"
#include "settings/frmSettings.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/storeGroup.h"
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

frmServer::~frmServer() = default;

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
    winsock = new RequestGatherer(program().options().port, program().options().listenerLimits, this);
    connect(winsock, &RequestGatherer::requestReady, this, &frmServer::serveRequests);
    connect(winsock, &RequestGatherer::SendComplete, this, &frmServer::winsock_SendComplete);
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
    copyDefaultSounds();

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

void frmServer::copyDefaultSounds()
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
    if (winsock)
        winsock->Close();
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
        // Messages still on their way stay queued: the user hears that they go out later.
        const QString sending =
            frmSendMessage::chainsRunning() == 0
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

// Listener. The requests ready in one pass are served in the order they arrived: a probe is
// answered at once; the messages are written and then stored together, one sync for all of
// them, and only then announced, each in its turn, and their connections closed, so that a
// sender that sees its connection closed knows its message is stored.
void frmServer::serveRequests()
{
    if (m_serving || !m_startupDone)
        return;
    QPointer<frmServer> self(this);
    const auto serving = [&] { return self && !isUnloading() && winsock && winsock->isListening(); };
    m_serving = true;
    // Messages that have come meanwhile join the pass, a few times a pass, so that a stream of
    // senders cannot keep the pass from ending.
    constexpr int takeInLimit = 4;
    int takeIns = 0;
    const auto requestReady = [&] {
        if (!winsock->hasRequest() && takeIns < takeInLimit) {
            winsock->takeInArrived();
            ++takeIns;
        }
        return winsock->hasRequest();
    };
    while (serving() && requestReady()) {
        messageFile::StoreGroup group;
        QList<Arrival> arrivals;
        // A group holds one open file per message: it is stored after at most groupLimit.
        constexpr qsizetype groupLimit = 64;
        while (serving() && group.size() < groupLimit && requestReady()) {
            const RequestGatherer::Request request = winsock->takeRequest();
            const listener::RequestKind kind = listener::requestKind(request.bytes);
            if (kind == listener::RequestKind::Message) {
                arrivals << receiveMessage(request, group);
                continue;
            }
            // The close request may end the program: what came before it is stored first.
            if (kind == listener::RequestKind::CloseRequest && self)
                announceReceived(group, arrivals);
            if (self)
                winsock_DataArrival(request);
        }
        if (!self)
            return;
        // Stored (every file on the disk under its name) before the next group is taken: new files
        // made while the disk syncs cost more than they save.
        announceReceived(group, arrivals);
    }
    if (self)
        m_serving = false;
}

void frmServer::winsock_DataArrival(const RequestGatherer::Request &request)
{
    switch (listener::requestKind(request.bytes)) {
    case listener::RequestKind::Probe: {
        const auto answer = listener::searchNetAnswer(mainDir);
        if (!answer || !winsock->SendData(request.id, *answer))
            winsock->finish(request.id);
        return;
    }
    case listener::RequestKind::CloseRequest:
        winsock->finish(request.id);
        if (!listener::isSameComputer(request.peer, ownAddresses()))
            return;
        closeFlag = true;
        mnuStopMessageServer_Click();
        return;
    case listener::RequestKind::Message: {
        messageFile::StoreGroup group;
        QList<Arrival> arrivals{receiveMessage(request, group)};
        announceReceived(group, arrivals);
        return;
    }
    }
}

void frmServer::winsock_SendComplete(quint64 id)
{
    if (winsock)
        winsock->finish(id);
}

// Writes the message's file into the group and makes, fills and places its window; in the
// "countBox" and "folder" styles the message waits without one. The announcement waits until
// the group is stored.
frmServer::Arrival frmServer::receiveMessage(const RequestGatherer::Request &request,
                                             messageFile::StoreGroup &group)
{
    Arrival received;
    received.id = request.id;
    const QString payload = legacy::fromCp1252(request.bytes);
    programState().pEntered = false;
    auto message = listener::receivedMessage(payload);
    if (!message)
        return received; // no message: nothing is stored, shown or played
    const QDateTime now = dates::now();
    *message = messageFile::stampedNow(std::move(*message), now);

    WaitingMessage waiting;
    waiting.message = *message;
    waiting.settings = windowlessSettings();
    // In the "folder" style the message is filed as read at once.
    const bool asRead = waiting.settings && waiting.settings->notifyStyle == NotifyStyle::Folder;
    if (waiting.settings) {
        waiting.place = takeCascadePlace();
        received.waiting = std::move(waiting);
    } else {
        received.window = makeWindow(waiting);
        if (!received.window) {
            LowMemSave(*message);
            return received;
        }
    }
    received.stored = messageFile::addNewMessage(group, program().mainDir(), *message, asRead, now);
    return received;
}

// Stores the group, then announces its messages in the order they arrived and closes their
// connections.
void frmServer::announceReceived(messageFile::StoreGroup &group, QList<Arrival> &arrivals)
{
    if (arrivals.isEmpty())
        return;
    const QList<Result<QString>> results = group.commit();
    QPointer<frmServer> self(this);
    for (Arrival &received : arrivals) {
        if (!self)
            return;
        bool notStored = false;
        if (received.stored >= 0 && received.stored < results.size()) {
            const Result<QString> &result = results[received.stored];
            notStored = !result.ok();
            QPointer<frmServerWindow> window = received.window;
            if (received.waiting && result.ok()) {
                received.waiting->outfile = result.value();
                announceWaiting(std::move(*received.waiting), true);
            } else if (received.waiting) {
                // Not stored: its window holds the only copy and is shown, whatever the style.
                window = makeWindow(*received.waiting);
                if (!window && self)
                    LowMemSave(received.waiting->message);
            }
            if (window)
                window->messageStored(result);
            if (window)
                window->ShowMessage();
            if (window)
                window->PlayWav();
        }
        // The sender of a message that could not be stored does not take it for delivered.
        if (self && winsock && notStored)
            winsock->refuse(received.id);
        else if (self && winsock)
            winsock->finish(received.id);
    }
    arrivals.clear();
}

CascadePlace frmServer::takeCascadePlace()
{
    return programState().cascade.take(legacy::screenWidthTwips(), legacy::screenHeightTwips());
}
