// The "Display" page of the settings window: how a message arrives, and the password that
// guards the messages and the settings in every style but pop-up.
#include "settings/SettingsPages.h"

#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/yourData.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

// Both password boxes show this text in place of a stored password. save compares box 0 with it to
// tell whether a new password was typed.
const QString DisplayPage::passwordPlaceholder =
    QStringLiteral("\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u000e");

// Builds the four arrival styles, the password check box and two password boxes, then starts in
// pop-up style with every password control disabled and greyed.
DisplayPage::DisplayPage(bool &loadingSettings) : SettingsPage(loadingSettings)
{
    auto *frame = new QGroupBox(QStringLiteral("Message Display on Arrival"));
    auto *box = new QVBoxLayout(frame);
    optPopUp = new QRadioButton(QStringLiteral("messages pop up on screen as soon as received"));
    optMin = new QRadioButton(QStringLiteral("messages are minimized on taskbar when received"));
    optBox = new QRadioButton(QStringLiteral("counter box appears when message is received"));
    optFolder = new QRadioButton(QStringLiteral("messages go directly into 'Received' folder and counter"));
    auto *group = new QButtonGroup(this);
    for (QRadioButton *opt : {optPopUp, optMin, optBox, optFolder}) {
        group->addButton(opt);
        box->addWidget(opt);
    }
    auto *folderMore = new QLabel(QStringLiteral("box appears. Ideal for long periods away from desk."));
    // The indent equals the radio indicator width plus its label spacing. This lines up the
    // follow-on label and the password grid with the radio buttons' text.
    const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    folderMore->setContentsMargins(indent, 0, 0, 0);
    box->addWidget(folderMore);
    box->addSpacing(8);
    chkPassword = new QCheckBox(QStringLiteral("messages and settings are password protected"));
    box->addWidget(chkPassword);
    auto *grid = new QGridLayout;
    const QString captions[2] = {QStringLiteral("password:"), QStringLiteral("confirm password:")};
    for (int i = 0; i < 2; ++i) {
        lblPassword[i] = new QLabel(captions[i]);
        txtPassword[i] = new QLineEdit;
        txtPassword[i]->setEchoMode(QLineEdit::Password);
        txtPassword[i]->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
        txtPassword[i]->setMaximumWidth(200);
        grid->addWidget(lblPassword[i], i, 0);
        grid->addWidget(txtPassword[i], i, 1);
    }
    grid->setColumnMinimumWidth(0, indent);
    grid->setColumnStretch(2, 1);
    grid->setContentsMargins(indent, 0, 0, 0);
    box->addLayout(grid);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addStretch();

    // Runs before connectRules, so optPopUp_Click does not fire here. The lines after it do the
    // same disabling and greying by hand.
    optPopUp->setChecked(true);
    chkPassword->setEnabled(false);
    for (int i = 0; i < 2; ++i) {
        txtPassword[i]->setEnabled(false);
        greyBox(txtPassword[i], true);
        lblPassword[i]->setEnabled(false);
        greyLabel(lblPassword[i], true);
    }
    connectRules();
}

void DisplayPage::connectRules()
{
    connect(chkPassword, &QCheckBox::toggled, this, &DisplayPage::chkPassword_Click);
    for (int i = 0; i < 2; ++i) {
        watch(txtPassword[i]);
        connect(txtPassword[i], &QLineEdit::textChanged, this, [this, i] { txtPassword_Change(i); });
    }
    // Each style's rule runs when its button becomes the chosen one.
    const std::pair<QRadioButton *, void (DisplayPage::*)()> styles[] = {
        {optPopUp, &DisplayPage::optPopUp_Click},
        {optMin, &DisplayPage::optMin_Click},
        {optBox, &DisplayPage::optBox_Click},
        {optFolder, &DisplayPage::optFolder_Click},
    };
    // Connects each style's button to its rule function.
    for (const auto &[option, rule] : styles)
        connect(option, &QRadioButton::toggled, this, [this, rule](bool on) {
            // toggled fires both for the button that loses the choice and the one that gains it;
            // this check runs the rule only for the one that gains it.
            if (on)
                (this->*rule)();
        });
}

// Only leaving the confirm box leads to a check; leaving box 0 has no effect there.
void DisplayPage::lostFocus(QObject *watched)
{
    if (watched == txtPassword[1])
        txtPassword_LostFocus(1);
    else if (watched == txtPassword[0])
        txtPassword_LostFocus(0);
}

