// The settings window's life: loading (first set-up or the saved settings behind the
// password), "OK", "Search Network For Users", "Cancel" and unloading.
#include "settings/frmSettings.h"

#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/socketControl.h"
#include "platform/wavePlayer.h"
#include "settings/addressBook.h"
#include "settings/frmPassword.h"
#include "settings/frmSearchNetwork.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>

#include <memory>
#include <optional>

namespace
{
// The program's title on the system message boxes.
const QString programTitle = QStringLiteral("Dorvane");

void systemMessage(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, programTitle, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    runDialog(&box, QStringLiteral("message"));
}

void warnNoAddress()
{
    systemMessage(QMessageBox::Warning,
                  QStringLiteral("You must have an IP Address assigned to this computer to use Dorvane.\n"
                                 "Go to Help for instructions on how to do this."));
}

void unloadPasswordPrompt()
{
    if (frmPassword *prompt = Form::existingSingle<frmPassword>())
        prompt->unload(CloseReason::Code);
}

std::function<bool()> &startupOver()
{
    static std::function<bool()> over;
    return over;
}
} // namespace

void frmSettings::setStartupOver(std::function<bool()> over)
{
    startupOver() = std::move(over);
}

void frmSettings::Form_Load()
{
    loadingSettings = true;
    // Start-up's first set-up loads the window before start-up is over, a menu command after;
    // the window made in start-up's place (loadAsAtStartup) takes the set-up path too.
    const std::function<bool()> &over = startupOver();
    if (over && over() && !m_asAtStartup) {
        if (const Result<yourData> data = loadYourData(program().mainDir())) {
            readPath(*data);
            return;
        }
    }
    setupPath();
}

// The first set-up, and the window that start-up's commands show while no settings file
// exists: the own address, the colour advice on the very first set-up, the default sounds
// when a wave device exists. Never shows the window.
void frmSettings::setupPath()
{
    const QString mainDir = program().mainDir();
    winsock->Close();
    const QString localAddress = winsock->LocalIP();
    if (localAddress.isEmpty()) {
        if (!m_asAtStartup)
            warnNoAddress();
    } else {
        address->takeLocalAddress(localAddress);
    }
    if (!m_asAtStartup && !QFile::exists(yourDataPath(mainDir))) {
        systemMessage(QMessageBox::Information,
                      QStringLiteral("For optimal colors in Dorvane(tm) it is recommended\n"
                                     "that you have your colors set to at least 16-bit High Color.\n"
                                     "Go to Help for an explanation on how to change your color settings."));
    }
    if (program().wavePlayer().hasOutputDevice())
        sounds->takeDefaultSounds(mainDir);
}

void frmSettings::warnWithoutOwnAddress()
{
    const SocketControl probe(9001);
    if (probe.LocalIP().isEmpty())
        warnNoAddress();
}

void frmSettings::loadAsAtStartup()
{
    m_asAtStartup = true;
    load();
    m_asAtStartup = false;
}

// The saved settings into the controls (each value runs its control's rule), then the
// password gate; the window shows itself when the gate passes or there is none.
void frmSettings::readPath(const yourData &data)
{
    address->load(data);
    sounds->load(data);
    display->load(data);
    colors->load(data);
    general->load(data);

    if (!data.passwordCode) {
        show();
        return;
    }
    display->showStoredPassword(*data.passwordCode);

    const GateResult gate = passwordGate(display->storedPasswordCode, PasswordMode::ignoreCase);
    if (gate == GateResult::Passed || gate == GateResult::NoGate) {
        show(); // the prompt stays loaded, hidden, until the window closes
        return;
    }
    if (gate == GateResult::Refused)
        frmMessageBox::Mes(QStringLiteral("Incorrect Password!"));
    unloadPasswordPrompt();
    // The window stays loaded and hidden until the next "Settings..." command reloads it.
}

