#pragma once
// The settings window "Dorvane Settings": seven pages of one tab control (Address, Sounds,
// Colors, Display, Groups, Users, General) with OK and Cancel. It is the only writer of
// yourdata.dat, and it keeps the address book and the ten groups (employee.dat, groups.dat).
//
// Each page is a widget of its own (settings/SettingsPages.h) with its controls, their rules
// and its part of the settings. The window keeps the tab control, the buttons and the flow:
// loading (the first set-up or the saved settings behind the password), the checks made on a
// change of page and on OK, saving, and the address book that the "Groups" and "Users" pages
// share. Loading silences the rules that must not act with the window-level flag
// loadingSettings, which the pages share.
#include "platform/Form.h"
#include "settings/SettingsPages.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class SocketControl;
struct yourData;

class frmSettings : public Form
{
    Q_OBJECT
public:
    frmSettings();
    ~frmSettings() override;
    // The shared settings window (created, not loaded, on first touch).
    static frmSettings *instance() { return Form::single<frmSettings>(); }

    // Pages of the tab control, in tab order.
    enum Page { PageAddress = 0, PageSounds, PageColors, PageDisplay, PageGroups, PageUsers, PageGeneral };

    // What the password boxes hold while the stored password is kept unchanged.
    static inline const QString &passwordPlaceholder = DisplayPage::passwordPlaceholder;

    // --- window-level state -------------------------------------------------------------
    bool loadingSettings = false;

    // --- the pages, in tab order --------------------------------------------------------
    AddressPage *const address;
    SoundsPage *const sounds;
    ColorsPage *const colors;
    DisplayPage *const display;
    GroupsPage *const groups;
    UsersPage *const users;
    GeneralPage *const general;

    // --- the window's own controls ------------------------------------------------------
    QTabWidget *tabs = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
    // Serves only to learn the computer's own address.
    SocketControl *winsock = nullptr;

    // --- the pages' controls and data, reachable from the window by their names ---------
    // Page "Address"
    QLineEdit *const &txtYourName = address->txtYourName;
    const std::array<QLineEdit *, 5> &yourIP = address->yourIP; // 1..4
    // Page "Sounds"
    QCheckBox *const &chkPlaySound = sounds->chkPlaySound;
    QPushButton *const &cmdTestSound = sounds->cmdTestSound;
    QPushButton *const &cmdBrowse = sounds->cmdBrowse;
    QLineEdit *const &txtSoundFile = sounds->txtSoundFile;
    QCheckBox *const &chkPlayUrgent = sounds->chkPlayUrgent;
    QPushButton *const &cmdTestUrgentSound = sounds->cmdTestUrgentSound;
    QPushButton *const &cmdBrowseUrgent = sounds->cmdBrowseUrgent;
    QLineEdit *const &txtUrgentSound = sounds->txtUrgentSound;
    // Page "Colors"
    const std::array<QLabel *, 4> &color = colors->color;
    QPushButton *const &cmdSetDefaults = colors->cmdSetDefaults;
    qint32 colorValue(int index) const { return colors->colorValue(index); }
    void setColorValue(int index, qint32 value) { colors->setColorValue(index, value); }
    // Page "Display"
    QRadioButton *const &optPopUp = display->optPopUp;
    QRadioButton *const &optMin = display->optMin;
    QRadioButton *const &optBox = display->optBox;
    QRadioButton *const &optFolder = display->optFolder;
    QCheckBox *const &chkPassword = display->chkPassword;
    const std::array<QLabel *, 2> &lblPassword = display->lblPassword;
    const std::array<QLineEdit *, 2> &txtPassword = display->txtPassword;
    // Page "Groups"
    const std::array<QLineEdit *, 11> &txtGroup = groups->txtGroup; // 1..10
    QPushButton *const &cmdViewGroups = groups->cmdViewGroups;
    // Page "Users"
    QListWidget *const &lstEmployees = users->lstEmployees;
    QLineEdit *const &txtName = users->txtName;
    const std::array<QLineEdit *, 5> &ip = users->ip;              // 1..4
    const std::array<QCheckBox *, 11> &chkGroup = users->chkGroup; // 1..10
    QPushButton *const &cmdNew = users->cmdNew;
    QPushButton *const &cmdAdd = users->cmdAdd;
    QPushButton *const &cmdCancelNew = users->cmdCancelNew;
    QPushButton *const &cmdDelete = users->cmdDelete;
    const QStringList &employeeNames = users->employeeNames;
    const QStringList &employeeAddresses = users->employeeAddresses;
    const QVector<std::array<int, 10>> &employeeGroups = users->employeeGroups;
    int selectedRow() const { return users->selectedRow(); }
    void cmdDelete_Click() { users->cmdDelete_Click(); }
    // Page "General"
    QCheckBox *const &chkDelete = general->chkDelete;
    QCheckBox *const &chkAutoAdd = general->chkAutoAdd;
    QRadioButton *const &optUpdateNames = general->optUpdateNames;
    QRadioButton *const &optLockNames = general->optLockNames;
    QCheckBox *const &chkSaveSent = general->chkSaveSent;
    QCheckBox *const &chkRemoveMes = general->chkRemoveMes;
    QLineEdit *const &txtDays = general->txtDays;
    QWidget *const &upDown = general->upDown;
    QToolButton *const &upDownUp = general->upDownUp;
    QToolButton *const &upDownDown = general->upDownDown;
    const std::array<QRadioButton *, 3> &optToolbar = general->optToolbar;
    QPushButton *const &cmdSearchNetwork = general->cmdSearchNetwork;
    void upDown_UpClick() { general->upDown_UpClick(); }
    void upDown_DownClick() { general->upDown_DownClick(); }

    // --- loading, saving and closing ----------------------------------------------------
    // Start-up does not build the window while a settings file exists: it only gives the
    // warning that the set-up path gives when the computer has no address.
    static void warnWithoutOwnAddress();
    // Loads the window as start-up used to load it, hidden: through the set-up path, without
    // its messages (start-up gave the address warning; the settings file existed then).
    void loadAsAtStartup();
    // Settings windows made so far in this process.
    static quint64 windowsMade();
    // Whether start-up is over, as the start-up window tells (it gives the question once it
    // exists). A loading after start-up reads the saved settings behind the password; one during
    // start-up, or while no start-up window tells, is the first set-up.
    static void setStartupOver(std::function<bool()> over);
    void cmdOk_Click();
    void cmdSearchNetwork_Click();
    void cmdCancel_Click();
    // The check made on every change of page.
    void tabs_Click(int previousTab);

    // --- address book and groups --------------------------------------------------------
    void cmdViewGroups_Click();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(bool &cancel, CloseReason reason) override;
    void Form_Unload() override;

private:
    void buildWindow();
    void connectRules();

    void setupPath();
    void readPath(const yourData &data);
    bool m_asAtStartup = false; // loadAsAtStartup is loading the window
    yourData valuesFromControls(bool *ok);
    // Writes yourdata.dat from the controls (when withSettings) and then employee.dat (sorted)
    // and groups.dat, on the program's thread for file work, so that a slow disk does not hold
    // up the other windows; this window takes no input meanwhile. then() runs once all is
    // written and the window is still there. A file that could not be written is told, and
    // neither it (the old file stays) nor anything after it is written.
    void saveThen(bool withSettings, std::function<void()> then);
    // False, after saying why with the page "Address" in front, when the own name holds what
    // no message can carry (AddressPage::ownNameReport).
    bool ownNameTravels();
    void reloadAddressBook();
    // The "View All Groups" viewer, filled from the window.
    void showGroups();

    int m_currentTab = 0;
};
