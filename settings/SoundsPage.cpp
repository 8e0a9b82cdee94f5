// The "Sounds" page of the settings window: the sound of a regular and of an urgent message,
// each chosen in a file dialog and tried out.
#include "settings/SettingsPages.h"

#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"
#include "platform/wavePlayer.h"
#include "settings/yourData.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// The folder a file dialog opens in when it is not sent to the Sounds folder: where the
// last choice was made (at first the program's current folder).
QString &dialogFolder()
{
    // A function-local static is set on the first call, so "current folder" means the folder at
    // the first browse. Both sound rows share it.
    static QString folder = QDir::currentPath();
    return folder;
}
} // namespace

SoundsPage::SoundsPage(bool &loadingSettings) : SettingsPage(loadingSettings)
{
    auto *layout = new QVBoxLayout(this);
    // The lambda assigns the member pointers passed by reference. After its two calls, the eight
    // members point at the new controls, which connectRules (called below) needs.
    auto soundFrame = [&](QCheckBox *&check, const QString &caption, QPushButton *&test, QPushButton *&browse,
                          QLineEdit *&path) {
        auto *frame = new QGroupBox;
        auto *grid = new QGridLayout(frame);
        check = new QCheckBox(caption);
        test = new QPushButton(QStringLiteral("Test Sound"));
        browse = new QPushButton(QStringLiteral("Browse"));
        path = new QLineEdit;
        test->setAutoDefault(false);
        browse->setAutoDefault(false);
        // The check box spans all three columns above its file box and buttons.
        grid->addWidget(check, 0, 0, 1, 3);
        grid->addWidget(path, 1, 0);
        grid->addWidget(test, 1, 1);
        grid->addWidget(browse, 1, 2);
        grid->setColumnStretch(0, 1);
        // The file box stays disabled until the row is ticked, either by the user or by load.
        path->setEnabled(false);
        layout->addWidget(frame);
    };
    soundFrame(chkPlaySound, QStringLiteral("play sound when you receive a \"Regular\" message"),
               cmdTestSound, cmdBrowse, txtSoundFile);
    soundFrame(chkPlayUrgent, QStringLiteral("play sound when you receive an \"Urgent\" message"),
               cmdTestUrgentSound, cmdBrowseUrgent, txtUrgentSound);
    layout->addStretch();
    connectRules();
}

void SoundsPage::connectRules()
{
    connect(chkPlaySound, &QCheckBox::toggled, this, &SoundsPage::chkPlaySound_Click);
    connect(chkPlayUrgent, &QCheckBox::toggled, this, &SoundsPage::chkPlayUrgent_Click);
    connect(txtSoundFile, &QLineEdit::textChanged, this, &SoundsPage::txtSoundFile_Change);
    connect(txtUrgentSound, &QLineEdit::textChanged, this, &SoundsPage::txtUrgentSound_Change);
    connect(cmdBrowse, &QPushButton::clicked, this, &SoundsPage::cmdBrowse_Click);
    connect(cmdBrowseUrgent, &QPushButton::clicked, this, &SoundsPage::cmdBrowseUrgent_Click);
    connect(cmdTestSound, &QPushButton::clicked, this, &SoundsPage::cmdTestSound_Click);
    connect(cmdTestUrgentSound, &QPushButton::clicked, this, &SoundsPage::cmdTestUrgentSound_Click);
}

// Ticking enables the file box and Browse, and enables Test only when a file is named. Unticking
// disables all three but keeps the file text.
void SoundsPage::soundTicked(const SoundRow &row)
{
    const bool on = row.check->isChecked();
    row.path->setEnabled(on);
    row.browse->setEnabled(on);
    if (!on)
        row.test->setEnabled(false);
    else if (!row.path->text().isEmpty())
        row.test->setEnabled(true);
}

void SoundsPage::chkPlaySound_Click()
{
    soundTicked(normalRow());
}

void SoundsPage::chkPlayUrgent_Click()
{
    soundTicked(urgentRow());
}

// This also runs when load, browsing or the defaults set the text, so Test follows whether a file
// is named.
void SoundsPage::txtSoundFile_Change()
{
    cmdTestSound->setEnabled(!txtSoundFile->text().isEmpty());
}
void SoundsPage::txtUrgentSound_Change()
{
    cmdTestUrgentSound->setEnabled(!txtUrgentSound->text().isEmpty());
}

// An empty box sends the dialog to the program's Sounds folder when that folder exists. Otherwise
// the dialog opens where the last choice was made.
void SoundsPage::browseSound(QLineEdit *box)
{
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
    // This guards against an accepted dialog that returns no file.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // The stored path is absolute and uses native separators, and its folder becomes the start
    // folder of the next browse.
    const QString path = QDir::toNativeSeparators(QFileInfo(chosen.first()).absoluteFilePath());
    dialogFolder() = QFileInfo(path).absolutePath();
    // The change rule of the box then enables Test.
    box->setText(path);
}

void SoundsPage::cmdBrowse_Click()
{
    browseSound(txtSoundFile);
}
void SoundsPage::cmdBrowseUrgent_Click()
{
    browseSound(txtUrgentSound);
}

void SoundsPage::PlayWav(const QString &file)
{
    program().wavePlayer().PlayWav(file);
}
void SoundsPage::cmdTestSound_Click()
{
    PlayWav(txtSoundFile->text());
}
void SoundsPage::cmdTestUrgentSound_Click()
{
    PlayWav(txtUrgentSound->text());
}

// setChecked fires the tick rule only when the state changes, and each setText enables Test
// through the change rule. These paths keep QDir's "/" separators, unlike browsed ones.
void SoundsPage::takeDefaultSounds(const QString &mainDir)
{
    chkPlaySound->setChecked(true);
    chkPlayUrgent->setChecked(true);
    txtSoundFile->setText(QDir(mainDir).filePath(QStringLiteral("Sounds/NewMailF.wav")));
    txtUrgentSound->setText(QDir(mainDir).filePath(QStringLiteral("Sounds/Urgent1.wav")));
}

// setChecked fires soundTicked first when the state changes. The three lines after it then set
// every control to the tick state, so Test follows the tick and not the text.
void SoundsPage::setSoundControls(const SoundRow &row, bool ticked)
{
    row.check->setChecked(ticked);
    row.path->setEnabled(ticked);
    row.browse->setEnabled(ticked);
    row.test->setEnabled(ticked);
}

void SoundsPage::loadSound(const SoundRow &row, const SoundSetting &sound)
{
    // An unticked sound loses its file text before its controls are shut, so no earlier file
    // lingers.
    if (!sound.play) {
        row.path->clear();
        setSoundControls(row, false);
    } else {
        // The controls come before the text, so the text's change rule decides Test last.
        setSoundControls(row, true);
        row.path->setText(sound.file);
    }
}

void SoundsPage::load(const yourData &data)
{
    loadSound(normalRow(), data.normalSound);
    loadSound(urgentRow(), data.urgentSound);
}

void SoundsPage::save(yourData &data) const
{
    // The file box is enabled exactly when its row is ticked. An unticked row leaves the sound in
    // data as it was.
    if (txtSoundFile->isEnabled())
        data.normalSound = {true, txtSoundFile->text()};
    if (txtUrgentSound->isEnabled())
        data.urgentSound = {true, txtUrgentSound->text()};
}
