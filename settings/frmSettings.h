#pragma once
// The settings window "Dorvane Settings": seven pages of one tab control (Address, Sounds,
// Colors, Display, Groups, Users, General) with OK and Cancel. It is the only writer of
// yourdata.dat, and it keeps the address book and the ten groups (employee.dat, groups.dat).
//
// Every rule attached to a control's value runs whenever the value changes, whether the user
// or the window's own code changes it; loading silences the rules that must not act with the
// window-level flags loadingSettings and fillingEntry.
#include "platform/Form.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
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

    // What the password boxes hold while the stored password is kept unchanged. Typing cannot
    // produce it.
    static const QString passwordPlaceholder;

    // --- controls -----------------------------------------------------------------------
    QTabWidget *tabs = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Page "Address"
    QLineEdit *txtYourName = nullptr;
    std::array<QLineEdit *, 5> yourIP{}; // 1..4
    // Page "Sounds"
    QCheckBox *chkPlaySound = nullptr;
    QPushButton *cmdTestSound = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QLineEdit *txtSoundFile = nullptr;
    QCheckBox *chkPlayUrgent = nullptr;
    QPushButton *cmdTestUrgentSound = nullptr;
    QPushButton *cmdBrowseUrgent = nullptr;
    QLineEdit *txtUrgentSound = nullptr;
    // Page "Colors": four swatches; each holds a colour number as yourdata.dat stores it.
    std::array<QLabel *, 4> color{};
    QPushButton *cmdSetDefaults = nullptr;
    qint32 colorValue(int index) const { return m_colors[index]; }
    void setColorValue(int index, qint32 value);
    // Page "Display"
    QRadioButton *optPopUp = nullptr;
    QRadioButton *optMin = nullptr;
    QRadioButton *optBox = nullptr;
    QRadioButton *optFolder = nullptr;
    QCheckBox *chkPassword = nullptr;
    std::array<QLabel *, 2> lblPassword{};
    std::array<QLineEdit *, 2> txtPassword{};
    // Page "Groups"
    std::array<QLineEdit *, 11> txtGroup{}; // 1..10
    QPushButton *cmdViewGroups = nullptr;
    // Page "Users"
    QListWidget *lstEmployees = nullptr;
    QLineEdit *txtName = nullptr;
    std::array<QLineEdit *, 5> ip{};        // 1..4
    std::array<QCheckBox *, 11> chkGroup{}; // 1..10
    QPushButton *cmdNew = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdCancelNew = nullptr;
    QPushButton *cmdDelete = nullptr;
    // Page "General"
    QCheckBox *chkDelete = nullptr;
    QCheckBox *chkAutoAdd = nullptr;
    QRadioButton *optUpdateNames = nullptr;
    QRadioButton *optLockNames = nullptr;
    QCheckBox *chkSaveSent = nullptr;
    QCheckBox *chkRemoveMes = nullptr;
    QLineEdit *txtDays = nullptr;
    QWidget *upDown = nullptr; // the spinner: two arrow buttons, not bound to txtDays
    QToolButton *upDownUp = nullptr;
    QToolButton *upDownDown = nullptr;
    std::array<QRadioButton *, 3> optToolbar{};
    QPushButton *cmdSearchNetwork = nullptr;
    // Serves only to learn the computer's own address.
    SocketControl *winsock = nullptr;

    // --- window-level state -------------------------------------------------------------
    bool loadingSettings = false;
    bool fillingEntry = false;
    std::optional<QString> storedPasswordCode; // line 6 as read (nothing: no password)
    // The in-memory address book: row i of each is row i of lstEmployees.
    QStringList employeeNames;
    QStringList employeeAddresses;
    // Cell [k - 1] of a row holds k - 1 when the entry is in group k, else -1.
    QVector<std::array<int, 10>> employeeGroups;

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

    // --- page rules ---------------------------------------------------------------------
    void chkAutoAdd_Click();
    void chkPlaySound_Click();
    void chkPlayUrgent_Click();
    void chkRemoveMes_Click();
    void txtSoundFile_Change();
    void txtUrgentSound_Change();
    void chkPassword_Click();
    void txtPassword_Change(int index);
    void txtPassword_LostFocus(int index);
    void optPopUp_Click();
    void optMin_Click();
    void optBox_Click();
    void optFolder_Click();
    void cmdBrowse_Click();
    void cmdBrowseUrgent_Click();
    void cmdTestSound_Click();
    void cmdTestUrgentSound_Click();
    void color_Click(int index);
    void cmdSetDefaults_Click();
    void txtDays_KeyPress(int &key);
    void txtDays_LostFocus();
    void upDown_UpClick();
    void upDown_DownClick();
    void upDown_Change() {}
    void txtYourName_KeyPress(int &key);
    void yourIP_GotFocus(int index);
    void yourIP_Change(int index);
    void tabs_Click(int previousTab);
    // Plays a wave file through the shared wave player; returns when the sound has ended.
    void PlayWav(const QString &file);

    // --- address book and groups --------------------------------------------------------
    void lstEmployees_Click();
    void txtName_Change();
    void ip_Change(int index);
    void txtName_KeyPress(int &key);
    void ip_KeyPress(int index, int &key);
    void ip_GotFocus(int index);
    void cmdNew_Click();
    void cmdAdd_Click();
    void cmdCancelNew_Click();
    void cmdDelete_Click();
    void txtGroup_Change(int k);
    void txtGroup_KeyPress(int k, int &key);
    void chkGroup_Click(int k);
    void cmdViewGroups_Click();
    // Rewrites employee.dat (sorted) and groups.dat from the window. False when a file could
    // not be written (already reported; the old file is then unchanged).
    bool writeAddressBook();
    // The selected row of lstEmployees, -1 when none.
    int selectedRow() const;
    // A group name as the caption of its check box ("&" shown as itself, not as a shortcut).
    static QString checkCaption(const QString &name);

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QWidget *buildAddressPage();
    QWidget *buildSoundsPage();
    QWidget *buildColorsPage();
    QWidget *buildDisplayPage();
    QWidget *buildGroupsPage();
    QWidget *buildUsersPage();
    QWidget *buildGeneralPage();
    QFrame *buildAddressField(std::array<QLineEdit *, 5> &boxes);
    // "." typed in address box index: the focus goes to the next box, unless this one is the
    // last or nothing was typed into it since it got the focus (it is empty or its part is
    // selected, as after the three digits of the box before); the dot is never typed.
    void addressBoxDot(const std::array<QLineEdit *, 5> &boxes, int index);
    // The own address boxes hold four parts of a valid address.
    bool ownAddressValid() const;
    void connectRules();
    void watch(QWidget *widget);

    void setupPath();
    void readPath(const yourData &data);
    bool m_asAtStartup = false; // loadAsAtStartup is loading the window
    yourData valuesFromControls(bool *ok);
    bool saveSettings();
    void emptyUserFields();
    void addOwnEntry();
    void browseSound(QLineEdit *box);
    void setSoundControls(QCheckBox *check, QLineEdit *path, QPushButton *browse, QPushButton *test,
                          bool ticked);
    void greyBox(QLineEdit *box, bool greyed);
    void greyLabel(QLabel *label, bool greyed);
    void setGroupBoxOpen(int k, bool open);
    void reloadAddressBook();
    void leaveNewMode();
    QString ownAddressText() const;

    std::array<qint32, 4> m_colors{};
    int m_currentTab = 0;
    bool m_reloadingGroups = false; // the activation's reload refuses no group name
    bool m_clearingEntry = false;   // emptying the entry fields leaves the book alone
    bool m_bookReadable = true;     // false: employee.dat exists but could not be read
};