// The fifteen values as the controls hold them. *ok is false when a new password could not
// be made into its stored form.
yourData frmSettings::valuesFromControls(bool *ok)
{
    yourData d;
    address->save(d);
    sounds->save(d);
    *ok = display->save(d);
    colors->save(d);
    general->save(d);
    d.linesRead = yourData::yourDataLineCount;
    return d;
}

void frmSettings::saveThen(bool withSettings, std::function<void()> then)
{
    std::optional<yourData> settings;
    if (withSettings) {
        bool ok = false;
        settings = valuesFromControls(&ok);
        if (!ok) {
            frmMessageBox::Mes(
                QStringLiteral("The password could not be stored! Your settings were not saved."));
            return;
        }
    }
    auto failure = std::make_shared<QString>();
    const std::function<bool()> answered = waitWithoutInput(this);
    programState().fileWork.run(
        [mainDir = program().mainDir(), settings, readable = users->bookReadable(), book = users->records(),
         names = groups->names(), failure] {
            if (settings && !saveYourData(mainDir, *settings)) {
                *failure = QStringLiteral("Unable to write yourdata.dat! Your settings were not saved.");
                return;
            }
            // A book that could not be read is never written over.
            if (!readable)
                *failure = employeeReadFailedNotice();
            else if (const Result<void> written = writeAddressBook(mainDir, book, names); !written)
                *failure = written.error();
        },
        [answered, failure, then = std::move(then)] {
            const bool here = answered();
            if (!failure->isEmpty())
                frmMessageBox::Mes(*failure);
            else if (here)
                then();
        });
}

bool frmSettings::ownNameTravels()
{
    const QString cut = address->ownNameReport();
    if (cut.isEmpty())
        return true;
    tabs->setCurrentIndex(PageAddress);
    frmMessageBox::Mes(cut);
    return false;
}

void frmSettings::cmdOk_Click()
{
    const bool onAddress = tabs->currentIndex() == PageAddress;
    if (onAddress && address->txtYourName->text().isEmpty()) {
        frmMessageBox::Mes(QStringLiteral("You did not enter your name!"));
        return;
    }
    // A name that every message would carry scrambled is never saved, from whichever page.
    if (!ownNameTravels())
        return;
    if (onAddress && !address->ownAddressValid()) {
        frmMessageBox::Mes(QStringLiteral("Incorrect IP Address!"));
        return;
    }
    users->addOwnEntryIfEmpty(address->txtYourName->text(), address->ownAddressText());
    if (display->passwordWanted()) {
        const std::array<QLineEdit *, 2> &txtPassword = display->txtPassword;
        if (txtPassword[0]->text() != txtPassword[1]->text()) {
            frmMessageBox::Mes(QStringLiteral("Passwords do not match! Please enter them again."));
            tabs->setCurrentIndex(PageDisplay);
            return;
        }
        if (txtPassword[0]->text().isEmpty()) {
            frmMessageBox::Mes(QStringLiteral("You did not enter a password!"));
            tabs->setCurrentIndex(PageDisplay);
            return;
        }
    }
    saveThen(true, [this] {
        unloadPasswordPrompt();
        unload(CloseReason::Code);
    });
}

void frmSettings::cmdSearchNetwork_Click()
{
    // Saved without OK's tests, but never with a name that every message would carry scrambled.
    if (!ownNameTravels())
        return;
    saveThen(true, [this] {
        // One search window at a time: while one is open it only comes to the front.
        Form::single<frmSearchNetwork>()->show();
        users->emptyUserFields();
    });
}

void frmSettings::cmdCancel_Click()
{
    unloadPasswordPrompt();
    unload(CloseReason::Code);
}

void frmSettings::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    // Not while what it saves is being written (the window takes no input then).
    if (!isEnabled() && reason == CloseReason::User)
        cancel = true;
}

void frmSettings::Form_Unload()
{
    unloadPasswordPrompt();
}
