// The settings window: its pages in the tab control, the buttons, the wiring between them, and
// the check made on every change of page.
#include "settings/frmSettings.h"

#include "platform/DialogKeys.h"
#include "platform/frmMessageBox.h"
#include "platform/socketControl.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{
quint64 settingsWindowsMade = 0;
} // namespace

frmSettings::frmSettings()
    : Form(QStringLiteral("Settings")), address(new AddressPage(loadingSettings)),
      sounds(new SoundsPage(loadingSettings)), colors(new ColorsPage(loadingSettings)),
      display(new DisplayPage(loadingSettings)), groups(new GroupsPage(loadingSettings)),
      users(new UsersPage(loadingSettings)), general(new GeneralPage(loadingSettings))
{
    ++settingsWindowsMade;
    winsock = new SocketControl(9001, this);
    buildWindow();
    connectRules();
}

frmSettings::~frmSettings() = default;

quint64 frmSettings::windowsMade()
{
    return settingsWindowsMade;
}

void frmSettings::buildWindow()
{
    setWindowTitle(QStringLiteral("Dorvane Settings"));

    tabs = new QTabWidget(this);
    const std::pair<SettingsPage *, const char *> pages[] = {
        {address, "Address"}, {sounds, "Sounds"}, {colors, "Colors"},   {display, "Display"},
        {groups, "Groups"},   {users, "Users"},   {general, "General"},
    };
    for (const auto &[page, caption] : pages)
        tabs->addTab(page, QString::fromLatin1(caption));
    tabs->setUsesScrollButtons(false);
    tabs->setCurrentIndex(PageAddress);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOk->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    cmdOk->setMinimumWidth(80);
    cmdCancel->setMinimumWidth(80);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);
    resize(560, 440);
    DialogKeys::install(this, cmdCancel);
    // The window shows on "Address" with the caret in the name.
    address->txtYourName->setFocus();
}

void frmSettings::connectRules()
{
    // The window's commands, on its own buttons and on the pages'.
    const std::pair<QPushButton *, void (frmSettings::*)()> commands[] = {
        {cmdOk, &frmSettings::cmdOk_Click},
        {cmdCancel, &frmSettings::cmdCancel_Click},
        {general->cmdSearchNetwork, &frmSettings::cmdSearchNetwork_Click},
        {groups->cmdViewGroups, &frmSettings::cmdViewGroups_Click},
    };
    for (const auto &[button, command] : commands)
        connect(button, &QPushButton::clicked, this, command);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int) {
        const int previous = m_currentTab;
        m_currentTab = tabs->currentIndex();
        tabs_Click(previous);
    });
    // A named group gets its check box on "Users"; a new entry being typed holds the window
    // open until it is added or abandoned.
    connect(groups, &GroupsPage::groupShown, users, &UsersPage::showGroup);
    connect(users, &UsersPage::editingNewEntry, this, [this](bool editing) {
        cmdCancel->setEnabled(!editing);
        cmdOk->setEnabled(!editing);
    });
}

void frmSettings::tabs_Click(int previousTab)
{
    Q_UNUSED(previousTab);
    if (tabs->currentIndex() > PageAddress) {
        if (address->txtYourName->text().isEmpty()) {
            tabs->setCurrentIndex(PageAddress);
            frmMessageBox::Mes(QStringLiteral("You did not enter your name!"));
            return;
        }
        if (!ownNameTravels())
            return;
        // An empty part, or one that is no number from 0 to 255, is never taken.
        if (!address->ownAddressValid()) {
            tabs->setCurrentIndex(PageAddress);
            frmMessageBox::Mes(QStringLiteral("Incorrect IP Address!"));
            return;
        }
    }
    if (tabs->currentIndex() == PageUsers) {
        users->setGroupCaptions(groups->names());
        users->addOwnEntryIfEmpty(address->txtYourName->text(), address->ownAddressText());
    }
}
