// The settings window's life: loading (first set-up or the saved settings behind the
// password), "OK", "Search Network For Users", "Cancel" and unloading.
#include "settings/frmSettings.h"

#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "platform/wavePlayer.h"
#include "settings/frmPassword.h"
#include "settings/frmSearchNetwork.h"
#include "settings/yourData.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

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

QString frmSettings::ownAddressText() const
{
    return yourIP[1]->text() + QLatin1Char('.') + yourIP[2]->text() + QLatin1Char('.') + yourIP[3]->text() +
           QLatin1Char('.') + yourIP[4]->text();
}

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
    const QString address = winsock->LocalIP();
    if (address.isEmpty()) {
        if (!m_asAtStartup)
            warnNoAddress();
    } else {
        const QStringList parts = address.split(QLatin1Char('.'));
        for (int k = 1; k <= 3; ++k)
            yourIP[k]->setText(k - 1 < parts.size() ? parts[k - 1] : QString());
        yourIP[4]->setText(parts.size() > 3 ? parts.mid(3).join(QLatin1Char('.')) : QString());
    }
    if (!m_asAtStartup && !QFile::exists(yourDataPath(mainDir))) {
        systemMessage(QMessageBox::Information,
                      QStringLiteral("For optimal colors in Dorvane(tm) it is recommended\n"
                                     "that you have your colors set to at least 16-bit High Color.\n"
                                     "Go to Help for an explanation on how to change your color settings."));
    }
    if (program().wavePlayer().hasOutputDevice()) {
        chkPlaySound->setChecked(true);
        chkPlayUrgent->setChecked(true);
        txtSoundFile->setText(QDir(mainDir).filePath(QStringLiteral("Sounds/NewMailF.wav")));
        txtUrgentSound->setText(QDir(mainDir).filePath(QStringLiteral("Sounds/Urgent1.wav")));
    }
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

void frmSettings::setSoundControls(QCheckBox *check, QLineEdit *path, QPushButton *browse, QPushButton *test,
                                   bool ticked)
{
    check->setChecked(ticked);
    path->setEnabled(ticked);
    browse->setEnabled(ticked);
    test->setEnabled(ticked);
}

