// The rules of the settings window's pages: enabling, the password boxes, sounds, colours,
// trash days, the own name and address, and the check made on every change of page.
#include "settings/frmSettings.h"

#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/wavePlayer.h"
#include "settings/addressBook.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace
{
// The folder a file dialog opens in when it is not sent to the Sounds folder: where the
// last choice was made (at first the program's current folder).
QString &dialogFolder()
{
    // Set once, at the first call; after that only browseSound changes it.
    static QString folder = QDir::currentPath();
    return folder;
}

bool ticked(const QCheckBox *box)
{
    return box->isChecked();
}
} // namespace

// --- 1. Enabling rules ----------------------------------------------------------------------

void frmSettings::chkAutoAdd_Click()
{
    // The two name options are usable only while automatic adding is ticked.
    const bool on = ticked(chkAutoAdd);
    optUpdateNames->setEnabled(on);
    optLockNames->setEnabled(on);
}

void frmSettings::chkPlaySound_Click()
{
    const bool on = ticked(chkPlaySound);
    txtSoundFile->setEnabled(on);
    cmdBrowse->setEnabled(on);
    // The test button is enabled only when sounds are on and a file name is present. Ticking the
    // box with an empty name leaves the button as it was.
    if (!on)
        cmdTestSound->setEnabled(false);
    else if (!txtSoundFile->text().isEmpty())
        cmdTestSound->setEnabled(true);
}

void frmSettings::chkPlayUrgent_Click()
{
    const bool on = ticked(chkPlayUrgent);
    txtUrgentSound->setEnabled(on);
    cmdBrowseUrgent->setEnabled(on);
    if (!on)
        cmdTestUrgentSound->setEnabled(false);
    else if (!txtUrgentSound->text().isEmpty())
        cmdTestUrgentSound->setEnabled(true);
}

void frmSettings::chkRemoveMes_Click()
{
    // The box of days and its arrows follow the tick together.
    const bool on = ticked(chkRemoveMes);
    txtDays->setEnabled(on);
    upDown->setEnabled(on);
}

void frmSettings::txtSoundFile_Change()
{
    // Typing keeps the test button in step with whether the box holds any text.
    cmdTestSound->setEnabled(!txtSoundFile->text().isEmpty());
}
void frmSettings::txtUrgentSound_Change()
{
    cmdTestUrgentSound->setEnabled(!txtUrgentSound->text().isEmpty());
}

// --- 2. Password rules ----------------------------------------------------------------------

void frmSettings::chkPassword_Click()
{
    // Ticking opens only the first box and its label. The second opens once the first holds text
    // (see txtPassword_Change).
    if (ticked(chkPassword)) {
        txtPassword[0]->setEnabled(true);
        greyBox(txtPassword[0], false);
        lblPassword[0]->setEnabled(true);
        greyLabel(lblPassword[0], false);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        greyBox(txtPassword[i], true);
        txtPassword[i]->setEnabled(false);
        greyLabel(lblPassword[i], true);
        lblPassword[i]->setEnabled(false);
    }
}

// Only the first box decides whether the second one is usable.
void frmSettings::txtPassword_Change(int index)
{
    if (index != 0)
        return;
    const bool open = !txtPassword[0]->text().isEmpty();
    txtPassword[1]->setEnabled(open);
    greyBox(txtPassword[1], !open);
    lblPassword[1]->setEnabled(open);
    greyLabel(lblPassword[1], !open);
}

void frmSettings::txtPassword_LostFocus(int index)
{
    // The match is checked only when the confirming box loses focus.
    if (index != 1)
        return;
    if (txtPassword[0]->text() != txtPassword[1]->text())
        frmMessageBox::Mes(QStringLiteral("Passwords do not match! Please enter them again."));
}

void frmSettings::optPopUp_Click()
{
    // With this option the password is switched off and both boxes are emptied. The other three
    // options make the tick box usable again but leave it unticked.
    chkPassword->setEnabled(false);
    chkPassword->setChecked(false);
    for (int i = 0; i < 2; ++i) {
        greyBox(txtPassword[i], true);
        txtPassword[i]->setEnabled(false);
        txtPassword[i]->clear();
        greyLabel(lblPassword[i], true);
        lblPassword[i]->setEnabled(false);
    }
}

