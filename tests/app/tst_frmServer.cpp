/*
 * Drives the start-up window through ServerHarness, which starts the program in its own directory,
 * records every dialog its runner answers and offers the port for probes and messages. Each slot
 * builds a fresh harness, so no state carries over between slots except the private network
 * entered once in initTestCase and the program()/programState() singletons, which the harness sets
 * up anew. Messages are built by sampleFields and payload, joined with the separator and sent over
 * real TCP. The program's windows are found again through Form's registry: by tag in
 * messageWindows, or one at a time through Form::existingSingle. RecordingForm logs the order in
 * which a close walk unloads or is refused by windows.
 */
#include "app/TrayIcon.h"
#include "app/frmServer.h"
#include "common/fakePeer.h"
#include "common/privateNetwork.h"
#include "common/recipient.h"
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "compose/SenderHandOff.h"
#include "compose/frmNewMessage.h"
#include "compose/frmReply.h"
#include "folders/frmOpenFile.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "net/delivery.h"
#include "platform/PlainTextView.h"
#include "platform/ProgramContext.h"
#include "platform/dates.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"
#include "settings/frmSettings.h"
#include "store/ProgramState.h"
#include "store/windowCascade.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using testSupport::AnsweringRunner;
using testSupport::ServerHarness;

namespace
{
// The separator between message fields; nothing escapes it, so only the last field can hold it and
// still arrive whole, which is what the "separator in the text" row of messageShapes relies on.
const QString S = QStringLiteral("`~`");

// Joins the fields and converts them to the single-byte code page that the listener decodes, so a
// payload is exactly the bytes a sender puts on the wire.
QByteArray payload(const QStringList &fields)
{
    return legacy::toCp1252(fields.join(S));
}

// Nineteen fields, eighteen separators: 0 sender name, 1 sender address, 2 urgent, 3 must reply, 4
// subject, 5 to 10 name, company, account, phone, extension and fax, 11 to 17 the seven ticked
// pictures, 18 the text. With this sample, index 2 is "1" and index 3 is "0", so
// messageFillsTheWindow expects an urgent window that needs no reply, and only pictures 11 and 17
// are ticked.
QStringList sampleFields(const QString &subject = QStringLiteral("Budget"))
{
    return {"Bob",
            "127.0.0.1",
            "1",
            "0",
            subject,
            "Carl",
            "Acme",
            "A-17",
            "555-1234",
            "12",
            "555-9999",
            "1",
            "0",
            "0",
            "0",
            "0",
            "0",
            "1",
            "Line one\r\nLine two"};
}

// Lists the windows by their tag in the registry's order; the tests read that order as arrival
// order (windows[0] is the first message sent).
QList<frmServerWindow *> messageWindows()
{
    QList<frmServerWindow *> out;
    for (Form *f : Form::formsWithTag(QStringLiteral("ServerWindow")))
        out.append(qobject_cast<frmServerWindow *>(f));
    return out;
}

// Starts sending "On its way" to 10.0.0.1: a reply sent from its window (returned), or a message
// handed over (nullptr).
Form *startSending(bool reply)
{
    // The reply window is the single frmReply instance; its address, name and subject are set
    // directly before Send is triggered, and the window is returned so that the caller can unload
    // it afterwards.
    if (reply) {
        frmReply *window = frmReply::instance();
        window->toAddress = QStringLiteral("10.0.0.1");
        window->toName = QStringLiteral("Bob");
        window->txtSubject->setText(QStringLiteral("Re: On its way"));
        window->show();
        window->mnuSend->trigger();
        return window;
    }
    // A new message needs no window: the order is handed to sending::handOff, and the Delivery it
    // starts is found later as a child of programState().
    Delivery::Order order;
    order.message.txtSubject = QStringLiteral("On its way");
    order.addresses = {QStringLiteral("10.0.0.1")};
    sending::handOff(std::move(order));
    return nullptr;
}

// A window of the program that records the order of unloading and may refuse to close.
class RecordingForm : public Form
{
public:
    // The log is not owned and is written at unload, so it must outlive the form;
    // refusedCloseLeavesDeliveriesRunning declares its list before the harness for this reason.
    explicit RecordingForm(const QString &name, QStringList *log, bool refuse = false)
        : Form(QStringLiteral("Recording")), m_name(name), m_log(log), m_refuse(refuse)
    {
    }
    bool refuse() const { return m_refuse; }
    void setRefuse(bool refuse) { m_refuse = refuse; }

protected:
    // A refusal cancels every close except a session end, so endSession always unloads this form;
    // "<name> refused" is the entry that closeAnsweredYes compares.
    void Form_QueryUnload(bool &cancel, CloseReason reason) override
    {
        if (m_refuse && reason != CloseReason::Session) {
            cancel = true;
            m_log->append(m_name + QStringLiteral(" refused"));
        }
    }
    // Only the name is logged, so the log shows the order of the walk: with forms a, b, c made in
    // that order, a close answered Yes logs c, b, a.
    void Form_Unload() override { m_log->append(m_name); }

private:
    QString m_name;
    QStringList *m_log;
    bool m_refuse;
};

// Runs a command of the icon by the name of its menu item, or "double click".
void iconCommand(frmServer *server, const QString &command)
{
    // Maps each menu item's object name to its action; any other name, including "double click",
    // makes value() return null and falls through to the tray icon's double-click handler.
    const QHash<QString, QAction *> items{{QStringLiteral("mnuNewMessage"), server->mnuNewMessage},
                                          {QStringLiteral("mnuNewMes"), server->mnuNewMes},
                                          {QStringLiteral("mnuOpenOldMessage"), server->mnuOpenOldMessage},
                                          {QStringLiteral("mnuSettings"), server->mnuSettings},
                                          {QStringLiteral("mnuSet"), server->mnuSet}};
    if (QAction *item = items.value(command))
        item->trigger();
    else
        server->trayIcon_DblClick();
}
} // namespace

// The start-up window in the test process: start-up steps, the first run, a second copy, the
// menus and the notification-area icon, the close command and shut-down, and the listener
// serving probes, close requests and messages over real TCP.
class tst_frmServer : public QObject
{
    Q_OBJECT
private slots:
    // Enters a private network holding the addresses used by the senders, recipients and close
    // requests below, once for the whole run; if it fails the reason is printed and every later
    // slot is skipped.
    void initTestCase()
    {
        QString error;
        QVERIFY2(testSupport::enterPrivateNetwork({"10.0.0.1", "10.0.0.12"}, &error), qPrintable(error));
    }

    // --- start-up -------------------------------------------------------------------------

