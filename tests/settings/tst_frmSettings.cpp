// The settings window: first set-up, loading behind the password, saving and closing, and
// the rules of its pages.
#include "app/frmServer.h"
#include "common/privateNetwork.h"
#include "common/serverHarness.h"
#include "common/settingsWindowSupport.h"
#include "common/testSupport.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "platform/wavePlayer.h"
#include "settings/frmPassword.h"
#include "settings/frmSearchNetwork.h"
#include "settings/frmSettings.h"
#include "settings/yourData.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <optional>

using testSupport::closeMessageBox;
using testSupport::messageBoxText;

namespace
{
// Wave device name given to the context when a test wants no player; usePlayer(false) picks it,
// and the first set-up then leaves both sound boxes unticked.
const QString noDevice = QStringLiteral("dorvane_no_such_device");

// A short 16-bit mono wave file of a square tone.
QByteArray squareWave()
{
    // 800 signed 16-bit mono samples; at the 8000 Hz rate written in the header below that is 0.1
    // s of sound.
    QByteArray samples;
    for (int i = 0; i < 800; ++i) {
        // i / 20 changes every 20 samples, so samples 0 to 19 are -8000, 20 to 39 are +8000, and
        // so on: a period of 40 samples, 200 Hz at 8000 Hz.
        const qint16 v = (i / 20) % 2 ? 8000 : -8000;
        // Low byte first, as the RIFF wave format stores its 16-bit samples.
        samples.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    // Byte i holds bits 8i to 8i+7, least significant byte first; for example 16 becomes 10 00 00
    // 00 in hex.
    auto le32 = [](quint32 v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    auto le16 = [](quint16 v) { return QByteArray().append(char(v & 0xff)).append(char(v >> 8)); };
    // The standard 44-byte PCM header: RIFF size 36 + 1600 = file size minus 8, a 16-byte fmt
    // chunk, format 1 (PCM), one channel, 8000 Hz, byte rate 8000 × 2 = 16000, block align 2, 16
    // bits, then the data chunk of 1600 bytes.
    QByteArray wav = "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                     le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(samples.size()) + samples;
    return wav;
}
} // namespace

// Each test gets a fresh temporary folder as the main folder and a new ProgramContext. Dialogs
// shown through the context go to the scripted dialogs object, which records them with purpose,
// title and text and takes its answers from the lists a test fills in beforehand.
class tst_frmSettings : public QObject
{
    Q_OBJECT

    testSupport::ScriptedDialogs dialogs;
    // Owned here: made in init and deleted in cleanup, after the forms and the context are gone.
    QTemporaryDir *m_dir = nullptr;
    std::unique_ptr<ProgramContext> m_context; // one per test
    // What the context reports as the computer's address. The lambda in init reads it on every
    // call, so a test can clear or change it after init but before the window loads.
    QString m_address;

    QString dir() const { return m_dir->path(); }
    QString path(const QString &name) const { return QDir(dir()).filePath(name); }
    QByteArray file(const QString &name) const { return testSupport::readAll(path(name)); }
    QString soundOut() const { return path(QStringLiteral("played.wav")); }

    // With a device, the player writes what it plays to played.wav in the test folder, where
    // testSoundPlays measures it; without one, the unknown device name is used.
    void usePlayer(bool device)
    {
        m_context->options().waveDevice =
            device ? QStringLiteral("file:FILE=%1,FORMAT=wav").arg(soundOut()) : noDevice;
    }

    // The first set-up as the start-up or a menu command opens it.
    frmSettings *openFirstSetup()
    {
        // load runs with startSettings off, the way the hidden load at start-up runs (see
        // hiddenLoadAtStart), so the window does not show itself here.
        testSupport::startupWindow()->startSettings = false;
        frmSettings *s = frmSettings::instance();
        s->load();
        // The flag is turned back on before show, so later loads in the same test behave as in
        // openSaved.
        testSupport::startupWindow()->startSettings = true;
        s->show();
        return s;
    }

    // "Settings..." with yourdata.dat present: the window shows itself when it passes the gate.
    frmSettings *openSaved()
    {
        // With startSettings on, load itself shows the window once the password gate is passed;
        // passwordGate relies on that for its visible or hidden outcome.
        testSupport::startupWindow()->startSettings = true;
        frmSettings *s = frmSettings::instance();
        s->load();
        return s;
    }

    yourData defaults() const { return yourData::firstSetupDefaults("Ann", "10.0.0.5", dir(), false); }
    // A failed save marks the test failed but returns only from this helper.
    void writeSettings(const yourData &d) { QVERIFY(saveYourData(dir(), d)); }
    QStringList savedLines() const
    {
        QStringList lines;
        // A missing or unreadable file gives an empty list, so comparisons of single lines fail
        // cleanly instead of reading past the end.
        lines = legacy::readLines(path("yourdata.dat")).valueOr({});
        return lines;
    }
    static QString fastCode(const QString &password) { return makePasswordCodeWith(password, 1000); }

    // Sends real key events, so the box's key filters run as for a person; setText elsewhere skips
    // them.
    void typeInto(QWidget *w, const QString &text) { QTest::keyClicks(w, text); }
    void activate(QWidget *w)
    {
        // Focus-in and focus-out only happen in an active window, so tests that check what leaving
        // a box does wait for activation first.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

private slots:
    void initTestCase()
    {
        // "Search Network For Users" starts a search of the own range: it goes nowhere here.
        QString error;
        // An empty list of peers: no host answers, so any search started from the settings window
        // finishes with nothing found.
        QVERIFY2(testSupport::enterPrivateNetwork({}, &error), qPrintable(error));
    }
    void cleanupTestCase() { delete frmServer::instance(); }
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // The browse dialog opens in this folder (browseSound checks its absolute path), and the
        // sound files the tests write go here.
        QDir(dir()).mkpath(QStringLiteral("Sounds"));
        ProgramOptions options;
        options.mainDir = dir();
        options.localIp = [this] { return m_address; };
        options.dialogs = &dialogs;
        m_context = std::make_unique<ProgramContext>(options);
        // Set after the context is made; the lambda above only reads it when it is called.
        m_address = QStringLiteral("10.0.0.5");
        // The scripted dialogs object lives as long as the test object, so its records and answers
        // from the previous test are cleared.
        dialogs.clear();
        usePlayer(false);
    }
    void cleanup()
    {
        // Forms are unloaded first, while the context and folder they were given still exist.
        testSupport::unloadAllForms();
        m_context.reset();
        delete m_dir;
        m_dir = nullptr;
    }

    // --- first set-up ---------------------------------------------------------------------

    void firstSetupOkWritesDefaults_data()
    {
        QTest::addColumn<bool>("device");
        QTest::newRow("no wave device") << false;
        QTest::newRow("wave device") << true;
    }
    void firstSetupOkWritesDefaults()
    {
        QFETCH(bool, device);
        usePlayer(device);
        frmSettings *s = openFirstSetup();
        // Only the colour advice: the computer has an address.
        QCOMPARE(dialogs.purposes(), QStringList{"message"});
        QCOMPARE(dialogs.shown[0].title, QStringLiteral("Dorvane"));
        QCOMPARE(dialogs.shown[0].text,
                 QStringLiteral("For optimal colors in Dorvane(tm) it is recommended\n"
                                "that you have your colors set to at least 16-bit High Color.\n"
                                "Go to Help for an explanation on how to change your color settings."));
        QCOMPARE(s->tabs->currentIndex(), 0);
        // The four octet boxes hold 10, 0, 0 and 5, so joined they read "10005".
        QCOMPARE(s->yourIP[1]->text() + s->yourIP[2]->text() + s->yourIP[3]->text() + s->yourIP[4]->text(),
                 QStringLiteral("10005"));
        // The sound boxes are ticked by default only when a wave device is there.
        QCOMPARE(s->chkPlaySound->isChecked(), device);
        QCOMPARE(s->chkPlayUrgent->isChecked(), device);
        typeInto(s->txtYourName, QStringLiteral("Ann"));
        // OK may delete the window, so a guarded pointer is used to ask about it afterwards.
        QPointer<frmSettings> guard(s);
        s->cmdOk->click();
        // OK writes on a thread of its own; this waits until the window has the result.
        QVERIFY(testSupport::waitForAnswer(s));
        QVERIFY(guard.isNull() || guard->isUnloading());
        QCOMPARE(messageBoxText(), QString());
        const yourData expected = yourData::firstSetupDefaults("Ann", "10.0.0.5", dir(), device);
        QCOMPARE(file("yourdata.dat"), testSupport::crlfLines(yourDataLines(expected)));
        QCOMPARE(file("employee.dat"), QByteArray("Ann,10.0.0.5,X\r\n"));
        // Ten empty CRLF lines: one per group, none named yet.
        QCOMPARE(file("groups.dat"), QByteArray("\r\n").repeated(10));
    }

    // OK writes the settings and the address book on a thread of its own: on a slow disk the other
    // windows go on meanwhile while this one takes no input (its close box included), and it
    // closes once all is written; on a failing disk it tells so and stays as it was.
    void okOnASlowOrFailingDisk_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("slow disk") << false;
        QTest::newRow("failing disk") << true;
    }
    void okOnASlowOrFailingDisk()
    {
        QFETCH(bool, fails);
        usePlayer(false);
        QPointer<frmSettings> s = openFirstSetup();
        typeInto(s->txtYourName, QStringLiteral("Ann"));
        const testSupport::Ticker ticker;
        // Held in optionals so that only the slow or the failing disk is installed, for the rest
        // of the test.
        std::optional<testSupport::SlowSyncs> slow;
        std::optional<testSupport::FailingSyncs> failing;
        if (fails)
            failing.emplace(legacy::SyncKind::Data);
        else
            slow.emplace(800); // three files, a sync each: 2.4 s on the windows' thread
        s->cmdOk->setFocus();
        s->cmdOk->click();
        if (!fails) {
            // While the files are being written the window is disabled and ignores its close box:
            // it stays loaded.
            QVERIFY(!s->isEnabled());
            s->close();
            QVERIFY(s && !s->isUnloading());
        }
        QVERIFY(testSupport::waitForAnswer(s));
        // The ticker's longest gap between ticks shows how long the windows' event loop was held;
        // it must stay under a second.
        QVERIFY2(ticker.longestGap() < 1000,
                 qPrintable(QStringLiteral("the windows waited %1 ms").arg(ticker.longestGap())));
        if (fails) {
            QCOMPARE(messageBoxText(),
                     QStringLiteral("Unable to write yourdata.dat! Your settings were not saved."));
            // On failure the window is enabled again, still visible, with the focus back on OK.
            QVERIFY(s && s->isVisible() && s->isEnabled());
            QCOMPARE(s->focusWidget(), s->cmdOk);
            // A failing data sync leaves no yourdata.dat behind at all.
            QVERIFY(!QFile::exists(path("yourdata.dat")));
        } else {
            QVERIFY(!s || s->isUnloading());
            QCOMPARE(messageBoxText(), QString());
            const yourData expected = yourData::firstSetupDefaults("Ann", "10.0.0.5", dir(), false);
            QCOMPARE(file("yourdata.dat"), testSupport::crlfLines(yourDataLines(expected)));
            QCOMPARE(file("employee.dat"), QByteArray("Ann,10.0.0.5,X\r\n"));
        }
    }

    void firstSetupWithoutAddressWarns()
    {
        // The context now reports no address.
        m_address.clear();
        frmSettings *s = openFirstSetup();
        // Two messages: the address warning, which comes first, and a second one.
        QCOMPARE(dialogs.messageTexts().size(), 2);
        QCOMPARE(dialogs.messageTexts().first(),
                 QStringLiteral("You must have an IP Address assigned to this computer to use Dorvane.\n"
                                "Go to Help for instructions on how to do this."));
        for (int k = 1; k <= 4; ++k)
            QVERIFY(s->yourIP[k]->text().isEmpty());
        typeInto(s->txtYourName, QStringLiteral("Ann"));
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // OK is refused because the octet boxes are empty, the window stays open and nothing is
        // written.
        QCOMPARE(messageBoxText(), QStringLiteral("Incorrect IP Address!"));
        QVERIFY(s->isVisible());
        QVERIFY(!QFile::exists(path("yourdata.dat")));
    }

    // At every start the window is loaded hidden through the set-up path: with yourdata.dat
    // present only the address warning can come, never the colour advice.
    void hiddenLoadAtStart_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("messages");
        // Only the address warning can come when yourdata.dat is present: one message without an
        // address, none with one.
        QTest::newRow("no address") << "" << 1;
        QTest::newRow("address") << "10.1.2.3" << 0;
    }
    void hiddenLoadAtStart()
    {
        QFETCH(QString, address);
        QFETCH(int, messages);
        writeSettings(defaults());
        m_address = address;
        testSupport::startupWindow()->startSettings = false;
        frmSettings *s = frmSettings::instance();
        s->load();
        QVERIFY(!s->isVisible());
        QCOMPARE(dialogs.messageTexts().size(), messages);
        if (messages)
            QVERIFY(dialogs.messageTexts().first().startsWith("You must have an IP Address"));
        QCOMPARE(s->yourIP[4]->text(), address.section('.', 3));
    }

