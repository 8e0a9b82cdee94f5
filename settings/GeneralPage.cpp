// The "General" page of the settings window: the trash and how long it keeps messages, new
// senders, sent copies, the toolbar style and the network search.
#include "settings/SettingsPages.h"

#include "platform/legacyText.h"
#include "settings/yourData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the preferences, the days box with its arrow pair, the toolbar choice and the network
// button. The starting values are set before connectRules, so no rule runs during construction.
GeneralPage::GeneralPage(bool &loadingSettings) : SettingsPage(loadingSettings)
{
    auto *preferences = new QGroupBox(QStringLiteral("Preferences"));
    auto *pref = new QVBoxLayout(preferences);
    chkDelete = new QCheckBox(QStringLiteral("deleted messages go into trash folder for future retrieval"));
    chkAutoAdd =
        new QCheckBox(QStringLiteral("automatically add sender to your list of users if not in it already"));
    optUpdateNames = new QRadioButton(QStringLiteral("update user names"));
    optLockNames = new QRadioButton(QStringLiteral("lock user names"));
    auto *nameGroup = new QButtonGroup(this);
    nameGroup->addButton(optUpdateNames);
    nameGroup->addButton(optLockNames);
    auto *names = new QHBoxLayout;
    // The indent equals the check box indicator width plus its label spacing, which places the two
    // name options under the auto-add text.
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    names->setContentsMargins(indent, 0, 0, 0);
    names->addWidget(optUpdateNames);
    names->addWidget(optLockNames);
    names->addStretch();
    chkSaveSent = new QCheckBox(QStringLiteral("save copy of sent messages in the 'Sent' folder"));
    chkRemoveMes = new QCheckBox(QStringLiteral("remove messages in trash folder older than"));
    txtDays = new QLineEdit(QStringLiteral("3"));
    txtDays->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width fits five zero digits plus 10 pixels of margin.
    txtDays->setFixedWidth(txtDays->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 10);

    upDown = new QWidget;
    auto *arrows = new QVBoxLayout(upDown);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    upDownUp = new QToolButton;
    upDownDown = new QToolButton;
    upDownUp->setArrowType(Qt::UpArrow);
    upDownDown->setArrowType(Qt::DownArrow);
    // Each arrow takes half the days box's height, but never less than 8 pixels.
    const int arrowHeight = qMax(8, txtDays->sizeHint().height() / 2);
    for (QToolButton *b : {upDownUp, upDownDown}) {
        b->setFixedSize(16, arrowHeight);
        // With auto-repeat, holding an arrow keeps stepping the value. Because the arrows take no
        // focus, the days box keeps it and txtDays_LostFocus does not run on each click.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        arrows->addWidget(b);
    }
    auto *days = new QHBoxLayout;
    days->setSpacing(2);
    days->addWidget(chkRemoveMes);
    days->addWidget(txtDays);
    days->addWidget(upDown);
    days->addWidget(new QLabel(QStringLiteral("days")));
    days->addStretch();
    pref->addWidget(chkDelete);
    pref->addWidget(chkAutoAdd);
    pref->addLayout(names);
    pref->addWidget(chkSaveSent);
    pref->addLayout(days);

    auto *toolbar = new QGroupBox(QStringLiteral("Show toolbar as"));
    auto *tool = new QVBoxLayout(toolbar);
    auto *toolGroup = new QButtonGroup(this);
    const QString styles[3] = {QStringLiteral("pictures and text"), QStringLiteral("pictures only"),
                               QStringLiteral("text only")};
    for (int i = 0; i < 3; ++i) {
        optToolbar[i] = new QRadioButton(styles[i]);
        toolGroup->addButton(optToolbar[i]);
        tool->addWidget(optToolbar[i]);
    }
    auto *network = new QGroupBox(QStringLiteral("Network"));
    auto *net = new QVBoxLayout(network);
    cmdSearchNetwork = new QPushButton(QStringLiteral("Search Network For Users"));
    cmdSearchNetwork->setAutoDefault(false);
    net->addWidget(cmdSearchNetwork, 0, Qt::AlignLeft);

    auto *lower = new QHBoxLayout;
    lower->addWidget(toolbar, 1);
    lower->addWidget(network, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(preferences);
    layout->addLayout(lower);
    layout->addStretch();

    // All these check boxes start checked while every control is enabled, so the page begins
    // consistent without the click rules.
    chkDelete->setChecked(true);
    chkAutoAdd->setChecked(true);
    optUpdateNames->setChecked(true);
    chkSaveSent->setChecked(true);
    chkRemoveMes->setChecked(true);
    optToolbar[0]->setChecked(true);
    connectRules();
}

void GeneralPage::connectRules()
{
    connect(chkAutoAdd, &QCheckBox::toggled, this, &GeneralPage::chkAutoAdd_Click);
    connect(chkRemoveMes, &QCheckBox::toggled, this, &GeneralPage::chkRemoveMes_Click);
    watch(txtDays);
    // Keeps only the characters '0' to '9'. The setText call re-enters this handler once with text
    // that is already clean, which ends the loop.
    connect(txtDays, &QLineEdit::textChanged, this, [this] {
        // Pasted text reaches the box without the key filter: only digits stay.
        const QString text = txtDays->text();
        QString digits;
        for (QChar c : text)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits.append(c);
        if (digits != text)
            txtDays->setText(digits);
    });
    connect(upDownUp, &QToolButton::clicked, this, &GeneralPage::upDown_UpClick);
    connect(upDownDown, &QToolButton::clicked, this, &GeneralPage::upDown_DownClick);
}

void GeneralPage::keyPress(QObject *watched, int &key)
{
    if (watched == txtDays)
        txtDays_KeyPress(key);
}

void GeneralPage::lostFocus(QObject *watched)
{
    if (watched == txtDays)
        txtDays_LostFocus();
}

// The two name options are usable only while auto-add is on; their choice is kept while they are
// disabled.
void GeneralPage::chkAutoAdd_Click()
{
    const bool on = chkAutoAdd->isChecked();
    optUpdateNames->setEnabled(on);
    optLockNames->setEnabled(on);
}

// Turning the removal off disables both the days box and its arrows, so the up and down rules
// return early.
void GeneralPage::chkRemoveMes_Click()
{
    const bool on = chkRemoveMes->isChecked();
    txtDays->setEnabled(on);
    upDown->setEnabled(on);
}

// Setting key to 0 drops it. Only digits and key 8 pass, and once the box holds four or more
// characters every key is dropped. So at most four digits can be typed, and a value such as "1234"
// is clamped when the box loses focus.
void GeneralPage::txtDays_KeyPress(int &key)
{
    if (!(key >= '0' && key <= '9') && key != 8)
        key = 0;
    if (txtDays->text().size() > 3)
        key = 0;
}

// Brings the days into 1 to 999 when the box loses focus: "0" becomes "1" and "1500" becomes
// "999".
void GeneralPage::txtDays_LostFocus()
{
    const qint32 number = legacy::leadingNumber(txtDays->text());
    if (number < 1)
        txtDays->setText(QStringLiteral("1"));
    else if (number > 999)
        txtDays->setText(QStringLiteral("999"));
}

// Steps up by one and stops at 999 or above. A value below 1 jumps to 1: "0" gives "1", and "41"
// gives "42".
void GeneralPage::upDown_UpClick()
{
    if (!txtDays->isEnabled())
        return;
    const qint32 number = legacy::leadingNumber(txtDays->text());
    if (number >= 999)
        return;
    txtDays->setText(QString::number(number < 1 ? 1 : number + 1));
}

// Stops at exactly 1, and a value below 1 becomes 1. A value above 999 still steps down by one, so
// "1500" gives "1499".
void GeneralPage::upDown_DownClick()
{
    if (!txtDays->isEnabled())
        return;
    const qint32 number = legacy::leadingNumber(txtDays->text());
    if (number == 1)
        return;
    txtDays->setText(QString::number(number < 1 ? 1 : number - 1));
}

// Unset and NoAdd both uncheck auto-add. The name options then keep whichever choice they held
// before.
void GeneralPage::load(const yourData &data)
{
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
    // The box is enabled explicitly here and does not rely on chkRemoveMes_Click. When trashDays
    // is 0 or less, the box keeps its previous text.
    if (data.trashDays > 0) {
        chkRemoveMes->setChecked(true);
        txtDays->setEnabled(true);
        txtDays->setText(QString::number(data.trashDays));
    } else {
        chkRemoveMes->setChecked(false);
    }
    // Any toolbar style other than the first two selects text only.
    if (data.toolbarStyle == ToolbarStyle::PicturesAndText)
        optToolbar[0]->setChecked(true);
    else if (data.toolbarStyle == ToolbarStyle::PicturesOnly)
        optToolbar[1]->setChecked(true);
    else
        optToolbar[2]->setChecked(true);
}

void GeneralPage::save(yourData &data) const
{
    data.deleteMode = chkDelete->isChecked() ? DeleteMode::TrashFolder : DeleteMode::KillMessage;
    // The name option is read only when auto-add is on; otherwise NoAdd is stored whatever option
    // is chosen.
    if (!chkAutoAdd->isChecked())
        data.autoAddMode = AutoAddMode::NoAdd;
    else
        data.autoAddMode =
            optUpdateNames->isChecked() ? AutoAddMode::AutoAddUpdate : AutoAddMode::AutoAddLock;
    data.saveSentSetting = chkSaveSent->isChecked();
    // The days box holds 1 to 999 once it has lost the focus; the same bounds hold when it
    // still has it.
    data.trashDays = chkRemoveMes->isChecked() ? qBound(1, legacy::leadingNumber(txtDays->text()), 999) : 0;
    if (optToolbar[0]->isChecked())
        data.toolbarStyle = ToolbarStyle::PicturesAndText;
    else if (optToolbar[1]->isChecked())
        data.toolbarStyle = ToolbarStyle::PicturesOnly;
    else
        data.toolbarStyle = ToolbarStyle::TextOnly;
}