    void firstStartInAnEmptyDirectory()
    {
        // No settings file is written, so this is a first start: the agreement is asked once, and
        // the applications entry is planted beforehand so that its copy into the autostart folder
        // can be checked.
        ServerHarness harness;
        QVERIFY(
            testSupport::writeAll(harness.options.applicationsDir + "/dorvane.desktop", "[Desktop Entry]\n"));
        frmServer *server = harness.start();
        QVERIFY(!program().programEnded());
        QCOMPARE(harness.runner.count("agreement"), 1);
        QCOMPARE(server->mainDir, QDir::currentPath());
        // The folders that a first start makes under the working directory, checked one by one so
        // a failure names the missing folder.
        for (const char *folder : {"OldMessages", "OldMessages/Sent", "OldMessages/Trash", "Sounds"})
            QVERIFY2(QFileInfo(harness.path(folder)).isDir(), folder);
        // A sound is compared only when the build carries its resource; a missing resource skips
        // that comparison instead of failing.
        for (const char *sound : {"NewMailF.wav", "Urgent1.wav", "about.wav"}) {
            const QString resource = QStringLiteral(":/resources/sounds/") + sound;
            if (QFile::exists(resource))
                QCOMPARE(testSupport::readAll(harness.path(QStringLiteral("Sounds/") + sound)),
                         testSupport::readAll(resource));
        }
        // The login start entry is copied from the applications entry.
        QCOMPARE(testSupport::readAll(harness.options.autostartDir + "/dorvane.desktop"),
                 QByteArray("[Desktop Entry]\n"));
        // Listening alone is not enough: a real connection to the port must also be accepted.
        QVERIFY(server->winsock->isListening());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, harness.port());
        QVERIFY(probe.waitForConnected(5000));
        QVERIFY(trayIconShown());
        QVERIFY(server->startSettings);
        // The cascade of message windows starts at zero; each window moves it on, as
        // cascadeOfFiveWindows shows.
        QCOMPARE(programState().cascade.h, 0.0);
        QCOMPARE(programState().cascade.w, 0.0);
        // The send queue's timer runs every 5000 ms from start-up, and its scheduler starts at the
        // next date and time that start-up sets.
        QVERIFY(programState().sendQueue.timer().isActive());
        QCOMPARE(programState().sendQueue.timer().interval(), 5000);
        QCOMPARE(programState().sendQueue.scheduler().nextDate, QDate(2099, 12, 31));
        QCOMPARE(programState().sendQueue.scheduler().nextTime, QTime(12, 59, 59));
        // The start-up window itself is never shown; only the icon and the windows it opens are
        // visible.
        QVERIFY(!server->isVisible());
        // The settings window comes up for the first set-up; the new-message window is made when
        // first asked for.
        frmSettings *settings = Form::existingSingle<frmSettings>();
        QVERIFY(settings && settings->isVisible());
        QVERIFY(!Form::existingSingle<frmNewMessage>());
    }

    // With settings, start-up makes neither the settings nor the new-message window; of the
    // settings window's set-up it keeps the warning when the computer has no address.
    void noWindowsMadeWithSettings_data()
    {
        // Each row pairs the computer's address with the boxes expected at start-up: none with an
        // address, and only the warning without one.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("address") << "10.0.0.1" << QStringList();
        QTest::newRow("no address")
            << ""
            << QStringList{"You must have an IP Address assigned to this computer to use Dorvane.\n"
                           "Go to Help for instructions on how to do this."};
    }
    void noWindowsMadeWithSettings()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, messages);
        ServerHarness harness;
        // The harness asks this function for the computer's address; an empty string stands for a
        // computer without one.
        harness.options.localIp = [address] { return address; };
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        QVERIFY(server->winsock->isListening());
        QVERIFY(server->startSettings);
        QVERIFY(!Form::existingSingle<frmSettings>());
        QVERIFY(!Form::existingSingle<frmNewMessage>());
        // Collects the text of every box the runner answered in order, so an extra or a missing
        // box changes the list and fails the comparison.
        QStringList shown;
        for (const testSupport::ShownDialog &dialog : harness.runner.shown)
            shown << dialog.text;
        QCOMPARE(shown, messages);
    }

    // The settings file gone after such a start: the icon's commands show the settings window
    // as start-up would have prepared it (own address and default sounds, no messages).
    void settingsWindowMadeAtFirstNeed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("settings") << "mnuSettings";
        QTest::newRow("double click") << "double click";
    }
    void settingsWindowMadeAtFirstNeed()
    {
        // The settings file is removed only after start-up, so start-up ran with settings and the
        // command is the first to need the window.
        QFETCH(QString, command);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        QVERIFY(QFile::remove(harness.path("yourdata.dat")));
        iconCommand(server, command);
        QPointer<frmSettings> settings = Form::existingSingle<frmSettings>();
        QVERIFY(settings && settings->isVisible());
        QStringList address;
        // The four address boxes are numbered 1 to 4; joined with dots they must give the
        // computer's own address that start-up put in.
        for (int k = 1; k <= 4; ++k)
            address << settings->yourIP[k]->text();
        QCOMPARE(address.join('.'), QStringLiteral("10.0.0.1"));
        QCOMPARE(harness.runner.shown.size(), 0);
        // Closed and asked for again, it is a settings window of the first set-up, advice and all.
        settings->unload(CloseReason::Code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server->mnuSettings->trigger();
        QVERIFY(Form::existingSingle<frmSettings>() && Form::existingSingle<frmSettings>()->isVisible());
        // The second window gets the whole first set-up: exactly one box, its advice.
        QCOMPARE(harness.runner.count("message"), 1);
        QVERIFY(harness.runner.shown.last().text.startsWith("For optimal colors"));
    }

    // Until the settings have been saved, the icon's commands all lead to the settings window.
    void withoutSettingsTheIconOpensTheSettings_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("new message") << "mnuNewMessage";
        QTest::newRow("old messages") << "mnuOpenOldMessage";
        QTest::newRow("settings") << "mnuSettings";
        QTest::newRow("double click") << "double click";
    }
    // With no settings saved, every icon command shows the same settings window again (the
    // QPointer must still be valid and equal), and neither a new-message nor a message-manager
    // window appears.
    void withoutSettingsTheIconOpensTheSettings()
    {
        QFETCH(QString, command);
        ServerHarness harness;
        frmServer *server = harness.start();
        QPointer<frmSettings> settings = Form::existingSingle<frmSettings>();
        QVERIFY(settings);
        settings->hide();
        iconCommand(server, command);
        QVERIFY(settings && settings->isVisible());
        QCOMPARE(Form::existingSingle<frmSettings>(), settings.data());
        QVERIFY(!Form::existingSingle<frmNewMessage>() ||
                !Form::existingSingle<frmNewMessage>()->isVisible());
        QVERIFY(!Form::existingSingle<frmOpenFile>());
    }

    // With settings, "Settings..." loads the window afresh; its loading shows it.
    void settingsAreLoadedAfresh_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("icon menu") << "mnuSettings";
        QTest::newRow("File menu") << "mnuSet";
    }
    // With settings, a second command replaces the window: the first is deleted (QPointer null) or
    // on its way out, and the new one is shown by its own loading.
    void settingsAreLoadedAfresh()
    {
        QFETCH(QString, command);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        iconCommand(server, command);
        QPointer<frmSettings> first = Form::existingSingle<frmSettings>();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->txtYourName->text(), QStringLiteral("Ann"));
        first->hide();
        iconCommand(server, command);
        frmSettings *shown = Form::existingSingle<frmSettings>();
        QVERIFY(shown && shown != first.data());
        QVERIFY(!first || first->isUnloading());
        QVERIFY(shown->isVisible());
    }

    // The File menu's entries do not look for the settings file.
    void fileMenuDoesNotLookForSettings()
    {
        // No settings are written, yet New Message and View Old Messages open their windows
        // directly, and Settings loads a fresh window that stays hidden.
        ServerHarness harness;
        frmServer *server = harness.start();
        QPointer<frmSettings> settings = Form::existingSingle<frmSettings>();
        settings->hide();
        server->mnuNewMes->trigger();
        QVERIFY(Form::existingSingle<frmNewMessage>()->isVisible());
        server->mnuOpenOldMes->trigger();
        QVERIFY(Form::existingSingle<frmOpenFile>() && Form::existingSingle<frmOpenFile>()->isVisible());
        server->mnuSet->trigger();
        frmSettings *again = Form::existingSingle<frmSettings>();
        QVERIFY(again && again != settings.data() && again->isLoaded());
        QVERIFY(!again->isVisible()); // without a settings file its loading only prepares it
    }

    void defaultSoundsAreNotReplaced()
    {
        // An existing sound file is the user's: its bytes "mine" stay as written while the missing
        // sounds are made beside it.
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        QVERIFY(testSupport::writeAll(harness.path("Sounds/NewMailF.wav"), "mine"));
        harness.start();
        QVERIFY(QFileInfo(harness.path("Sounds/Urgent1.wav")).isFile()); // the missing ones are made
        QCOMPARE(testSupport::readAll(harness.path("Sounds/NewMailF.wav")), QByteArray("mine"));
    }

    // On a slow disk (a network home folder) the writing of the missing sounds at start-up (the
    // first start's) does not hold up the windows; the sounds are there once written.
    void missingSoundsOnASlowDisk()
    {
        // Every sync takes 1500 ms while the ticker measures the longest pause of the event loop;
        // a pause under 700 ms means start-up never waited for a sync. fileWork.finish() is called
        // before the comparison so that it sees the written sounds.
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.settleFiles = false;
        const testSupport::SlowSyncs slow(1500);
        const testSupport::Ticker ticker;
        harness.start();
        QVERIFY(!program().programEnded());
        QVERIFY2(ticker.longestGap() < 700, qPrintable(QString::number(ticker.longestGap())));
        programState().fileWork.finish();
        for (const char *sound : {"NewMailF.wav", "Urgent1.wav", "about.wav"}) {
            const QString resource = QStringLiteral(":/resources/sounds/") + sound;
            QCOMPARE(testSupport::readAll(harness.path(QStringLiteral("Sounds/") + sound)),
                     testSupport::readAll(resource));
        }
    }

    // A link in Sounds/ (also one that leads nowhere) is the user's: start-up writes nothing
    // through it and leaves it as it is; the missing sounds are still made.
    void soundLinksAreLeftAlone()
    {
        // The link points into another temporary folder at a file that does not exist; afterwards
        // the link must still point there and the target must still be absent, so nothing was
        // written through it.
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        QTemporaryDir outside;
        const QString target = outside.filePath("elsewhere.wav");
        QVERIFY(QDir().mkpath(harness.path("Sounds")));
        QVERIFY(QFile::link(target, harness.path("Sounds/NewMailF.wav")));
        harness.start();
        QVERIFY(!program().programEnded());
        QVERIFY(QFileInfo(harness.path("Sounds/NewMailF.wav")).isSymLink());
        QCOMPARE(QFileInfo(harness.path("Sounds/NewMailF.wav")).symLinkTarget(), target);
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo(harness.path("Sounds/Urgent1.wav")).isFile());
    }

    void agreementDeclined_data()
    {
        // Both ways of declining, the No button and the close box, are stored as the runner's
        // agreement answer.
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(AnsweringRunner::Agreement::No);
        QTest::newRow("close box") << int(AnsweringRunner::Agreement::CloseBox);
    }
    void agreementDeclined()
    {
        QFETCH(int, answer);
        ServerHarness harness;
        harness.runner.agreement = AnsweringRunner::Agreement(answer);
        QVERIFY(
            testSupport::writeAll(harness.options.applicationsDir + "/dorvane.desktop", "[Desktop Entry]\n"));
        // Declining happens before any other start-up step: no folders, no autostart entry, no
        // icon, no send queue timer and no startSettings.
        frmServer *server = harness.start();
        QVERIFY(program().programEnded());
        QCOMPARE(harness.runner.count("agreement"), 1);
        // Nothing after the agreement ran; the port was only taken.
        QVERIFY(!server->winsock || !server->winsock->isListening());
        QVERIFY(!trayIconShown());
        QVERIFY(!QFileInfo::exists(harness.path("OldMessages")));
        QVERIFY(!QFileInfo::exists(harness.path("Sounds")));
        QVERIFY(!QFileInfo::exists(harness.options.autostartDir + "/dorvane.desktop"));
        QVERIFY(!programState().sendQueue.timer().isActive());
        QVERIFY(!server->startSettings);
    }

    // Settings already exist, so the agreement is not asked and the autostart entry is not copied,
    // even though an applications entry is there.
    void agreementOnlyWithoutSettings()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        QVERIFY(
            testSupport::writeAll(harness.options.applicationsDir + "/dorvane.desktop", "[Desktop Entry]\n"));
        harness.start();
        QVERIFY(!program().programEnded());
        QCOMPARE(harness.runner.count("agreement"), 0);
        QVERIFY(!QFileInfo::exists(harness.options.autostartDir + "/dorvane.desktop"));
    }

    // An autostart entry that already exists is left alone: "old" is not replaced by the
    // applications entry's "new".
    void autostartEntryIsKept()
    {
        ServerHarness harness;
        QVERIFY(testSupport::writeAll(harness.options.applicationsDir + "/dorvane.desktop", "new"));
        QVERIFY(testSupport::writeAll(harness.options.autostartDir + "/dorvane.desktop", "old"));
        harness.start();
        QCOMPARE(testSupport::readAll(harness.options.autostartDir + "/dorvane.desktop"), QByteArray("old"));
    }

    // A second copy finds the port taken before it shows any window or looks at any file, also in
    // a directory where it would start with the agreement.
    void secondCopyEndsFirst_data()
    {
        // Both rows must end the same way; without settings the second copy would otherwise have
        // started with the agreement.
        QTest::addColumn<bool>("settings");
        QTest::newRow("set up") << true;
        QTest::newRow("fresh directory") << false;
    }
    void secondCopyEndsFirst()
    {
        QFETCH(bool, settings);
        ServerHarness harness;
        if (settings)
            harness.writeSettings("Ann", "127.0.0.1");
        // An unread message is planted so that the second copy can be shown neither to reopen it
        // nor to change its bytes.
        QVERIFY(testSupport::writeAll(harness.path("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.unr"), "kept"));
        // The gatherer listens on port 0, so the system picks a free port; the harness is given
        // that port, which the second copy then finds taken.
        RequestGatherer firstCopy(0);
        QVERIFY(firstCopy.Listen());
        harness.options.port = firstCopy.LocalPort();
        frmServer *server = harness.start();
        QVERIFY(program().programEnded());
        // Exactly one box, an error with its own title and text, and no agreement: the port is
        // checked before anything else.
        QCOMPARE(harness.runner.shown.size(), 1);
        QCOMPARE(harness.runner.shown[0].purpose, QString("error"));
        QCOMPARE(harness.runner.shown[0].title, QString("Program Error"));
        QCOMPARE(harness.runner.shown[0].text, QString("Dorvane is already running!"));
        QCOMPARE(harness.runner.count("agreement"), 0);
        QVERIFY(server->curFile.isEmpty()); // no unread message was reopened
        QVERIFY(messageWindows().isEmpty());
        QVERIFY(!trayIconShown());
        QVERIFY(!QFileInfo::exists(harness.path("Sounds")));
        QCOMPARE(testSupport::readAll(harness.path("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.unr")),
                 QByteArray("kept"));
        // The first copy keeps its port; the second copy's ending does not close it.
        QVERIFY(firstCopy.isListening());
    }

    // Until start-up is over nothing is accepted: a sender is refused while start-up shows a box
    // (its failure, or the missing address), and served once the program runs.
    void sendersAreRefusedDuringStartUp_data()
    {
        // Two ways in which start-up shows a box: a file where the Sounds folder belongs, which
        // ends the program, and a computer without an address, after which it runs.
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("runs");
        QTest::newRow("start-up fails") << "Sounds is a file" << false;
        QTest::newRow("no address") << "no address" << true;
    }
    void sendersAreRefusedDuringStartUp()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, runs);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        if (trouble == "Sounds is a file")
            QVERIFY(testSupport::writeAll(harness.path("Sounds"), "a file where the folder belongs"));
        else
            harness.options.localIp = []() { return QString(); };
        int boxes = 0, refused = 0;
        // Called for each box; while the box is up it tries to connect, and counts a refusal only
        // for ConnectionRefusedError, so a connection that merely timed out is not counted.
        // Message boxes are answered Ok and other dialogs Accepted.
        harness.runner.other = [&](QDialog *dialog, const QString &) {
            ++boxes;
            QTcpSocket sender;
            sender.connectToHost(QHostAddress::LocalHost, harness.port());
            if (!sender.waitForConnected(5000) && sender.error() == QAbstractSocket::ConnectionRefusedError)
                ++refused;
            auto *box = qobject_cast<QMessageBox *>(dialog);
            return box ? int(QMessageBox::Ok) : int(QDialog::Accepted);
        };
        harness.start();
        QVERIFY(boxes > 0);
        // Every box must have seen its connection refused; one accepted connection makes the
        // counts differ.
        QCOMPARE(refused, boxes);
        QCOMPARE(program().programEnded(), !runs);
        // Once start-up is over, a probe is answered when the program runs; when it ended, the
        // listener is not listening.
        if (runs)
            QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
        else
            QVERIFY(!harness.server()->winsock->isListening());
    }

    // A start-up step that fails ends the program with the error's description.
    void startupFailureEndsTheProgram()
    {
        // The Sounds folder cannot be made where a file stands, so start-up fails; the error box
        // starts with a fixed line and names Sounds.
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        QVERIFY(testSupport::writeAll(harness.path("Sounds"), "a file where the folder belongs"));
        frmServer *server = harness.start();
        QVERIFY(program().programEnded());
        QCOMPARE(harness.runner.shown.size(), 1);
        QCOMPARE(harness.runner.shown[0].title, QString("Program Error"));
        QVERIFY(harness.runner.shown[0].text.startsWith("Error starting Dorvane!\n"));
        QVERIFY(harness.runner.shown[0].text.contains("Sounds"));
        QVERIFY(!server->winsock->isListening());
        QVERIFY(!trayIconShown());
        QVERIFY(!server->startSettings);
        QVERIFY(!Form::existingSingle<frmNewMessage>() || !Form::existingSingle<frmNewMessage>()->isLoaded());
    }

    // --- menus and the icon -------------------------------------------------------------------

    void menus_data()
    {
        // Each entry is "objectName|caption", or "-" for a separator, listed in the menu's order,
        // so both a reorder and a renamed item fail.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("icon menu") << "mnuTray"
                                   << QStringList{"mnuNewMessage|Create a New Message...",
                                                  "mnuOpenOldMessage|View Old Messages...",
                                                  "-",
                                                  "mnuSettings|Settings...",
                                                  "-",
                                                  "mnuHelp|Help...",
                                                  "mnuAboutDorvane|About Dorvane...",
                                                  "-",
                                                  "mnuStopMessageServer|Close Dorvane"};
        QTest::newRow("File menu") << "mnuFile" << QStringList{"mnuShowMessages|Show New Messages",
                                                               "-",
                                                               "mnuNewMes|Create a New Message...",
                                                               "mnuOpenOldMes|View Old Messages...",
                                                               "-",
                                                               "mnuSet|Settings..."};
    }
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, captions);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        // Picks the menu by the row's name; anything other than "mnuTray" takes the File menu.
        QMenu *m = menu == "mnuTray" ? server->mnuTray : server->mnuFile;
        QStringList got;
        for (QAction *a : m->actions())
            got << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + u'|' + a->text());
        QCOMPARE(got, captions);
        QVERIFY(!server->isVisible());
    }

    void trayStandInAnswersClicks()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        QWidget *standIn = trayStandIn();
        if (!standIn)
            QSKIP("the desktop has a notification area");
        QVERIFY(standIn->isVisible());
        QCOMPARE(standIn->windowTitle(), QString("Dorvane"));
        QCOMPARE(standIn->toolTip(), QString("Dorvane"));
        // A left click opens nothing, and neither does a right press; the menu comes at the right
        // release, shown through the event loop, hence QTRY.
        QTest::mouseClick(standIn, Qt::LeftButton);
        QVERIFY(!server->mnuTray->isVisible());
        QTest::mousePress(standIn, Qt::RightButton);
        QVERIFY(!server->mnuTray->isVisible());
        QTest::mouseRelease(standIn, Qt::RightButton);
        QTRY_VERIFY(server->mnuTray->isVisible());
        server->mnuTray->hide();
        server->mnuStopMessageServer->trigger(); // answered No
        QVERIFY(standIn->isVisible());
    }

    void newMessageWindow_data()
    {
        // Three ways to ask for a new message: the icon's menu, the File menu and a double click.
        QTest::addColumn<QString>("command");
        QTest::newRow("icon menu") << "mnuNewMessage";
        QTest::newRow("File menu") << "mnuNewMes";
        QTest::newRow("double click") << "double click";
    }
    void newMessageWindow()
    {
        QFETCH(QString, command);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        // The one new-message window is made at the first command and kept for the next.
        QVERIFY(!Form::existingSingle<frmNewMessage>());
        const auto command_ = [&] {
            if (command == "mnuNewMessage")
                server->mnuNewMessage->trigger();
            else if (command == "mnuNewMes")
                server->mnuNewMes->trigger();
            else if (QWidget *standIn = trayStandIn())
                QTest::mouseDClick(standIn, Qt::LeftButton);
            else
                server->trayIcon_DblClick();
        };
        // The first command makes, loads and shows the window; the second must find the same
        // object (hidden in between) and show it again.
        command_();
        QPointer<frmNewMessage> made = Form::existingSingle<frmNewMessage>();
        QVERIFY(made && made->isLoaded() && made->isVisible());
        made->hide();
        command_();
        QCOMPARE(Form::existingSingle<frmNewMessage>(), made.data());
        QVERIFY(made->isVisible());
    }

    // The File menu of the counter box: "Show New Messages" reveals the waiting windows.
    void showNewMessagesFromTheFileMenu()
    {
        // In the countBox style each message only raises the box's count, which is awaited after
        // every send; windows come only from Show New Messages, in arrival order, and the box then
        // goes.
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1", "countBox");
        frmServer *server = harness.start();
        harness.send(payload(sampleFields("one")));
        QTRY_VERIFY_WITH_TIMEOUT(Form::existingSingle<frmCounterBox>(), 10000);
        QPointer<frmCounterBox> box = Form::existingSingle<frmCounterBox>();
        QTRY_COMPARE_WITH_TIMEOUT(box->messages->text(), QString("1"), 10000);
        harness.send(payload(sampleFields("two")));
        QTRY_COMPARE_WITH_TIMEOUT(box->messages->text(), QString("2"), 10000);
        // Counted only: the windows come when they are asked for.
        QVERIFY(messageWindows().isEmpty());
        server->mnuShowMessages->trigger();
        const auto windows = messageWindows();
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[0]->lblSubject->text(), QString("one"));
        QCOMPARE(windows[1]->lblSubject->text(), QString("two"));
        for (frmServerWindow *w : windows)
            QVERIFY(w->isVisible());
        QVERIFY(!box || box->isUnloading());
    }

    // "View Old Messages..." of the File menu closes the counter box only in the folder style.
    void oldMessagesFromTheFileMenu_data()
    {
        // In the folder style View Old Messages closes the counter box; in the countBox style the
        // box stays.
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("boxStays");
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("countBox") << "countBox" << true;
    }
    void oldMessagesFromTheFileMenu()
    {
        QFETCH(QString, style);
        QFETCH(bool, boxStays);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1", style);
        frmServer *server = harness.start();
        harness.send(payload(sampleFields()));
        // Both styles show a counter box, so the count of 1 is awaited before the menu is used.
        QTRY_VERIFY_WITH_TIMEOUT(Form::existingSingle<frmCounterBox>(), 10000);
        QPointer<frmCounterBox> box = Form::existingSingle<frmCounterBox>();
        QTRY_COMPARE_WITH_TIMEOUT(box->messages->text(), QString("1"), 10000);
        server->mnuOpenOldMes->trigger();
        QCOMPARE(box && !box->isUnloading(), boxStays);
        QVERIFY(Form::existingSingle<frmOpenFile>() && Form::existingSingle<frmOpenFile>()->isVisible());
    }

    void aboutFromTheMenu()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        // The About window is made by the command and shown with its title.
        server->mnuAboutDorvane->trigger();
        frmAbout *about = Form::existingSingle<frmAbout>();
        QVERIFY(about);
        QVERIFY(about->isVisible());
        QCOMPARE(about->windowTitle(), QString("About Dorvane"));
    }

    void messageManagerIsOpenedAfresh()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        // The icon's item and the File menu's item both open the message manager; the second
        // command replaces the window the first one made.
        server->mnuOpenOldMessage->trigger();
        QPointer<frmOpenFile> first = Form::existingSingle<frmOpenFile>();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QString("Received - Messages - Dorvane(tm)"));
        server->mnuOpenOldMes->trigger();
        frmOpenFile *second = Form::existingSingle<frmOpenFile>();
        QVERIFY(second);
        QVERIFY(second != first.data());
        QVERIFY(!first || first->isUnloading());
        QVERIFY(second->isVisible());
    }

    void help_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("help file present") << true;
        QTest::newRow("help file missing") << false;
    }
    // The opener is replaced by one that only notes URLs; with the help file present its local URL
    // is opened once, and without it nothing opens and a box names the missing file.
    void help()
    {
        QFETCH(bool, present);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        if (present)
            QVERIFY(testSupport::writeAll(harness.path("Dorvane.hlp"), "help"));
        QList<QUrl> opened;
        harness.options.openUrl = testSupport::notingOpener(&opened);
        frmServer *server = harness.start();
        server->mnuHelp->trigger();
        if (present) {
            QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(harness.path("Dorvane.hlp"))});
        } else {
            QVERIFY(opened.isEmpty());
            QVERIFY(frmMessageBox::shownText().contains("Dorvane.hlp"));
        }
    }

    // --- close command and shut-down -----------------------------------------------------------

    void closeAnsweredNoChangesNothing()
    {
        // A No answer leaves everything as it was: one question with its fixed title and text, the
        // other window not unloaded, no end of the program, and a probe still answered.
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        QStringList log;
        auto *other = new RecordingForm("other", &log);
        other->show();
        // lastFormUnloaded is the program's end; its spy counts how many times the program ended.
        QSignalSpy ended(FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        harness.runner.questionAnswer = QMessageBox::No;
        server->mnuStopMessageServer->trigger();
        QCOMPARE(harness.runner.count("question"), 1);
        const auto &q = harness.runner.shown.last();
        QCOMPARE(q.title, QString("Stop Dorvane"));
        QCOMPARE(q.text, QString("If you stop 'Dorvane' you will not be able to receive messages!\n\n"
                                 "Do you want to close the program?"));
        QVERIFY(server->isLoaded() && !server->isUnloading());
        QVERIFY(server->winsock->isListening());
        QVERIFY(trayIconShown());
        QVERIFY(log.isEmpty());
        QCOMPARE(ended.count(), 0);
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
    }

    // While a message or a reply is being sent (its recipient has it but has not closed yet), the
    // question says that it stays queued for the next start.
    void closeQuestionTellsOfMessagesBeingSent_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::newRow("a message") << false;
        QTest::newRow("a reply") << true;
    }
    // The fake recipient holds the connection after receiving, so the delivery stays in progress
    // while the close question is asked; its text then gains the paragraph on queued messages.
    void closeQuestionTellsOfMessagesBeingSent()
    {
        QFETCH(bool, reply);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        testSupport::FakePeer peer(testSupport::FakePeer::Ending::Hold);
        QVERIFY(peer.listen(QStringLiteral("10.0.0.1"), 9001));
        QPointer<Form> delivering = startSending(reply);
        QTRY_COMPARE(peer.received().size(), 1);
        harness.runner.questionAnswer = QMessageBox::No;
        server->mnuStopMessageServer->trigger();
        QCOMPARE(harness.runner.count("question"), 1);
        QCOMPARE(harness.runner.shown.last().text,
                 QString("If you stop 'Dorvane' you will not be able to receive messages!\n\n"
                         "Messages are still being sent. They stay queued and are sent when 'Dorvane' starts "
                         "next.\n\nDo you want to close the program?"));
        // Only the reply path returns a window; it is unloaded here if still alive, so that the
        // held delivery does not outlive the slot through it.
        if (delivering)
            delivering->unload(CloseReason::Code);
    }

    // A close that a window refuses leaves the program running as it was: a message or a reply on
    // its way goes on although the walk unloaded the window it came from, and is delivered once its
    // recipient confirms it (here only after the walk).
    void refusedCloseLeavesDeliveriesRunning_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::newRow("a message") << false;
        QTest::newRow("a reply") << true;
    }
    void refusedCloseLeavesDeliveriesRunning()
    {
        QFETCH(bool, reply);
        QStringList log; // outlives the harness, which unloads the refusing window at its end
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        QPointer<frmServer> server = harness.start();
        // The recipient takes the connection only when let: until then the sender has sent
        // everything and waits for the close.
        QTcpServer recipient;
        QVERIFY(recipient.listen(QHostAddress(QStringLiteral("10.0.0.1")), 9001));
        recipient.pauseAccepting();
        QByteArray received;
        // Each accepted socket adds what it reads to received and disconnects once the sender has
        // finished writing, which is the close the delivery waits for.
        connect(&recipient, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = recipient.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket,
                        [&, socket] { received += socket->readAll(); });
                connect(socket, &QTcpSocket::readChannelFinished, socket, [&, socket] {
                    received += socket->readAll();
                    socket->disconnectFromHost();
                });
            }
        });
        // This window refuses any close but a session end, so the close walk below is stopped by
        // it.
        QPointer<RecordingForm> refusing = new RecordingForm("refusing", &log, true);
        refusing->load();
        startSending(reply);
        QPointer<Delivery> delivery = programState().findChild<Delivery *>();
        QVERIFY(delivery);
        // Lets the delivery connect and send while the recipient still accepts nothing.
        QTest::qWait(300);
        harness.runner.questionAnswer = QMessageBox::Yes;
        server->mnuStopMessageServer->trigger();
        // Only the refusal is logged, the program window stays, and the delivery is neither ended
        // nor stopped: exactly one is still running.
        QCOMPARE(log, QStringList{"refusing refused"});
        QVERIFY(server && !server->isUnloading());
        QVERIFY(delivery && !delivery->ended());
        QCOMPARE(Delivery::running(), 1);

        recipient.resumeAccepting();
        // The delivery object is deleted once the recipient has confirmed it; the subject then
        // appears among the received bytes, fMessage.dat is empty and no box was shown.
        QTRY_VERIFY_WITH_TIMEOUT(delivery.isNull(), 30000);
        QVERIFY(received.contains(reply ? "Re: On its way" : "On its way"));
        QCOMPARE(testSupport::readAll(harness.path("fMessage.dat")), QByteArray());
        QCOMPARE(frmMessageBox::shownText(), QString());
        // Lets the harness unload the window when it ends.
        refusing->setRefuse(false);
    }

    // Yes: every other window goes, newest first. The program ends only when all of them have
    // gone; a window that refuses is shown, and the program goes on as it was, listening, with its
    // icon, until a later close finds nothing that refuses.
    void closeAnsweredYes_data()
    {
        QTest::addColumn<bool>("oneRefuses");
        QTest::newRow("every window goes") << false;
        QTest::newRow("a hidden window refuses") << true;
    }
    void closeAnsweredYes()
    {
        QFETCH(bool, oneRefuses);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        QPointer<frmServer> server = harness.start();
        const quint16 port = harness.port();
        QStringList log;
        // Three windows made in the order a, b, c: a loaded, b loaded but never shown, c shown.
        auto *a = new RecordingForm("a", &log);
        a->load();
        QPointer<RecordingForm> b = new RecordingForm("b", &log, oneRefuses);
        b->load(); // loaded, never shown
        auto *c = new RecordingForm("c", &log);
        c->show();
        QSignalSpy ended(FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        harness.runner.questionAnswer = QMessageBox::Yes;
        server->mnuStopMessageServer->trigger();
        // The walk goes on past a refusal: c goes, b refuses and is shown and made active, a goes,
        // and the program keeps its icon, its listener and its send queue.
        if (oneRefuses) {
            // Newest first; the refusing window stays, the walk goes on, and the refusing window
            // is brought before the user.
            QCOMPARE(log, QStringList({"c", "b refused", "a"}));
            QVERIFY(b && b->isVisible());
            QCOMPARE(Form::activeForm(), b.data());
            QCOMPARE(Form::forms(), (QList<Form *>{server, b}));
            QVERIFY(server && !server->isUnloading());
            QVERIFY(trayIconShown());
            QVERIFY(server->winsock->isListening());
            QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
            QVERIFY(programState().sendQueue.timer().isActive());
            QCOMPARE(ended.count(), 0);
            // Closed again once the window lets itself be closed: the program ends.
            b->setRefuse(false);
            server->mnuStopMessageServer->trigger();
            QCOMPARE(harness.runner.count("question"), 2);
            QCOMPARE(log, QStringList({"c", "b refused", "a", "b"}));
        } else {
            QCOMPARE(log, QStringList({"c", "b", "a"}));
        }
        QCOMPARE(ended.count(), 1);
        QVERIFY(!server || server->isUnloading());
        QVERIFY(Form::forms().isEmpty());
        QVERIFY(!trayIconShown());
        // The port is closed once the program has ended, so a new connection cannot be made within
        // three seconds.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!late.waitForConnected(3000));
    }

    // A message to acknowledge waits while the program is closed from the icon's menu, by a close
    // request from this computer (which starts the update) or by the end of the desktop session.
    // Its window refuses: it is shown (in the "countBox" style it is made for it; a minimised one
    // stays in the taskbar), and the program goes on listening with its icon and counter box.
    // Once the message is acknowledged, the same close ends the program.
    void refusedShutDownKeepsTheProgram_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("close");
        QTest::newRow("popUp, menu") << "popUp" << QString("menu");
        QTest::newRow("countBox, menu") << "countBox" << QString("menu");
        QTest::newRow("countBox, close request") << "countBox" << QString("close request");
        QTest::newRow("countBox, session end") << "countBox" << QString("session end");
        QTest::newRow("popUp, session end") << "popUp" << QString("session end");
        QTest::newRow("min, menu") << "min" << QString("menu");
    }
    void refusedShutDownKeepsTheProgram()
    {
        QFETCH(QString, style);
        QFETCH(QString, close);
        ServerHarness harness;
        harness.writeSettings("Ann", "10.0.0.1", style);
        // The update script appends a line each time it runs, so the count of lines counts the
        // started updates.
        const QString updates = harness.path("updates");
        QFile update(harness.path("update.exe"));
        QVERIFY(update.open(QIODevice::WriteOnly));
        update.write(QStringLiteral("#!/bin/sh\necho started >> '%1'\n").arg(updates).toUtf8());
        update.close();
        update.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Listens at the private network's second address, which is made the sender's address
        // below, so the acknowledgement has somewhere to go.
        testSupport::Recipient sender; // where the acknowledgement goes
        QVERIFY(sender.listen("10.0.0.12"));
        QPointer<frmServer> server = harness.start();
        const quint16 port = harness.port();
        QStringList fields = sampleFields("plain");
        // The first message, "plain", needs no reply; the second, "must", has the must-reply flag
        // at index 3.
        fields[1] = "10.0.0.12";
        fields[3] = "0";
        harness.send(payload(fields));
        fields[4] = "must";
        fields[3] = "1";
        harness.send(payload(fields));
        QPointer<frmCounterBox> box;
        // In the countBox style both messages are only counted; in the others both get windows.
        if (style == "countBox") {
            QTRY_VERIFY_WITH_TIMEOUT((box = Form::existingSingle<frmCounterBox>()) &&
                                         box->messages->text() == QString("2"),
                                     10000);
            QVERIFY(messageWindows().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 2, 10000);
        }
        QSignalSpy ended(FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        harness.runner.questionAnswer = QMessageBox::Yes;
        int closes = 0;
        // Closes the program's way; false when the session's end is refused, or the close request
        // started no update.
        const auto closeProgram = [&]() -> bool {
            ++closes;
            if (close == "menu") {
                server->mnuStopMessageServer->trigger();
                return true;
            }
            // endSession returns false when a window refuses, which is the expected result of the
            // first session end.
            if (close == "session end")
                return Form::endSession();
            harness.send("closeDorvane");
            // The update is started before the shut-down, which is over by the time the test
            // sees it.
            return QTest::qWaitFor([&] { return testSupport::readAll(updates).count('\n') == closes; },
                                   10000);
        };

        // Only the session end reports the refusal; the menu returns true, and the close request
        // finds its update started.
        QCOMPARE(closeProgram(), close != "session end");
        const auto windows = messageWindows();
        QPointer<frmServerWindow> must;
        for (frmServerWindow *w : windows) {
            if (w->lblSubject->text() == "must")
                must = w;
        }
        QVERIFY(must && !must->isUnloading());
        // In the min style both windows stay minimised and no box is shown; otherwise only the
        // must-reply window is left, shown in front with its box.
        if (style == "min") {
            // Refused silently, both of them, and left in the taskbar.
            QCOMPARE(windows.size(), 2);
            QVERIFY(must->isMinimized());
            QCOMPARE(frmMessageBox::shownText(), QString());
        } else {
            QCOMPARE(windows, QList<frmServerWindow *>{must});
            QVERIFY(must->isVisible() && !must->isMinimized());
            QCOMPARE(Form::activeForm(), must.data());
            QCOMPARE(frmMessageBox::shownText(), QString("You must acknowledge or reply to this message!"));
        }
        QVERIFY(server && server->isLoaded() && !server->isUnloading());
        QVERIFY(trayIconShown());
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <10.0.0.1>"));
        // In the countBox style a window was made for the must-reply message, so the box drops it
        // and counts one.
        if (style == "countBox") {
            // The box counts the message that still waits without a window, and no longer the one
            // whose window was made for the shut-down.
            QVERIFY(box && !box->isUnloading() && box->isVisible());
            QCOMPARE(box->messages->text(), QString("1"));
        }
        // A refused close clears closeFlag, and the program has not ended.
        QVERIFY(!server->closeFlag);
        QCOMPARE(ended.count(), 0);
        // Messages keep coming in meanwhile.
        fields[4] = "later";
        fields[3] = "0";
        harness.send(payload(fields));
        if (style == "countBox")
            QTRY_COMPARE_WITH_TIMEOUT(box->messages->text(), QString("2"), 10000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), windows.size() + 1, 10000);

        if (style == "min")
            programState().pEntered = true; // the password given at a restore
        // Acknowledging sends to the recipient; once it has finished one exchange the must-reply
        // flag is cleared, and the same close now ends the program.
        must->mnuAcknowledge_Click();
        QTRY_VERIFY_WITH_TIMEOUT(sender.finished(1), 10000);
        QVERIFY(!must->mustReply.isSet());
        QVERIFY(closeProgram());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QVERIFY(Form::forms().isEmpty());
        QVERIFY(!trayIconShown());
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!late.waitForConnected(3000));
    }

    // In the "countBox" style a normal message and an urgent one to acknowledge wait; a refused
    // close takes the urgent one out for its window: the box then counts the one normal message
    // left, blue and still.
    void refusedShutDownRecountsTheCounterBox()
    {
        // The box shows red and its timer runs while an urgent message needing a reply is counted
        // (flags 2 and 3 both "1"); the first message has neither flag.
        ServerHarness harness;
        harness.writeSettings("Ann", "10.0.0.1", "countBox");
        QPointer<frmServer> server = harness.start();
        QStringList fields = sampleFields("plain");
        fields[2] = "0";
        fields[3] = "0";
        harness.send(payload(fields));
        fields[4] = "must";
        fields[2] = "1";
        fields[3] = "1";
        harness.send(payload(fields));
        QPointer<frmCounterBox> box;
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = Form::existingSingle<frmCounterBox>()) && box->messages->text() == "2", 10000);
        QVERIFY(box->timer->isActive());
        QCOMPARE(box->messages->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        harness.runner.questionAnswer = QMessageBox::Yes;
        // The refused close makes a window only for the urgent message, so the box counts the one
        // message left, and its timer stops.
        server->mnuStopMessageServer->trigger();
        QCOMPARE(messageWindows().size(), 1);
        QVERIFY(server && !server->isUnloading());
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->messages->text(), QString("1"));
        QVERIFY(!box->timer->isActive());
        QVERIFY(!box->messages->isHidden());
        QCOMPARE(box->messages->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    }

    void closeRequestFromThisComputer()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        const QString mark = harness.path("updated");
        QFile update(harness.path("update.exe"));
        QVERIFY(update.open(QIODevice::WriteOnly));
        // The script writes its argument count, so "0" shows that the update was started without
        // arguments.
        update.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(mark).toUtf8());
        update.close();
        update.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QPointer<frmServer> server = harness.start();
        QSignalSpy ended(FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        // A close request from this computer asks no question and ends the program; the update
        // runs after that, hence the wait for its mark.
        harness.send("closeDorvane");
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QVERIFY(!server || server->isUnloading());
        QCOMPARE(harness.runner.count("question"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mark), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(testSupport::readAll(mark), QByteArray("0\n"), 10000); // no arguments
    }

    void closeRequestWithoutUpdateKeepsRunning()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        // Without an update file the request starts nothing and the program keeps running.
        harness.send("closeDorvane");
        // Requests are served in order: the answer comes after the close request was dealt with.
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
        QVERIFY(harness.runner.shown.isEmpty());
        QVERIFY(server->isLoaded() && !server->isUnloading());
        QVERIFY(trayIconShown());
        // The failed request leaves no mark: the menu's close asks again.
        QVERIFY(!server->closeFlag);
        harness.runner.questionAnswer = QMessageBox::No;
        server->mnuStopMessageServer->trigger();
        QCOMPARE(harness.runner.count("question"), 1);
    }

    void closeRequestFromAnotherComputerIsIgnored()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "10.0.0.1");
        QFile update(harness.path("update.exe"));
        QVERIFY(update.open(QIODevice::WriteOnly));
        update.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(harness.path("updated")).toUtf8());
        update.close();
        update.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        frmServer *server = harness.start();
        // The second address of the private network stands for another computer; its close request
        // is ignored, and no update runs.
        harness.send("closeDorvane", QHostAddress("10.0.0.12"));
        // The next probe is still answered, from either computer.
        QCOMPARE(harness.ask("searchNet", QHostAddress("10.0.0.12")), QByteArray("Ann <10.0.0.1>"));
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <10.0.0.1>"));
        QVERIFY(!server->isUnloading());
        QVERIFY(!server->closeFlag);
        QVERIFY(!QFileInfo::exists(harness.path("updated")));
        // From one of this computer's own addresses it is obeyed.
        QSignalSpy ended(FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        // Sent from this computer's own listening address, the same request ends the program and
        // starts the update.
        harness.send("closeDorvane", QHostAddress("10.0.0.1"));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(harness.path("updated")), 10000);
    }

    // --- probe -------------------------------------------------------------------------------

    void probe_data()
    {
        // Only the exact request is a probe; a different case, a trailing blank or any byte after
        // it gets an empty answer.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("probe") << QByteArray("searchNet") << QByteArray("Ann <127.0.0.1>");
        QTest::newRow("lower case") << QByteArray("searchnet") << QByteArray();
        QTest::newRow("trailing blank") << QByteArray("searchNet ") << QByteArray();
        QTest::newRow("more after it") << QByteArray("searchNetX") << QByteArray();
    }
    void probe()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        QCOMPARE(harness.ask(request), answer);
        QVERIFY(messageWindows().isEmpty());
        // A probe, answered or not, neither opens a window nor stores a file.
        QStringList stored = QDir(harness.path("OldMessages")).entryList(QDir::Files);
        QVERIFY(stored.isEmpty());
    }

    // Each probe reads the settings file again: a new name and address change the answer, and with
    // the file gone the answer is empty.
    void probeReadsTheSettingsEachTime()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
        harness.writeSettings("Anne", "10.0.0.1");
        QCOMPARE(harness.ask("searchNet"), QByteArray("Anne <10.0.0.1>"));
        QFile::remove(harness.path("yourdata.dat"));
        QCOMPARE(harness.ask("searchNet"), QByteArray());
    }

    // --- messages ----------------------------------------------------------------------------

    void messageFillsTheWindow()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        // Set before the message comes and expected false afterwards, so the window's arrival
        // clears it.
        programState().pEntered = true;
        harness.send(payload(sampleFields()));
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
        frmServerWindow *w = messageWindows().first();
        // The title is made of the sender's name, the time received and the subject; the date and
        // time come from the harness's clock.
        QCOMPARE(w->windowTitle(), QString("From: Bob - 10:30:15 AM Budget"));
        QCOMPARE(w->fromName, QString("Bob"));
        QCOMPARE(w->fromAddress, QString("127.0.0.1"));
        QVERIFY(w->urgent);
        QCOMPARE(w->mustReply.text(), QString("0"));
        QVERIFY(w->mustAcknowledgeChecked->isHidden());
        QVERIFY(w->mustAcknowledgeLabel->isHidden());
        QCOMPARE(w->lblSubject->text(), QString("Budget"));
        QCOMPARE(w->lblName->text(), QString("Carl"));
        QCOMPARE(w->lblCompany->text(), QString("Acme"));
        QCOMPARE(w->lblAccountNum->text(), QString("A-17"));
        QCOMPARE(w->lblPhoneNum->text(), QString("555-1234"));
        QCOMPARE(w->lblExt->text(), QString("12"));
        QCOMPARE(w->lblFaxNum->text(), QString("555-9999"));
        const auto pictures = w->checkedPictures();
        // With picture flags 11 to 17 in the sample being "1", "0", "0", "0", "0", "0", "1", only
        // the first and last pictures are shown and enabled.
        const QList<bool> ticked = {true, false, false, false, false, false, true};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(!pictures[size_t(i)]->isHidden(), ticked[i]);
            QCOMPARE(pictures[size_t(i)]->isEnabled(), ticked[i]);
        }
        QCOMPARE(w->txtMessage->toPlainText(), QString("Line one\r\nLine two"));
        QCOMPARE(w->lblDateReceived->text(), QString("9/4/2026"));
        QCOMPARE(w->lblTimeReceived->text(), QString("10:30:15 AM"));
        QVERIFY(!programState().pEntered);
        QVERIFY(w->isVisible());
    }

    // Only exactly "1" sets a flag; blanks around it, an empty field or other text leave it clear,
    // while the must-reply text is kept as sent.
    void flagFields_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("set");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank 1") << " 1 " << false;
        QTest::newRow("other") << "yes" << false;
    }
    void flagFields()
    {
        QFETCH(QString, flag);
        QFETCH(bool, set);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        QStringList fields = sampleFields();
        // The urgent flag, the must-reply flag and the seven picture flags get the same value.
        for (int i : {2, 3, 11, 12, 13, 14, 15, 16, 17})
            fields[i] = flag;
        harness.send(payload(fields));
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
        frmServerWindow *w = messageWindows().first();
        QCOMPARE(w->urgent, set);
        QCOMPARE(w->mustReply.text(), flag);
        QCOMPARE(!w->mustAcknowledgeChecked->isHidden(), set);
        QCOMPARE(!w->mustAcknowledgeLabel->isHidden(), set);
        for (DrawnControl *picture : w->checkedPictures()) {
            QCOMPARE(!picture->isHidden(), set);
            QCOMPARE(picture->isEnabled(), set);
        }
    }

    void messageShapes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        // The rows change one fields list one after another: the line-break row still has the
        // empty text of the row before.
        QStringList fields = sampleFields();
        fields[18] = "a `~` b`~`";
        QTest::newRow("separator in the text") << payload(fields) << true << "Budget"
                                               << "a `~` b`~`";
        fields[18] = "";
        QTest::newRow("empty text") << payload(fields) << true << "Budget"
                                    << "";
        fields[4] = "Bud\r\nget";
        // The subject's carriage return and line feed show as two blanks.
        QTest::newRow("line break in the subject") << payload(fields) << true << "Bud  get"
                                                   << "";
        // Eighteen fields, seventeen separators: one field short, so the message is dropped
        // without a window.
        QTest::newRow("17 separators") << payload(sampleFields().mid(0, 18)) << false << ""
                                       << "";
        QTest::newRow("one field") << QByteArray("hello") << false << ""
                                   << "";
        // Eighteen fields and a separator, then raw single-byte text, which the window shows
        // decoded.
        QTest::newRow("code page text") << QByteArray(payload(sampleFields().mid(0, 18)) + "`~`Gr\xfc\xdf"
                                                                                           "e \x80")
                                        << true << "Budget" << QString::fromUtf8("Grüße €");
    }
    void messageShapes()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, shown);
        QFETCH(QString, subject);
        QFETCH(QString, text);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        // Sends the row's message and then one with the subject "after"; since messages are
        // announced in order, the "after" window being last proves the first was dealt with.
        harness.send(request);
        // Messages are announced in the order they came: once a message sent after it has its
        // window, this one has been dealt with.
        QStringList after = sampleFields("after");
        harness.send(payload(after));
        QTRY_VERIFY_WITH_TIMEOUT(!messageWindows().isEmpty() &&
                                     messageWindows().last()->lblSubject->text() == QString("after"),
                                 10000);
        QCOMPARE(messageWindows().size(), shown ? 2 : 1);
        if (shown) {
            QCOMPARE(messageWindows().first()->lblSubject->text(), subject);
            QCOMPARE(messageWindows().first()->txtMessage->toPlainText(), text);
        }
    }

    void messageInPiecesArrivesWhole()
    {
        ServerHarness harness;
        // The idle and total limits are raised so that two seconds of pieces do not drop the
        // connection.
        harness.options.listenerLimits.idleMs = 10000;
        harness.options.listenerLimits.totalMs = 30000;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        auto socket = harness.connect();
        QVERIFY(socket);
        const QByteArray whole = payload(sampleFields());
        const int pieces = 4;
        for (int i = 0; i < pieces; ++i) {
            // Each piece is written and given half a second; no window may appear while the
            // message is incomplete, and it appears once the sender disconnects.
            socket->write(
                whole.mid(i * whole.size() / pieces, whole.size() / pieces + (i == pieces - 1 ? pieces : 0)));
            socket->waitForBytesWritten(5000);
            QTest::qWait(500); // four pieces over two seconds
            QVERIFY(messageWindows().isEmpty());
        }
        socket->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
        QCOMPARE(messageWindows().first()->txtMessage->toPlainText(), QString("Line one\r\nLine two"));
        QCOMPARE(messageWindows().first()->lblFaxNum->text(), QString("555-9999"));
    }

    void connectionsOpenedAtOnceAreAllServedInOrder()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        // All three connections are opened before any is written to, so the listener holds them
        // together.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < 3; ++i) {
            sockets.push_back(harness.connect());
            QVERIFY(sockets.back());
        }
        const QStringList subjects = {"one", "two", "three"};
        for (int i = 0; i < 3; ++i) {
            sockets[size_t(i)]->write(payload(sampleFields(subjects[i])));
            sockets[size_t(i)]->waitForBytesWritten(5000);
        }
        // Each socket is closed and its close awaited before the next, so the three finish in the
        // order "one", "two", "three".
        for (auto &s : sockets) {
            s->disconnectFromHost();
            QTRY_COMPARE_WITH_TIMEOUT(s->state(), QAbstractSocket::UnconnectedState, 10000);
            QTest::qWait(50);
        }
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 3, 10000);
        const auto windows = messageWindows();
        const double SH = legacy::screenHeightTwips(), SW = legacy::screenWidthTwips();
        // The first window's top is 0.3 of the screen height, or 0.14 when the screen is narrower
        // than 12000 twips; each window after it is 300 twips lower.
        const double topFactor = SW < 12000 ? 0.14 : 0.3;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(windows[i]->lblSubject->text(), subjects[i]);
            QCOMPARE(windows[i]->t, 300 * i + SH * topFactor);
        }
        // Three windows have moved the cascade three steps of 300 and 130 twips.
        QCOMPARE(programState().cascade.h, 900.0);
        QCOMPARE(programState().cascade.w, 390.0);
    }

    void silentPeerDoesNotBlockOthers()
    {
        ServerHarness harness;
        // Raised limits keep the silent connection open while another sender and a probe are
        // served.
        harness.options.listenerLimits.idleMs = 10000;
        harness.options.listenerLimits.totalMs = 30000;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        auto silent = harness.connect();
        QVERIFY(silent);
        QTest::qWait(100);
        harness.send(payload(sampleFields()));
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
        QTRY_COMPARE(messageWindows().size(), 1);
        // The silent connection is still open after the others were served.
        QCOMPARE(silent->state(), QAbstractSocket::ConnectedState);
    }

    void cascadeOfFiveWindows()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        const int SW = legacy::screenWidthTwips(), SH = legacy::screenHeightTwips();
        QCOMPARE(SW, 12000); // the offscreen screen is 800 pixels wide
        // Each window's offsets in twips from the cascade's start; after four steps the fifth
        // window starts again at zero.
        const QList<QPair<int, int>> offsets = {{0, 0}, {300, 130}, {600, 260}, {900, 390}, {0, 0}};
        for (int i = 0; i < offsets.size(); ++i) {
            harness.send(payload(sampleFields(QString::number(i))));
            QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), i + 1, 10000);
            frmServerWindow *w = messageWindows().last();
            // Top at 0.3 of the screen height and left at 0.56 of its width, plus the offsets.
            QCOMPARE(w->t, offsets[i].first + SH * 0.3);
            QCOMPARE(w->l, offsets[i].second + SW * 0.56);
            // At the cascade's place, kept wholly on the screen: the fourth window's frame would
            // reach past the 800-pixel screen's right edge, and it opens as far left as the frame
            // it is taken to have before it is framed asks (no more than a frame's width).
            const QPoint place(int(offsets[i].second + SW * 0.56) / 15,
                               int(offsets[i].first + SH * 0.3) / 15);
            QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(w->frameGeometry()));
            QCOMPARE(w->pos().y(), place.y());
            QVERIFY2(w->pos().x() <= place.x() &&
                         place.x() - w->pos().x() <= w->frameGeometry().width() - w->width(),
                     qPrintable(QStringLiteral("at x %1 for %2").arg(w->pos().x()).arg(place.x())));
        }
        // After the fifth window the cascade has moved one step past its restart.
        QCOMPARE(programState().cascade.h, 300.0);
        QCOMPARE(programState().cascade.w, 130.0);
    }

    void lowMemoryRoad()
    {
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        // A window that fails to set up: the message is stored read, without a window.
        const QDir received(harness.path("OldMessages"));
        // The next window's set-up fails, so the message is stored read, as a .mes file, with no
        // window and no move of the cascade.
        program().failNextWindowSetUps(1);
        harness.send(payload(sampleFields()));
        QTRY_COMPARE_WITH_TIMEOUT(received.entryList({"*.mes"}, QDir::Files).size(), 1, 10000);
        // The unread file it was received as goes once the read one is stored, on the same thread.
        programState().fileWork.finish();
        QCOMPARE(messageWindows().size(), 0);
        QCOMPARE(programState().cascade.h, 0.0);
        QCOMPARE(received.entryList({"*.unr"}, QDir::Files).size(), 0);
        // Each failure is the failing window's own: the next message after it gets a window.
        program().failNextWindowSetUps(1);
        harness.send(payload(sampleFields()));
        QTRY_COMPARE_WITH_TIMEOUT(received.entryList({"*.mes"}, QDir::Files).size(), 2, 10000);
        QCOMPARE(messageWindows().size(), 0);
        harness.send(payload(sampleFields()));
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
    }
};

// Creates the application, runs the slots in the order they are declared, and returns the number
// of failed tests; the moc include is needed because the class with Q_OBJECT is declared in this
// file.
QTEST_MAIN(tst_frmServer)
#include "tst_frmServer.moc"