// The Base colour is set in all three palette groups, so a disabled box shows the chosen grey
// rather than the style's own disabled colour.
void DisplayPage::greyBox(QLineEdit *box, bool greyed)
{
    QPalette pal = box->palette();
    const QColor background = legacy::systemColor(greyed ? legacy::ScrollBars : legacy::WindowBackground);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, background);
    box->setPalette(pal);
}

// Sets WindowText in every group for the same reason as greyBox, so an enabled label can never
// keep the grey colour.
void DisplayPage::greyLabel(QLabel *label, bool greyed)
{
    QPalette pal = label->palette();
    const QColor text = legacy::systemColor(greyed ? legacy::GrayText : legacy::ButtonText);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, text);
    label->setPalette(pal);
}

// Checking the box opens only the first password box; the confirm box opens through
// txtPassword_Change once box 0 holds text. Unchecking greys both boxes but keeps their text.
void DisplayPage::chkPassword_Click()
{
    if (chkPassword->isChecked()) {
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

// Only box 0 drives this rule: text in it opens the confirm box, and an empty box 0 greys it
// again.
void DisplayPage::txtPassword_Change(int index)
{
    if (index != 0)
        return;
    const bool open = !txtPassword[0]->text().isEmpty();
    txtPassword[1]->setEnabled(open);
    greyBox(txtPassword[1], !open);
    lblPassword[1]->setEnabled(open);
    greyLabel(lblPassword[1], !open);
}

// Compares the two boxes exactly when the focus leaves the confirm box. It only shows a message;
// save does not repeat this comparison.
void DisplayPage::txtPassword_LostFocus(int index)
{
    if (index != 1)
        return;
    if (txtPassword[0]->text() != txtPassword[1]->text())
        frmMessageBox::Mes(QStringLiteral("Passwords do not match! Please enter them again."));
}

// In pop-up style no password can apply. Unchecking fires chkPassword_Click, and clearing box 0
// greys the confirm box through txtPassword_Change.
void DisplayPage::optPopUp_Click()
{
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

// The other styles only make the check box usable again; its checked state and the boxes stay as
// they were.
void DisplayPage::optMin_Click()
{
    chkPassword->setEnabled(true);
}
void DisplayPage::optBox_Click()
{
    chkPassword->setEnabled(true);
}
void DisplayPage::optFolder_Click()
{
    chkPassword->setEnabled(true);
}

// A checked box counts only while it is enabled, so pop-up style never asks for a password.
bool DisplayPage::passwordWanted() const
{
    return chkPassword->isEnabled() && chkPassword->isChecked();
}

// Only the style is loaded here; the checked button fires its rule through the toggled connection.
// A stored password comes in separately through showStoredPassword.
void DisplayPage::load(const yourData &data)
{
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
}

// Checking the box opens box 0, and writing the placeholder into box 0 opens the confirm box. Both
// boxes then hold the same text, so leaving the confirm box shows no mismatch message.
void DisplayPage::showStoredPassword(const QString &code)
{
    storedPasswordCode = code;
    chkPassword->setChecked(true);
    txtPassword[0]->setText(passwordPlaceholder);
    txtPassword[1]->setText(passwordPlaceholder);
}

// Always writes the style. When no password is wanted, passwordCode is left untouched and the
// result is true.
bool DisplayPage::save(yourData &data) const
{
    if (optMin->isChecked())
        data.notifyStyle = NotifyStyle::Min;
    else if (optBox->isChecked())
        data.notifyStyle = NotifyStyle::CountBox;
    else if (optFolder->isChecked())
        data.notifyStyle = NotifyStyle::Folder;
    else
        data.notifyStyle = NotifyStyle::PopUp;

    if (!passwordWanted())
        return true;
    // An unchanged placeholder keeps the stored code. If none was stored, passwordCode becomes
    // absent, and the result is still true.
    if (txtPassword[0]->text() == passwordPlaceholder) {
        // The password stays as it was: a safe line is kept byte for byte, an old digit line
        // is stored again in the safe form.
        if (storedPasswordCode && isDigitPasswordForm(*storedPasswordCode))
            data.passwordCode = makePasswordCode(decodePassword(*storedPasswordCode));
        else
            data.passwordCode = storedPasswordCode;
    } else {
        // Whatever box 0 holds becomes the new code.
        data.passwordCode = makePasswordCode(txtPassword[0]->text());
    }
    // False only when a code is present but empty; an absent code counts as success.
    return !(data.passwordCode && data.passwordCode->isEmpty());
}