void frmSettings::optMin_Click()
{
    chkPassword->setEnabled(true);
}
void frmSettings::optBox_Click()
{
    chkPassword->setEnabled(true);
}
void frmSettings::optFolder_Click()
{
    chkPassword->setEnabled(true);
}

// --- 3. and 4. Sounds ------------------------------------------------------------------------

void frmSettings::browseSound(QLineEdit *box)
{
    // An empty box sends the dialog to the Sounds folder under the main directory, if that folder
    // exists; otherwise the dialog opens in the last folder used.
    if (box->text().isEmpty()) {
        const QString sounds = QDir(program().mainDir()).filePath(QStringLiteral("Sounds"));
        if (QFileInfo(sounds).isDir())
            dialogFolder() = sounds;
    }
    QFileDialog dialog(nullptr, QStringLiteral("Select a Wav file"), dialogFolder(),
                       QStringLiteral("WAV files (*.wav);;All files (*.*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (runDialog(&dialog, QStringLiteral("wavefile")) != QDialog::Accepted)
        return; // cancelled: the box keeps its text
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // The chosen file's folder is remembered for the next dialog.
    const QString path = QDir::toNativeSeparators(QFileInfo(chosen.first()).absoluteFilePath());
    dialogFolder() = QFileInfo(path).absolutePath();
    box->setText(path);
}

void frmSettings::cmdBrowse_Click()
{
    browseSound(txtSoundFile);
}
void frmSettings::cmdBrowseUrgent_Click()
{
    browseSound(txtUrgentSound);
}

void frmSettings::PlayWav(const QString &file)
{
    program().wavePlayer().PlayWav(file);
}
void frmSettings::cmdTestSound_Click()
{
    PlayWav(txtSoundFile->text());
}
void frmSettings::cmdTestUrgentSound_Click()
{
    PlayWav(txtUrgentSound->text());
}

// --- 5. Colours -----------------------------------------------------------------------------

void frmSettings::color_Click(int index)
{
    // The swatch stores numbers in the legacy form, so they are converted both ways. An invalid
    // colour from the dialog changes nothing.
    QColorDialog dialog(legacy::colorFromLegacy(m_colors[index]));
    if (runDialog(&dialog, QStringLiteral("color")) != QDialog::Accepted)
        return; // cancelled: the swatch keeps its colour
    const QColor chosen = dialog.currentColor();
    if (chosen.isValid())
        setColorValue(index, legacy::legacyFromColor(chosen));
}

void frmSettings::cmdSetDefaults_Click()
{
    // These go through setColorValue, the same step a colour chosen in the dialog takes.
    setColorValue(0, 14201087);
    setColorValue(1, 0);
    setColorValue(2, 255);
    setColorValue(3, 16777215);
}

// --- 6. Trash days --------------------------------------------------------------------------

void frmSettings::txtDays_KeyPress(int &key)
{
    // Setting key to 0 drops the keystroke. Only digits and key 8 pass, and once the text is
    // longer than three characters every key is dropped.
    if (!(key >= '0' && key <= '9') && key != 8)
        key = 0;
    if (txtDays->text().size() > 3)
        key = 0;
}

void frmSettings::txtDays_LostFocus()
{
    // Leaving the box forces the value into 1 to 999: "0" becomes "1" and "1200" becomes "999".
    const qint32 number = legacy::leadingNumber(txtDays->text());
    if (number < 1)
        txtDays->setText(QStringLiteral("1"));
    else if (number > 999)
        txtDays->setText(QStringLiteral("999"));
}

void frmSettings::upDown_UpClick()
{
    // The arrows do nothing while the box is disabled. A value below 1 jumps to 1 rather than
    // counting from it, and "5" becomes "6".
    if (!txtDays->isEnabled())
        return;
    const qint32 number = legacy::leadingNumber(txtDays->text());
    if (number >= 999)
        return;
    txtDays->setText(QString::number(number < 1 ? 1 : number + 1));
}

void frmSettings::upDown_DownClick()
{
    if (!txtDays->isEnabled())
        return;
    const qint32 number = legacy::leadingNumber(txtDays->text());
    // Exactly 1 stays put; a value below 1 is set to 1.
    if (number == 1)
        return;
    txtDays->setText(QString::number(number < 1 ? 1 : number - 1));
}

// --- 7. Name key filter ---------------------------------------------------------------------

namespace
{
// The comma is refused (names live in comma-separated files); once the text fills the box,
// only Backspace acts.
void nameKeyFilter(const QLineEdit *box, int &key)
{
    if (key == ',') {
        key = 0;
        return;
    }
    // The room is the box's width less 15 twips, measured against the pixel width of the current
    // text in the box's font.
    const int room = box->width() - legacy::twipsToPixels(15);
    if (key != 8 && box->fontMetrics().horizontalAdvance(box->text()) >= room)
        key = 0;
}
} // namespace

void frmSettings::txtYourName_KeyPress(int &key)
{
    nameKeyFilter(txtYourName, key);
}
void frmSettings::txtName_KeyPress(int &key)
{
    nameKeyFilter(txtName, key);
}

// --- 8. Own address boxes -------------------------------------------------------------------

void frmSettings::yourIP_GotFocus(int index)
{
    // Selecting the part lets the next digits replace it.
    yourIP[index]->setSelection(0, 3);
}

void frmSettings::addressBoxDot(const std::array<QLineEdit *, 5> &boxes, int index)
{
    // A box just reached (empty, or its part selected to be typed over) keeps the focus: the
    // dot after three digits that already moved on is not a second move.
    const QLineEdit *box = boxes[index];
    // The last box, index 4, never passes the focus on.
    if (index < 4 && !box->text().isEmpty() && box->selectedText() != box->text())
        boxes[index + 1]->setFocus(Qt::TabFocusReason);
}

bool frmSettings::ownAddressValid() const
{
    // Only boxes 1 to 4 are checked; index 0 takes no part in this check.
    for (int k = 1; k <= 4; ++k)
        if (!isAddressOctet(yourIP[k]->text()))
            return false;
    return true;
}

void frmSettings::yourIP_Change(int index)
{
    // While settings are being loaded, stored values neither move the focus nor get clamped.
    if (loadingSettings)
        return;
    QLineEdit *box = yourIP[index];
    // The third character moves the focus to the next part. A value over 255 is then cut down:
    // "300" becomes "255".
    if (box->text().size() == 3 && index < 4)
        yourIP[index + 1]->setFocus(Qt::TabFocusReason);
    const qint32 number = legacy::leadingNumber(box->text());
    if (number > 255)
        box->setText(QStringLiteral("255"));
    else if (number < 0)
        box->setText(QStringLiteral("0"));
}

// --- 9. Page change check -------------------------------------------------------------------

void frmSettings::tabs_Click(int previousTab)
{
    Q_UNUSED(previousTab);
    // Any page after the address page needs a name and a valid address. The page goes back before
    // the message is shown.
    if (tabs->currentIndex() > PageAddress) {
        if (txtYourName->text().isEmpty()) {
            tabs->setCurrentIndex(PageAddress);
            frmMessageBox::Mes(QStringLiteral("You did not enter your name!"));
            return;
        }
        // An empty part, or one that is no number from 0 to 255, is never taken.
        if (!ownAddressValid()) {
            tabs->setCurrentIndex(PageAddress);
            frmMessageBox::Mes(QStringLiteral("Incorrect IP Address!"));
            return;
        }
    }
    if (tabs->currentIndex() == PageUsers) {
        // Group captions are refreshed from the ten group boxes before the users page is seen. An
        // empty list gets the user's own entry.
        for (int k = 1; k <= 10; ++k)
            chkGroup[k]->setText(checkCaption(txtGroup[k]->text()));
        if (lstEmployees->count() == 0)
            addOwnEntry();
    }
}