// The saved settings into the controls (each value runs its control's rule), then the
// password gate; the window shows itself when the gate passes or there is none.
void frmSettings::readPath(const yourData &data)
{
    const QStringList parts = data.ownAddress.split(QLatin1Char('.'));
    for (int k = 1; k <= 4; ++k)
        yourIP[k]->setText(k - 1 < parts.size() ? parts[k - 1] : QString());
    txtYourName->setText(data.ownName);

    if (!data.normalSound.play) {
        txtSoundFile->clear();
        setSoundControls(chkPlaySound, txtSoundFile, cmdBrowse, cmdTestSound, false);
    } else {
        setSoundControls(chkPlaySound, txtSoundFile, cmdBrowse, cmdTestSound, true);
        txtSoundFile->setText(data.normalSound.file);
    }
    if (!data.urgentSound.play) {
        txtUrgentSound->clear();
        setSoundControls(chkPlayUrgent, txtUrgentSound, cmdBrowseUrgent, cmdTestUrgentSound, false);
    } else {
        setSoundControls(chkPlayUrgent, txtUrgentSound, cmdBrowseUrgent, cmdTestUrgentSound, true);
        txtUrgentSound->setText(data.urgentSound.file);
    }

    switch (data.notifyStyle) {
    case NotifyStyle::PopUp:
        optPopUp->setChecked(true);
        break;
    case NotifyStyle::Min:
        optMin->setChecked(true);
        break;
    case NotifyStyle::CountBox:
        optBox->setChecked(true);
        break;
    case NotifyStyle::Folder:
        optFolder->setChecked(true);
        break;
    }

    for (int i = 0; i < 4; ++i)
        setColorValue(i, data.windowColors[i]);

    chkDelete->setChecked(data.deleteMode == DeleteMode::TrashFolder);
    switch (data.autoAddMode) {
    case AutoAddMode::AutoAddUpdate:
        chkAutoAdd->setChecked(true);
        optUpdateNames->setChecked(true);
        break;
    case AutoAddMode::AutoAddLock:
        chkAutoAdd->setChecked(true);
        optLockNames->setChecked(true);
        break;
    case AutoAddMode::NoAdd:
    case AutoAddMode::Unset:
        chkAutoAdd->setChecked(false);
        break;
    }
    chkSaveSent->setChecked(data.saveSentSetting);
    if (data.trashDays > 0) {
        chkRemoveMes->setChecked(true);
        txtDays->setEnabled(true);
        txtDays->setText(QString::number(data.trashDays));
    } else {
        chkRemoveMes->setChecked(false);
    }
    if (data.toolbarStyle == ToolbarStyle::PicturesAndText)
        optToolbar[0]->setChecked(true);
    else if (data.toolbarStyle == ToolbarStyle::PicturesOnly)
        optToolbar[1]->setChecked(true);
    else
        optToolbar[2]->setChecked(true);

    if (!data.passwordCode) {
        show();
        return;
    }
    storedPasswordCode = data.passwordCode;
    chkPassword->setChecked(true);
    txtPassword[0]->setText(passwordPlaceholder);
    txtPassword[1]->setText(passwordPlaceholder);

    const GateResult gate = passwordGate(storedPasswordCode, PasswordMode::ignoreCase);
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
    *ok = true;
    yourData d;
    d.ownName = txtYourName->text();
    d.ownAddress = ownAddressText();
    if (txtSoundFile->isEnabled())
        d.normalSound = {true, txtSoundFile->text()};
    if (txtUrgentSound->isEnabled())
        d.urgentSound = {true, txtUrgentSound->text()};
    if (optMin->isChecked())
        d.notifyStyle = NotifyStyle::Min;
    else if (optBox->isChecked())
        d.notifyStyle = NotifyStyle::CountBox;
    else if (optFolder->isChecked())
        d.notifyStyle = NotifyStyle::Folder;
    else
        d.notifyStyle = NotifyStyle::PopUp;

    if (chkPassword->isEnabled() && chkPassword->isChecked()) {
        if (txtPassword[0]->text() == passwordPlaceholder) {
            // The password stays as it was: a safe line is kept byte for byte, an old digit
            // line is stored again in the safe form.
            if (storedPasswordCode && isDigitPasswordForm(*storedPasswordCode))
                d.passwordCode = makePasswordCode(decodePassword(*storedPasswordCode));
            else
                d.passwordCode = storedPasswordCode;
        } else {
            d.passwordCode = makePasswordCode(txtPassword[0]->text());
        }
        if (d.passwordCode && d.passwordCode->isEmpty())
            *ok = false;
    }

    for (int i = 0; i < 4; ++i)
        d.windowColors[i] = m_colors[i];
    d.deleteMode = chkDelete->isChecked() ? DeleteMode::TrashFolder : DeleteMode::KillMessage;
    if (!chkAutoAdd->isChecked())
        d.autoAddMode = AutoAddMode::NoAdd;
    else
        d.autoAddMode = optUpdateNames->isChecked() ? AutoAddMode::AutoAddUpdate : AutoAddMode::AutoAddLock;
    d.saveSentSetting = chkSaveSent->isChecked();
    // The days box holds 1 to 999 once it has lost the focus; the same bounds hold when it
    // still has it.
    d.trashDays = chkRemoveMes->isChecked() ? qBound(1, legacy::leadingNumber(txtDays->text()), 999) : 0;
    if (optToolbar[0]->isChecked())
        d.toolbarStyle = ToolbarStyle::PicturesAndText;
    else if (optToolbar[1]->isChecked())
        d.toolbarStyle = ToolbarStyle::PicturesOnly;
    else
        d.toolbarStyle = ToolbarStyle::TextOnly;
    d.linesRead = yourData::yourDataLineCount;
    return d;
}

// Writes yourdata.dat from the controls. A failure is reported and nothing is written.
bool frmSettings::saveSettings()
{
    bool ok = false;
    const yourData d = valuesFromControls(&ok);
    if (!ok) {
        frmMessageBox::Mes(QStringLiteral("The password could not be stored! Your settings were not saved."));
        return false;
    }
    if (!saveYourData(program().mainDir(), d)) {
        frmMessageBox::Mes(QStringLiteral("Unable to write yourdata.dat! Your settings were not saved."));
        return false;
    }
    return true;
}

void frmSettings::cmdOk_Click()
{
    if (tabs->currentIndex() == PageAddress) {
        if (txtYourName->text().isEmpty()) {
            frmMessageBox::Mes(QStringLiteral("You did not enter your name!"));
            return;
        }
        if (!ownAddressValid()) {
            frmMessageBox::Mes(QStringLiteral("Incorrect IP Address!"));
            return;
        }
    }
    if (lstEmployees->count() == 0)
        addOwnEntry();
    if (chkPassword->isEnabled() && chkPassword->isChecked()) {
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
    if (!saveSettings())
        return;
    if (!writeAddressBook())
        return;
    unloadPasswordPrompt();
    unload(CloseReason::Code);
}

void frmSettings::cmdSearchNetwork_Click()
{
    if (!saveSettings())
        return;
    if (!writeAddressBook())
        return;
    // One search window at a time: while one is open it only comes to the front.
    Form::single<frmSearchNetwork>()->show();
    emptyUserFields();
}

void frmSettings::cmdCancel_Click()
{
    unloadPasswordPrompt();
    unload(CloseReason::Code);
}

void frmSettings::Form_Unload()
{
    unloadPasswordPrompt();
}