    void cancelAndCloseBoxWriteNothing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }
    void cancelAndCloseBoxWriteNothing()
    {
        QFETCH(bool, closeBox);
        frmSettings *s = openFirstSetup();
        typeInto(s->txtYourName, QStringLiteral("Ann"));
        QPointer<frmSettings> guard(s);
        if (closeBox)
            s->close();
        else
            s->cmdCancel->click();
        QVERIFY(guard.isNull() || guard->isUnloading());
        // Only files are counted, so the Sounds folder made in init does not matter: Cancel and
        // the close box write no file at all.
        QVERIFY(QDir(dir()).entryList(QDir::Files).isEmpty());
    }

    // --- the saved settings -------------------------------------------------------------

    // Every value of yourdata.dat reaches its control, and OK writes the same fifteen lines.
    void readPathRoundTrip_data()
    {
        QTest::addColumn<QStringList>("lines");
        // The fifteen lines in the order the tests use them: 0 name, 1 address, 2 sound or
        // noSound, 3 urgent sound, 4 notification style, 5 password, 6 to 9 colours, then the
        // removal, auto-add and saving choices, 13 days and 14 display. The colour lines keep
        // their blanks in the round trip.
        QTest::newRow("every value changed")
            << QStringList{"Bob Smith",         "192.168.1.20", "/snd/a,b.wav", "/snd/u.wav", "countBox",
                           "noPasswordForUser", " 65280 ",      " 0 ",          " 16711680 ", " 8421504 ",
                           "KillMessage",       "AutoAddLock",  "NoSave",       "45",         "text only"};
        QTest::newRow("sounds off, no removal") << QStringList{"Ann",          "10.0.0.5",
                                                               "noSound",      "noUrgentSound",
                                                               "folder",       "noPasswordForUser",
                                                               " 14201087 ",   "-2147483640 ",
                                                               " 255 ",        " 16777215 ",
                                                               "TrashFolder",  "NoAdd",
                                                               "SaveSent",     "0",
                                                               "pictures only"};
        QTest::newRow("minimised, update names")
            << QStringList{"Ann",      "10.0.0.5",    "noSound",
                           "/x/u.wav", "min",         "noPasswordForUser",
                           " 1 ",      " 2 ",         " 3 ",
                           " 4 ",      "TrashFolder", "AutoAddUpdate",
                           "SaveSent", "999",         "pictures and text"};
    }
    void readPathRoundTrip()
    {
        QFETCH(QStringList, lines);
        QVERIFY(testSupport::writeAll(path("yourdata.dat"), testSupport::crlfLines(lines)));
        frmSettings *s = openSaved();
        QVERIFY(s->isVisible());
        // No password is stored, so the window shows with no prompt at all.
        QCOMPARE(dialogs.purposes(), QStringList{}); // no prompt without a password
        QCOMPARE(s->txtYourName->text(), lines[0]);
        // Controls follow the loaded values: the sound boxes are off with noSound, the days box is
        // off with 0 days, and the password box is off in popUp style.
        QCOMPARE(s->txtSoundFile->isEnabled(), lines[2] != "noSound");
        QCOMPARE(s->cmdTestSound->isEnabled(), lines[2] != "noSound");
        QCOMPARE(s->txtDays->isEnabled(), lines[13] != "0");
        QCOMPARE(s->chkPassword->isEnabled(), lines[4] != "popUp");
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(messageBoxText(), QString());
        // OK writes back the very lines that were read.
        QCOMPARE(savedLines(), lines);
    }

    void passwordGate_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("message");
        // The stored password is compared ignoring case, so "sECRET" opens as well as "Secret"; a
        // wrong one gives the message and keeps the window hidden.
        QTest::newRow("exact") << "Secret"
                               << "type:Secret" << true << "";
        QTest::newRow("other letter case") << "Secret"
                                           << "type:sECRET" << true << "";
        QTest::newRow("wrong") << "Secret"
                               << "type:Secre" << false << "Incorrect Password!";
        QTest::newRow("Cancel") << "Secret"
                                << "cancel" << false << "";
        QTest::newRow("close box") << "Secret"
                                   << "close" << false << "";
        // Typing the word "cancel" acts like the Cancel button, with no message. The exception is
        // when the stored password is "cancel" itself: typing it in any case opens the window,
        // while the Cancel button and the close box still refuse.
        QTest::newRow("the word cancel typed") << "Secret"
                                               << "type:cancel" << false << "";
        QTest::newRow("password cancel, Cancel pressed") << "cancel"
                                                         << "cancel" << false << "";
        QTest::newRow("password cancel, close box") << "cancel"
                                                    << "close" << false << "";
        QTest::newRow("password cancel, typed") << "cancel"
                                                << "type:CANCEL" << true << "";
    }
    void passwordGate()
    {
        QFETCH(QString, password);
        QFETCH(QString, answer);
        QFETCH(bool, shown);
        QFETCH(QString, message);
        yourData d = defaults();
        // A style other than pop-up, since the password box is disabled in popUp style and no
        // password would be asked.
        d.notifyStyle = NotifyStyle::Min;
        d.passwordCode = fastCode(password);
        writeSettings(d);
        // One scripted answer for the prompt: "type:" enters the text, "cancel" presses Cancel and
        // "close" uses the close box.
        dialogs.passwordAnswers = {answer};
        frmSettings *s = openSaved();
        QCOMPARE(dialogs.purposes(), QStringList{"password"});
        QCOMPARE(s->isVisible(), shown);
        QCOMPARE(messageBoxText(), message);
        frmPassword *prompt = Form::existingSingle<frmPassword>();
        if (!shown) {
            // A refusal leaves the window loaded and hidden, and the prompt unloaded.
            QVERIFY(!s->isUnloading()); // stays loaded and hidden until the next command
            QVERIFY(prompt == nullptr || !prompt->isLoaded());
        } else {
            // After a pass the prompt stays loaded but hidden; Cancel on the settings window below
            // takes it away as well.
            QVERIFY(prompt && prompt->isLoaded() && !prompt->isVisible()); // until the window closes
            QVERIFY(s->chkPassword->isChecked());
            // Both boxes show the placeholder, not the stored code, and the confirm box is
            // enabled.
            QCOMPARE(s->txtPassword[0]->text(), frmSettings::passwordPlaceholder);
            QCOMPARE(s->txtPassword[1]->text(), frmSettings::passwordPlaceholder);
            QVERIFY(s->txtPassword[1]->isEnabled());
            QPointer<frmPassword> guard(prompt);
            s->cmdCancel->click();
            QVERIFY(guard.isNull() || guard->isUnloading());
        }
    }

    // OK with the password boxes untouched keeps the stored password: a safe line byte for
    // byte, an old digit line in the safe form.
    void okKeepsPassword_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("password");
        // A line in the safe form, made from "Se cret", and an old digit line that the test pairs
        // with the password Sec.
        QTest::newRow("safe form") << fastCode("Se cret") << "Se cret";
        QTest::newRow("digit form") << "083101099"
                                    << "Sec";
    }
    void okKeepsPassword()
    {
        QFETCH(QString, line);
        QFETCH(QString, password);
        yourData d = defaults();
        d.notifyStyle = NotifyStyle::CountBox;
        d.passwordCode = line;
        writeSettings(d);
        const QByteArray before = file("yourdata.dat");
        // The answer is typed in upper case: the gate ignores case.
        dialogs.passwordAnswers = {"type:" + password.toUpper()};
        frmSettings *s = openSaved();
        QVERIFY(s->isVisible());
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(messageBoxText(), QString());
        // A safe-form line is written back byte for byte. An old digit line is rewritten in the
        // safe form, which then checks exact case: "Sec" passes and "sec" fails.
        if (isSafePasswordForm(line)) {
            QCOMPARE(file("yourdata.dat"), before);
        } else {
            const QString stored = savedLines().value(5);
            QVERIFY(isSafePasswordForm(stored));
            QVERIFY(checkPassword(stored, password, PasswordMode::exactCase));
            QVERIFY(!checkPassword(stored, password.toLower(), PasswordMode::exactCase));
        }
    }

    void newPasswordStored()
    {
        // Folder style, so the password box can be ticked.
        yourData d = defaults();
        d.notifyStyle = NotifyStyle::Folder;
        writeSettings(d);
        frmSettings *s = openSaved();
        s->chkPassword->setChecked(true);
        s->txtPassword[0]->setText("Open Sesame");
        s->txtPassword[1]->setText("Open Sesame");
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        const QString stored = savedLines().value(5);
        // A new password, once stored, passes both the case-blind check and the exact-case check.
        QVERIFY(checkPassword(stored, "open sesame", PasswordMode::ignoreCase));
        QVERIFY(checkPassword(stored, "Open Sesame", PasswordMode::exactCase));
    }

    void passwordRemoved_data()
    {
        QTest::addColumn<bool>("popUp");
        QTest::newRow("pop-up style chosen") << true;
        QTest::newRow("check box unticked") << false;
    }
    void passwordRemoved()
    {
        QFETCH(bool, popUp);
        yourData d = defaults();
        d.notifyStyle = NotifyStyle::Min;
        d.passwordCode = fastCode("Secret");
        writeSettings(d);
        dialogs.passwordAnswers = {"type:secret"};
        frmSettings *s = openSaved();
        if (popUp)
            s->optPopUp->setChecked(true);
        else
            s->chkPassword->setChecked(false);
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(savedLines().value(5), QStringLiteral("noPasswordForUser"));
        QCOMPARE(savedLines().value(4), popUp ? QStringLiteral("popUp") : QStringLiteral("min"));
    }

    // OK's refusals, in order, with the page each leaves; nothing is written.
    void okRefusals_data()
    {
        QTest::addColumn<QString>("name");
        // 0 leaves every octet box as the first set-up filled it; otherwise the numbered box gets
        // octetText.
        QTest::addColumn<int>("emptyOctet");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // OK checks the name first, then the address, then the passwords, and stops at the first
        // refusal.
        QTest::addColumn<QString>("message");
        // The page shown after the refusal: 0 for name and address, 3 for the passwords.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("octetText"); // what the octet box holds instead of nothing
        QTest::newRow("no name") << "" << 0 << "a"
                                 << "a"
                                 << "You did not enter your name!" << 0 << "";
        QTest::newRow("octet 3 empty") << "Ann" << 3 << "a"
                                       << "a"
                                       << "Incorrect IP Address!" << 0 << "";
        // A part that is no number from 0 to 255 is never saved either.
        QTest::newRow("octet 2 not a number") << "Ann" << 2 << "a"
                                              << "a"
                                              << "Incorrect IP Address!" << 0 << "1a";
        QTest::newRow("octet 4 with a blank") << "Ann" << 4 << "a"
                                              << "a"
                                              << "Incorrect IP Address!" << 0 << " 7";
        // An empty name, an empty octet and passwords that differ together give only the name
        // message.
        QTest::newRow("name checked first") << "" << 2 << "a"
                                            << "b"
                                            << "You did not enter your name!" << 0 << "";
        QTest::newRow("passwords differ") << "Ann" << 0 << "abc"
                                          << "abC"
                                          << "Passwords do not match! Please enter them again." << 3 << "";
        QTest::newRow("password empty") << "Ann" << 0 << ""
                                        << ""
                                        << "You did not enter a password!" << 3 << "";
    }
    void okRefusals()
    {
        QFETCH(QString, name);
        QFETCH(int, emptyOctet);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(int, page);
        QFETCH(QString, octetText);
        frmSettings *s = openFirstSetup();
        s->txtYourName->setText(name);
        if (emptyOctet)
            s->yourIP[emptyOctet]->setText(octetText);
        // Box style, so the password box can be ticked and its two boxes are checked on OK.
        s->optBox->setChecked(true);
        s->chkPassword->setChecked(true);
        s->txtPassword[0]->setText(first);
        s->txtPassword[1]->setText(second);
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(messageBoxText(), message);
        QCOMPARE(s->tabs->currentIndex(), page);
        QVERIFY(s->isVisible());
        // A refusal keeps what was typed.
        QCOMPARE(s->txtYourName->text(), name);
        // Neither file is written after any refusal.
        QVERIFY(!QFile::exists(path("yourdata.dat")));
        QVERIFY(!QFile::exists(path("employee.dat")));
    }

    // The own name travels as the sender's name of every message: one that holds the separator
    // "`~`" (or ends with "`~") is refused by OK, by a change of page and by "Search Network For
    // Users", naming the box, with "Address" in front; nothing is written. Mended, it is saved
    // (typed through the keys, as a person types it).
    void ownNameWithSeparator_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how"); // "ok", "page", "ok on another page", "search"
        QTest::addColumn<QString>("notice");
        // The notice names the "Your Name" box; a name ending with "`~" gets its own wording, as
        // in the next row.
        const QString holds = QStringLiteral(
            "The \"Your Name\" box holds \"`~`\", which cannot be sent. Remove it and try again.");
        QTest::newRow("OK") << "Ann `~` Lee"
                            << "ok" << holds;
        QTest::newRow("OK, name ending with backtick tilde")
            << "Ann`~"
            << "ok"
            << "The \"Your Name\" box ends with \"`~\", which cannot be sent. Remove it and try again.";
        QTest::newRow("turning to another page") << "`~`"
                                                 << "page" << holds;
        QTest::newRow("OK on another page") << "Ann`~`"
                                            << "ok on another page" << holds;
        QTest::newRow("Search Network For Users") << "Ann`~`"
                                                  << "search" << holds;
    }
    void ownNameWithSeparator()
    {
        QFETCH(QString, name);
        QFETCH(QString, how);
        QFETCH(QString, notice);
        frmSettings *s = openFirstSetup();
        if (how == "ok on another page") {
            typeInto(s->txtYourName, QStringLiteral("Ann"));
            s->tabs->setCurrentIndex(frmSettings::PageGeneral);
            QCOMPARE(s->tabs->currentIndex(), int(frmSettings::PageGeneral));
            // From the General page no key reaches the name box, so the text is set directly.
            s->txtYourName->setText(name); // no key reaches the box from there
        } else {
            typeInto(s->txtYourName, name);
        }
        QCOMPARE(s->txtYourName->text(), name);
        if (how == "page")
            s->tabs->setCurrentIndex(frmSettings::PageSounds);
        else if (how == "search")
            s->cmdSearchNetwork->click();
        else
            s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QVERIFY(!QFile::exists(path("yourdata.dat")));
        QVERIFY(!QFile::exists(path("employee.dat")));
        // The refusal also stops "Search Network For Users" before any search window opens.
        QVERIFY(!Form::existingSingle<frmSearchNetwork>());
        // Whichever way it was reached, the refusal goes back to the address page and leaves the
        // name as typed.
        QCOMPARE(s->tabs->currentIndex(), int(frmSettings::PageAddress));
        QVERIFY(s->isVisible() && !s->isUnloading());
        QCOMPARE(messageBoxText(), notice);
        QCOMPARE(s->txtYourName->text(), name);

        s->txtYourName->clear();
        // A backtick and a tilde apart from each other are not the separator, so this name is
        // accepted and saved.
        typeInto(s->txtYourName, QStringLiteral("Ann ~ Lee`"));
        QPointer<frmSettings> guard(s);
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QVERIFY(guard.isNull() || guard->isUnloading());
        QCOMPARE(savedLines().value(0), QStringLiteral("Ann ~ Lee`"));
    }

    // A file that cannot be written is reported; the window stays open with what was typed.
    void unwritableSettingsFile()
    {
        frmSettings *s = openFirstSetup();
        // A folder named yourdata.dat makes the settings file impossible to write.
        QVERIFY(QDir(dir()).mkdir("yourdata.dat")); // no file can be written there
        typeInto(s->txtYourName, QStringLiteral("Ann"));
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QVERIFY(messageBoxText().contains("yourdata.dat"));
        QVERIFY(s->isVisible() && !s->isUnloading());
        QCOMPARE(s->txtYourName->text(), QStringLiteral("Ann"));
        // When the settings file fails, the address book is not written either.
        QVERIFY(!QFile::exists(path("employee.dat")));
    }

    void searchNetworkSavesWithoutTests()
    {
        frmSettings *s = openFirstSetup();
        s->optMin->setChecked(true);
        // Ticked with both boxes empty: the empty password.
        s->chkPassword->setChecked(true); // both boxes empty: the empty password
        s->yourIP[2]->clear();
        // A change of page is refused while the name is empty, and the window stays on the address
        // page.
        s->tabs->setCurrentIndex(frmSettings::PageGeneral); // refused: name empty
        QCOMPARE(s->tabs->currentIndex(), 0);
        // The search button saves without any of the OK checks: the empty name, the address with
        // the empty second octet and the empty password all go into the file.
        s->cmdSearchNetwork->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QVERIFY(s->isVisible() && !s->isUnloading());
        const QStringList lines = savedLines();
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines[0], QString());
        // The boxes are joined with dots as they stand, so the cleared second octet gives
        // "10..0.5".
        QCOMPARE(lines[1], QStringLiteral("10..0.5"));
        // The empty password is stored as a real code: it accepts the empty text and refuses "x".
        QVERIFY(checkPassword(lines[5], QString(), PasswordMode::exactCase));
        QVERIFY(!checkPassword(lines[5], "x", PasswordMode::exactCase));
        // Unlike OK, this save does not put the own entry into the address book.
        QCOMPARE(file("employee.dat"), QByteArray()); // the own entry is not added
        QVERIFY(!s->txtName->isEnabled() && !s->cmdDelete->isEnabled());
    }

    // Esc presses Cancel (when it is enabled), Enter the focused button; the first set-up
    // opens with the caret in the name.
    void dialogKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Esc in the name") << "esc" << true << false;
        // While a new entry is being typed, Esc leaves the window open.
        QTest::newRow("Esc while a new entry is typed") << "new esc" << false << false;
        // Enter in the name box presses no button, so the window stays open and nothing is saved.
        QTest::newRow("Enter in the name") << "enter" << false << false;
        QTest::newRow("Enter on OK") << "ok enter" << true << true;
        QTest::newRow("Enter on Cancel") << "cancel enter" << true << false;
    }
    void dialogKeys()
    {
        QFETCH(QString, keys);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        QPointer<frmSettings> s = openFirstSetup();
        activate(s);
        // The first set-up opens with the focus in the name box.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->txtYourName));
        typeInto(s->txtYourName, QStringLiteral("Ann"));
        QWidget *at = s->txtYourName;
        // The steps are: "new" presses New; "ok" or "cancel" moves the focus to that button and
        // makes it the target of the next key; "esc" and "enter" press that key on the target.
        for (const QString &step : keys.split(u' ')) {
            if (step == QLatin1String("new"))
                s->cmdNew->click();
            else if (step == QLatin1String("ok") || step == QLatin1String("cancel"))
                (at = step == QLatin1String("ok") ? s->cmdOk : s->cmdCancel)->setFocus(Qt::TabFocusReason);
            else
                QTest::keyClick(at, step == QLatin1String("esc") ? Qt::Key_Escape : Qt::Key_Return);
            QVERIFY(testSupport::waitForAnswer(s));
        }
        // Closed means deleted or unloading.
        QCOMPARE(!s || s->isUnloading(), closed);
        QCOMPARE(QFile::exists(path("yourdata.dat")), saved);
    }

    void searchNetworkOpensOneSearchWindow()
    {
        frmSettings *s = openFirstSetup();
        typeInto(s->txtYourName, QStringLiteral("Ann"));
        s->cmdSearchNetwork->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QPointer<frmSearchNetwork> search = Form::existingSingle<frmSearchNetwork>();
        QVERIFY(search && search->isVisible());
        QCOMPARE(Form::activeForm(), search.data());
        QCOMPARE(search->searchPrefix, QStringLiteral("10.0.0."));
        // The network holds no peers, so the search finishes with nothing found.
        QVERIFY(QTest::qWaitFor([&] { return search && !search->isSearching(); }, 20000));
        QCOMPARE(search->Label2->text(), QStringLiteral("finished searching"));
        // A second search while the window is open only brings it to the front.
        s->show();
        s->cmdSearchNetwork->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // The second click brings the open window to the front and starts no new search.
        QCOMPARE(Form::existingSingle<frmSearchNetwork>(), search.data());
        QCOMPARE(Form::activeForm(), search.data());
        QVERIFY(!search->isSearching());
        QCOMPARE(search->Label2->text(), QStringLiteral("finished searching"));
        // Once it is closed, the next one is a new window with a new search.
        search->cmdCancel->click();
        // Runs the deletion posted for the cancelled window, so the guarded pointer is null before
        // the next click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!search);
        s->cmdSearchNetwork->click();
        QVERIFY(testSupport::waitForAnswer(s));
        search = Form::existingSingle<frmSearchNetwork>();
        // The next click makes a new window that is searching again.
        QVERIFY(search && search->isVisible() && search->isSearching());
    }

    // --- page rules -----------------------------------------------------------------------

    void soundEnabling()
    {
        frmSettings *s = openFirstSetup();
        // The sound path box starts disabled, while the test button starts enabled as it is
        // designed.
        QVERIFY(!s->txtSoundFile->isEnabled());
        s->chkPlaySound->setChecked(true);
        QVERIFY(s->txtSoundFile->isEnabled() && s->cmdBrowse->isEnabled());
        QVERIFY(s->cmdTestSound->isEnabled()); // unchanged from its design state
        s->txtSoundFile->setText("/a.wav");
        QVERIFY(s->cmdTestSound->isEnabled());
        s->txtSoundFile->clear();
        // Emptying the path disables the test button; typing a path enables it again.
        QVERIFY(!s->cmdTestSound->isEnabled());
        s->chkPlaySound->setChecked(false);
        s->chkPlaySound->setChecked(true);
        // Re-ticking the box with an empty path does not enable the test button.
        QVERIFY(!s->cmdTestSound->isEnabled()); // an empty path leaves it as it was
        s->txtSoundFile->setText("/b.wav");
        s->chkPlaySound->setChecked(false);
        // Unticking disables all three controls but keeps the path.
        QVERIFY(!s->txtSoundFile->isEnabled() && !s->cmdBrowse->isEnabled() && !s->cmdTestSound->isEnabled());
        QCOMPARE(s->txtSoundFile->text(), QStringLiteral("/b.wav"));
        // The urgent sound follows the same rules.
        s->chkPlayUrgent->setChecked(true);
        s->txtUrgentSound->setText("/u.wav");
        QVERIFY(s->cmdTestUrgentSound->isEnabled());
        s->chkPlayUrgent->setChecked(false);
        QVERIFY(!s->txtUrgentSound->isEnabled() && !s->cmdBrowseUrgent->isEnabled() &&
                !s->cmdTestUrgentSound->isEnabled());
    }

    void otherEnabling_data()
    {
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<bool>("remove");
        QTest::newRow("both ticked") << true << true;
        QTest::newRow("auto-add off") << false << true;
        QTest::newRow("removal off") << true << false;
    }
    void otherEnabling()
    {
        QFETCH(bool, autoAdd);
        QFETCH(bool, remove);
        frmSettings *s = openFirstSetup();
        s->optLockNames->setChecked(true);
        s->chkAutoAdd->setChecked(autoAdd);
        s->chkRemoveMes->setChecked(remove);
        // Auto-add drives the two name choices, and removal drives the days box and its arrows; a
        // disabled choice keeps its state.
        QCOMPARE(s->optUpdateNames->isEnabled(), autoAdd);
        QCOMPARE(s->optLockNames->isEnabled(), autoAdd);
        QVERIFY(s->optLockNames->isChecked()); // the choice stays
        QCOMPARE(s->txtDays->isEnabled(), remove);
        QCOMPARE(s->upDown->isEnabled(), remove);
    }

    void passwordBoxes()
    {
        frmSettings *s = openFirstSetup();
        // The style the first set-up starts with leaves the password box disabled; min style
        // enables it unticked.
        QVERIFY(!s->chkPassword->isEnabled());
        s->optMin->setChecked(true);
        QVERIFY(s->chkPassword->isEnabled() && !s->chkPassword->isChecked());
        QVERIFY(!s->txtPassword[0]->isEnabled());
        s->chkPassword->setChecked(true);
        QVERIFY(s->txtPassword[0]->isEnabled() && s->lblPassword[0]->isEnabled());
        // The confirm box and its label are enabled only while the first box holds text.
        QVERIFY(!s->txtPassword[1]->isEnabled() && !s->lblPassword[1]->isEnabled());
        typeInto(s->txtPassword[0], "x");
        QVERIFY(s->txtPassword[1]->isEnabled() && s->lblPassword[1]->isEnabled());
        s->txtPassword[1]->setText("kept");
        QTest::keyClick(s->txtPassword[0], Qt::Key_Backspace);
        // Emptying the first box disables the confirm box again but keeps its text.
        QVERIFY(!s->txtPassword[1]->isEnabled() && !s->lblPassword[1]->isEnabled());
        QCOMPARE(s->txtPassword[1]->text(), QStringLiteral("kept"));
        // Greyed and opened colours.
        QCOMPARE(s->txtPassword[1]->palette().color(QPalette::Base), legacy::systemColor(legacy::ScrollBars));
        QCOMPARE(s->txtPassword[0]->palette().color(QPalette::Base),
                 legacy::systemColor(legacy::WindowBackground));
        QCOMPARE(s->lblPassword[1]->palette().color(QPalette::WindowText),
                 legacy::systemColor(legacy::GrayText));
        s->txtPassword[0]->setText("abc");
        s->optPopUp->setChecked(true);
        // Pop-up style unticks and disables the password box and empties and disables both
        // password boxes.
        QVERIFY(!s->chkPassword->isEnabled() && !s->chkPassword->isChecked());
        for (int i = 0; i < 2; ++i) {
            QVERIFY(s->txtPassword[i]->text().isEmpty());
            QVERIFY(!s->txtPassword[i]->isEnabled() && !s->lblPassword[i]->isEnabled());
        }
        s->optFolder->setChecked(true);
        // Back in folder style the box is enabled again but stays unticked.
        QVERIFY(s->chkPassword->isEnabled() && !s->chkPassword->isChecked());
        QVERIFY(!s->txtPassword[0]->isEnabled());
    }

    void passwordConfirmLeft_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("leaveConfirm");
        QTest::addColumn<QString>("message");
        // Leaving the confirm box compares it with the first box with case taken into account;
        // leaving the first box compares nothing.
        QTest::newRow("differ in case")
            << "Abc" << true << "Passwords do not match! Please enter them again.";
        QTest::newRow("equal") << "abc" << true << "";
        QTest::newRow("leaving the first box") << "xyz" << false << "";
    }
    void passwordConfirmLeft()
    {
        QFETCH(QString, second);
        QFETCH(bool, leaveConfirm);
        QFETCH(QString, message);
        frmSettings *s = openFirstSetup();
        s->txtYourName->setText("Ann");
        s->optBox->setChecked(true);
        s->chkPassword->setChecked(true);
        s->txtPassword[0]->setText("abc");
        s->txtPassword[1]->setText(second);
        s->tabs->setCurrentIndex(frmSettings::PageDisplay);
        activate(s);
        QWidget *from = leaveConfirm ? s->txtPassword[1] : s->txtPassword[0];
        from->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), from);
        s->chkPassword->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->chkPassword));
        QCOMPARE(messageBoxText(), message);
        // A mismatch does not clear the confirm box.
        QCOMPARE(s->txtPassword[1]->text(), second);
    }

    void closingIsNoLossOfFocus()
    {
        frmSettings *s = openFirstSetup();
        s->txtYourName->setText("Ann");
        s->optBox->setChecked(true);
        s->chkPassword->setChecked(true);
        s->txtPassword[0]->setText("abc");
        s->txtPassword[1]->setText("abd");
        s->tabs->setCurrentIndex(frmSettings::PageDisplay);
        activate(s);
        s->txtPassword[1]->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->txtPassword[1]));
        // Closing the window while the mismatched confirm box has the focus gives no message and
        // writes nothing.
        s->close();
        QCOMPARE(messageBoxText(), QString());
        QVERIFY(QDir(dir()).entryList(QDir::Files).isEmpty());
    }

    void trashDaysKeys()
    {
        frmSettings *s = openFirstSetup();
        s->txtDays->clear();
        // Only digits get in: "1a2" becomes "12".
        typeInto(s->txtDays, "1a2");
        QCOMPARE(s->txtDays->text(), QStringLiteral("12"));
        typeInto(s->txtDays, "34");
        QCOMPARE(s->txtDays->text(), QStringLiteral("1234")); // a fourth digit is taken
        typeInto(s->txtDays, "5");
        // At four digits neither a fifth digit nor Backspace changes the box.
        QTest::keyClick(s->txtDays, Qt::Key_Backspace); // refused too
        QCOMPARE(s->txtDays->text(), QStringLiteral("1234"));
        // Text set directly also loses everything but its digits: "7x8" becomes "78".
        s->txtDays->setText("7x8"); // pasted: only digits stay
        QCOMPARE(s->txtDays->text(), QStringLiteral("78"));
    }

    void trashDaysLeft_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        // On leaving the box, 0 and empty become 1, anything above 999 becomes 999, and other
        // values stay as typed, leading zeros included.
        QTest::newRow("0") << "0"
                           << "1";
        QTest::newRow("empty") << ""
                               << "1";
        QTest::newRow("1234") << "1234"
                              << "999";
        QTest::newRow("999") << "999"
                             << "999";
        QTest::newRow("007") << "007"
                             << "007";
    }
    void trashDaysLeft()
    {
        QFETCH(QString, typed);
        QFETCH(QString, after);
        frmSettings *s = openFirstSetup();
        s->txtYourName->setText("Ann");
        s->tabs->setCurrentIndex(frmSettings::PageGeneral);
        activate(s);
        s->txtDays->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->txtDays));
        s->txtDays->setText(typed);
        s->chkSaveSent->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->chkSaveSent));
        QCOMPARE(s->txtDays->text(), after);
    }

    void trashDaysArrows_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("after");
        QTest::newRow("up") << "3" << true << true << "4";
        QTest::newRow("down") << "3" << false << true << "2";
        // The arrows stay within 1 to 999 and treat an empty box as 1 in both directions.
        QTest::newRow("up at 999") << "999" << true << true << "999";
        QTest::newRow("down at 1") << "1" << false << true << "1";
        QTest::newRow("up, removal off") << "3" << true << false << "3";
        QTest::newRow("down, removal off") << "3" << false << false << "3";
        QTest::newRow("up from empty") << "" << true << true << "1";
        QTest::newRow("down from empty") << "" << false << true << "1";
    }
    void trashDaysArrows()
    {
        QFETCH(QString, start);
        QFETCH(bool, up);
        QFETCH(bool, enabled);
        QFETCH(QString, after);
        frmSettings *s = openFirstSetup();
        s->txtDays->setText(start);
        s->chkRemoveMes->setChecked(enabled);
        if (enabled) {
            (up ? s->upDownUp : s->upDownDown)->click();
        } else {
            // The arrow buttons are disabled, so the slots are called directly to show they change
            // nothing while removal is off.
            s->upDown_UpClick(); // the spinner is disabled with the box: its clicks do nothing
            s->upDown_DownClick();
        }
        QCOMPARE(s->txtDays->text(), after);
    }

    void ownAddressBoxes_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("focusBox");
        QTest::newRow("three digits move on") << 1 << "192"
                                              << "192" << 2;
        // A value above 255 is replaced by 255 as it is typed.
        QTest::newRow("300 becomes 255") << 1 << "300"
                                         << "255" << 2;
        QTest::newRow("one digit stays") << 2 << "7"
                                         << "7" << 2;
        QTest::newRow("box 4 keeps the focus") << 4 << "254"
                                               << "254" << 4;
        QTest::newRow("box 4 clamps") << 4 << "999"
                                      << "255" << 4;
        QTest::newRow("letters count as 0") << 3 << "ab"
                                            << "ab" << 3;
        // A minus sign makes the box 0, while letters stay as typed.
        QTest::newRow("minus becomes 0") << 3 << "-5"
                                         << "0" << 3;
    }
    void ownAddressBoxes()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, focusBox);
        frmSettings *s = openFirstSetup();
        activate(s);
        s->yourIP[box]->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->yourIP[box]));
        // Entering a box selects its text, so typing replaces it.
        QCOMPARE(s->yourIP[box]->selectedText(), s->yourIP[box]->text().left(3)); // typing replaces
        s->yourIP[box]->clear();
        typeInto(s->yourIP[box], typed);
        QCOMPARE(s->yourIP[box]->text(), text);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->yourIP[focusBox]));
    }

    void ownAddressPasted()
    {
        frmSettings *s = openFirstSetup();
        s->yourIP[2]->setText("1000");
        // Text set directly follows the same rule: 1000 becomes 255.
        QCOMPARE(s->yourIP[2]->text(), QStringLiteral("255"));
    }

    // Loading puts the address in as it stands: the boxes' rule waits until the activation.
    void loadingLeavesAddressAlone()
    {
        yourData d = defaults();
        d.ownAddress = "300.1.22.333";
        writeSettings(d);
        frmSettings *s = openSaved();
        // Loading puts in 300 and 333 unchanged.
        QCOMPARE(s->yourIP[1]->text(), QStringLiteral("300"));
        QCOMPARE(s->yourIP[4]->text(), QStringLiteral("333"));
        // After loading, the rule is active: 256 becomes 255.
        QVERIFY(!s->loadingSettings);
        s->yourIP[1]->setText("256");
        QCOMPARE(s->yourIP[1]->text(), QStringLiteral("255"));
    }

    void nameFilter()
    {
        frmSettings *s = openFirstSetup();
        typeInto(s->txtYourName, "Ann, Smith");
        // A typed comma is dropped and the space kept: "Ann, Smith" becomes "Ann Smith".
        QCOMPARE(s->txtYourName->text(), QStringLiteral("Ann Smith"));
        s->txtYourName->clear();
        // insert, as a paste does, filters the comma too.
        s->txtYourName->insert("Bob,Jones"); // as a paste does
        QCOMPARE(s->txtYourName->text(), QStringLiteral("BobJones"));
        // Once the name fills the box only Backspace acts.
        QString name;
        // Adds W's until the text is at least as wide as the box, so the box counts as full.
        while (s->txtYourName->fontMetrics().horizontalAdvance(name) < s->txtYourName->width())
            name += "W";
        s->txtYourName->setText(name);
        typeInto(s->txtYourName, "x");
        // A full box refuses a further key, while Backspace still removes the last character.
        QCOMPARE(s->txtYourName->text(), name);
        QTest::keyClick(s->txtYourName, Qt::Key_Backspace);
        QCOMPARE(s->txtYourName->text(), name.chopped(1));
    }

    void pageChangeChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("emptyOctet");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("landed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("octetText");
        // A change of page checks the name and the address as OK does; landed is the page the tabs
        // end on.
        QTest::newRow("no name") << "" << 0 << 1 << 0 << "You did not enter your name!"
                                 << "";
        QTest::newRow("octet 3 empty") << "Ann" << 3 << 6 << 0 << "Incorrect IP Address!"
                                       << "";
        QTest::newRow("octet 1 not a number") << "Ann" << 1 << 2 << 0 << "Incorrect IP Address!"
                                              << "x";
        // A name of blanks passes; only an empty name is refused.
        QTest::newRow("blank name passes") << "  " << 0 << 2 << 2 << ""
                                           << "";
        QTest::newRow("all there") << "Ann" << 0 << 4 << 4 << ""
                                   << "";
        // "007" counts as a number from 0 to 255 and passes.
        QTest::newRow("leading zeros pass") << "Ann" << 2 << 4 << 4 << ""
                                            << "007";
    }
    void pageChangeChecks()
    {
        QFETCH(QString, name);
        QFETCH(int, emptyOctet);
        QFETCH(int, page);
        QFETCH(int, landed);
        QFETCH(QString, message);
        QFETCH(QString, octetText);
        frmSettings *s = openFirstSetup();
        s->txtYourName->setText(name);
        if (emptyOctet)
            s->yourIP[emptyOctet]->setText(octetText);
        s->tabs->setCurrentIndex(page);
        QCOMPARE(s->tabs->currentIndex(), landed);
        QCOMPARE(messageBoxText(), message);
    }

    void usersPageAddsOwnEntryOnce()
    {
        frmSettings *s = openFirstSetup();
        s->txtYourName->setText("Ann");
        s->txtGroup[1]->setText("Sales");
        s->tabs->setCurrentIndex(frmSettings::PageUsers);
        // Turning to the Users page puts the own entry into the list, with its address at the same
        // index in employeeAddresses.
        QCOMPARE(s->lstEmployees->count(), 1);
        QCOMPARE(s->lstEmployees->item(0)->text(), QStringLiteral("Ann"));
        QCOMPARE(s->employeeAddresses.value(0), QStringLiteral("10.0.0.5"));
        // The group check box shows the group name typed but not yet saved.
        QCOMPARE(s->chkGroup[1]->text(), QStringLiteral("Sales")); // unsaved name shows at once
        s->tabs->setCurrentIndex(frmSettings::PageGeneral);
        s->tabs->setCurrentIndex(frmSettings::PageUsers);
        // Turning to the page again adds no second own entry.
        QCOMPARE(s->lstEmployees->count(), 1);
        // OK on another page adds nothing more and saves it.
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(file("employee.dat"), QByteArray("Ann,10.0.0.5,X\r\n"));
    }

    void okOnOtherPageAddsOwnEntryOnce()
    {
        frmSettings *s = openFirstSetup();
        s->txtYourName->setText("Ann");
        s->tabs->setCurrentIndex(frmSettings::PageDisplay);
        s->optMin->setChecked(true);
        s->chkPassword->setChecked(true);
        s->txtPassword[0]->setText("a");
        s->txtPassword[1]->setText("b");
        // The refused OK still put the own entry into the list.
        s->cmdOk->click(); // refused, but the own entry is in the book now
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(s->lstEmployees->count(), 1);
        s->txtPassword[1]->setText("a");
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        // The second OK writes the own entry only once.
        QCOMPARE(file("employee.dat"), QByteArray("Ann,10.0.0.5,X\r\n"));
    }

    // --- sounds and colours -----------------------------------------------------------------

    void browseSound()
    {
        frmSettings *s = openFirstSetup();
        s->chkPlaySound->setChecked(true);
        s->chkPlayUrgent->setChecked(true);
        const QString chosen = path("Sounds/mine.wav");
        QVERIFY(testSupport::writeAll(chosen, "RIFF"));
        // The first browse gets the chosen file, and the second gets an empty answer, which counts
        // as cancelled.
        dialogs.fileAnswers = {chosen, QString()};
        s->cmdBrowse->click();
        QCOMPARE(dialogs.shown.last().purpose, QStringLiteral("wavefile"));
        QCOMPARE(dialogs.shown.last().title, QStringLiteral("Select a Wav file"));
        QCOMPARE(dialogs.shown.last().directory, QDir(path("Sounds")).absolutePath());
        // Compared as QFileInfo, so different spellings of the same path still match.
        QCOMPARE(QFileInfo(s->txtSoundFile->text()), QFileInfo(chosen));
        QVERIFY(s->cmdTestSound->isEnabled());
        // Cancelled right after a choice in the other dialog: the path stays as it was.
        s->txtUrgentSound->setText("/keep/this.wav");
        s->cmdBrowseUrgent->click();
        QCOMPARE(s->txtUrgentSound->text(), QStringLiteral("/keep/this.wav"));
    }

    void testSoundPlays()
    {
        usePlayer(true);
        // With a device, what is played ends up in played.wav.
        frmSettings *s = openFirstSetup();
        QVERIFY(testSupport::writeAll(path("Sounds/tone.wav"), squareWave()));
        s->txtSoundFile->setText(path("Sounds/tone.wav"));
        s->cmdTestSound->click();
        QVERIFY(m_context->wavePlayer().waitUntilDone(10000));
        // More than 44 bytes means sample data followed the wave header.
        QVERIFY(QFileInfo(soundOut()).size() > 44);
        QFile::remove(soundOut());
        s->txtUrgentSound->setText(path("missing.wav"));
        // A missing file leaves played.wav at 44 bytes at most, with no message.
        s->cmdTestUrgentSound->click(); // plays nothing, fails nothing
        QVERIFY(m_context->wavePlayer().waitUntilDone(10000));
        QVERIFY(QFileInfo(soundOut()).size() <= 44);
    }

    void colours()
    {
        frmSettings *s = openFirstSetup();
        // Colour 1 starts as the system window-text colour.
        QCOMPARE(s->colorValue(1), legacy::systemColorNumber(legacy::WindowText));
        // An invalid QColor counts as a cancelled colour dialog.
        dialogs.colorAnswers = {QColor(1, 2, 3), QColor()};
        QTest::mouseClick(s->color[2], Qt::LeftButton);
        QCOMPARE(dialogs.shown.last().purpose, QStringLiteral("color"));
        // QColor(1, 2, 3) is stored as red + 256 × green + 65536 × blue = 1 + 512 + 196608 =
        // 197121.
        QCOMPARE(s->colorValue(2), 1 + 256 * 2 + 65536 * 3);
        QTest::mouseClick(s->color[0], Qt::LeftButton); // cancelled
        QCOMPARE(s->colorValue(0), 14201087);
        s->cmdSetDefaults->click();
        QCOMPARE(s->colorValue(0), 14201087);
        // After Set Defaults, colour 1 is 0 rather than the system number.
        QCOMPARE(s->colorValue(1), 0); // plain black now
        QCOMPARE(s->colorValue(2), 255);
        QCOMPARE(s->colorValue(3), 16777215);
        // 255 is red alone in this packing, and the box is painted that colour.
        QCOMPARE(s->color[2]->palette().color(QPalette::Window), QColor(255, 0, 0));
        typeInto(s->txtYourName, "Ann");
        s->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(s));
        QCOMPARE(savedLines().mid(6, 4), (QStringList{" 14201087 ", " 0 ", " 255 ", " 16777215 "}));
    }

    // --- the pages as they look ------------------------------------------------------------

    void screenshots()
    {
        frmSettings *s = openFirstSetup();
        s->txtYourName->setText("Ann Example");
        s->txtGroup[1]->setText("Sales");
        s->txtGroup[2]->setText("Support");
        s->chkPlaySound->setChecked(true);
        s->txtSoundFile->setText(path("Sounds/NewMailF.wav"));
        s->optMin->setChecked(true);
        s->chkPassword->setChecked(true);
        const QString shots = QDir(DORVANE_BUILD_DIR).filePath("screenshots");
        QDir().mkpath(shots);
        for (int page = 0; page < s->tabs->count(); ++page) {
            s->tabs->setCurrentIndex(page);
            QCOMPARE(s->tabs->currentIndex(), page);
            if (page == frmSettings::PageUsers)
                s->lstEmployees->setCurrentRow(0);
            QCoreApplication::processEvents();
            const QImage image = s->grab().toImage();
            QVERIFY(!image.isNull());
            // The file name is settings-<page index>-<tab text>.png.
            const QString name = QStringLiteral("settings-%1-%2.png").arg(page).arg(s->tabs->tabText(page));
            // Only the copy in the test folder must be saved; the copy in the build's screenshot
            // folder is not checked.
            QVERIFY(image.save(path(name)));
            image.save(QDir(shots).filePath(name));
            // Every control of the page lies inside the window.
            for (QWidget *w : s->tabs->widget(page)->findChildren<QWidget *>()) {
                // Hidden controls, controls of a hidden parent and controls placed more than 100
                // pixels left of the page are skipped.
                if (w->isHidden() || w->parentWidget()->isHidden() || w->geometry().x() < -100)
                    continue;
                // Each control's rectangle is mapped into the window's coordinates before the
                // check.
                const QRect inWindow(w->mapTo(s, QPoint(0, 0)), w->size());
                QVERIFY2(s->rect().contains(inWindow), qPrintable(w->objectName() + " " + name));
            }
        }
    }
};

QTEST_MAIN(tst_frmSettings)
#include "tst_frmSettings.moc"
