#pragma once
// The seven pages of the settings window, one widget each. A page makes its own controls and
// wires the rules attached to them when it is made, and loads and saves its part of the
// settings; the window keeps the tab control, OK and Cancel, and everything that joins pages
// (the checks made on a change of page and on OK, the address book's reload and save, the group
// viewer).
//
// Every rule attached to a control's value runs whenever the value changes, whether the user
// or the window's own code changes it; the window's loading silences the rules that must not
// act with the flag loadingSettings, which the pages share with it.
#include "settings/addressBook.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <array>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;
struct yourData;
struct SoundSetting;

// What every page shares: the key filter, focus arrival and departure and clicks of the
// controls it watches, and the four-box address fields.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPage(bool &loadingSettings);

    // Four borderless, centred octet boxes (1..4) on a white field with three dots, so that
    // together they look like one address box.
    static QFrame *buildAddressField(std::array<QLineEdit *, 5> &boxes);

protected:
    bool &loadingSettings;

    void watch(QWidget *widget);
    // The four boxes of an address field: "." goes on to the next box, and a box reached
    // selects its part to be typed over.
    void watchAddressField(const std::array<QLineEdit *, 5> *boxes);

    // A character typed into a watched control (Backspace is 8); setting key to 0 refuses it.
    virtual void keyPress(QObject *watched, int &key);
    // A watched control lost the focus to another control of the window.
    virtual void lostFocus(QObject *watched);
    // A left click released on a watched control; true when the page took it.
    virtual bool clicked(QObject *watched);
    // A name box's key filter. The comma is refused (names live in comma-separated files);
    // once the text fills the box, only Backspace acts.
    static void nameKeyFilter(const QLineEdit *box, int &key);
    // Removes the characters a name may not hold (a comma would split its line in the
    // comma-separated files); true when something was removed.
    static bool withoutCommas(const QString &text, QString &cleaned);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // "." typed in address box index: the focus goes to the next box, unless this one is the
    // last or nothing was typed into it since it got the focus (it is empty or its part is
    // selected, as after the three digits of the box before); the dot is never typed.
    static void addressBoxDot(const std::array<QLineEdit *, 5> &boxes, int index);
    QList<const std::array<QLineEdit *, 5> *> m_addressFields;
};

// "Address": the own name and address.
class AddressPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit AddressPage(bool &loadingSettings);

    QLineEdit *txtYourName = nullptr;
    std::array<QLineEdit *, 5> yourIP{}; // 1..4

    // The own name travels as the sender's name of every message, where the separator "`~`"
    // cannot stand (payload::cutAtSeparator): the notice that refuses such a name, naming its
    // box; "" when the name can be saved.
    QString ownNameReport() const;
    // The four boxes hold the parts of a valid address.
    bool ownAddressValid() const;
    QString ownAddressText() const;
    // The computer's own address as the first set-up fills it in (a fifth part, if any, stays
    // in the last box).
    void takeLocalAddress(const QString &address);
    void load(const yourData &data);
    void save(yourData &data) const;

    void txtYourName_KeyPress(int &key);
    void yourIP_Change(int index);

protected:
    void keyPress(QObject *watched, int &key) override;

private:
    void connectRules();
};

// "Sounds": the sound of a regular and of an urgent message.
class SoundsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit SoundsPage(bool &loadingSettings);

    QCheckBox *chkPlaySound = nullptr;
    QPushButton *cmdTestSound = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QLineEdit *txtSoundFile = nullptr;
    QCheckBox *chkPlayUrgent = nullptr;
    QPushButton *cmdTestUrgentSound = nullptr;
    QPushButton *cmdBrowseUrgent = nullptr;
    QLineEdit *txtUrgentSound = nullptr;

    // The default sounds of the program's Sounds folder, both ticked.
    void takeDefaultSounds(const QString &mainDir);
    void load(const yourData &data);
    void save(yourData &data) const;

    void chkPlaySound_Click();
    void chkPlayUrgent_Click();
    void txtSoundFile_Change();
    void txtUrgentSound_Change();
    void cmdBrowse_Click();
    void cmdBrowseUrgent_Click();
    void cmdTestSound_Click();
    void cmdTestUrgentSound_Click();
    // Plays a wave file through the shared wave player; returns when the sound has ended.
    static void PlayWav(const QString &file);

private:
    // The controls of one sound: its box, its file, and the buttons that browse and play it.
    struct SoundRow {
        QCheckBox *check;
        QLineEdit *path;
        QPushButton *browse;
        QPushButton *test;
    };
    SoundRow normalRow() const { return {chkPlaySound, txtSoundFile, cmdBrowse, cmdTestSound}; }
    SoundRow urgentRow() const
    {
        return {chkPlayUrgent, txtUrgentSound, cmdBrowseUrgent, cmdTestUrgentSound};
    }
    void connectRules();
    void browseSound(QLineEdit *box);
    static void soundTicked(const SoundRow &row);
    static void setSoundControls(const SoundRow &row, bool ticked);
    static void loadSound(const SoundRow &row, const SoundSetting &sound);
};

// "Colors": four swatches; each holds a colour number as yourdata.dat stores it.
class ColorsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit ColorsPage(bool &loadingSettings);

    std::array<QLabel *, 4> color{};
    QPushButton *cmdSetDefaults = nullptr;
    qint32 colorValue(int index) const { return m_colors[size_t(index)]; }
    void setColorValue(int index, qint32 value);
    void load(const yourData &data);
    void save(yourData &data) const;

    void color_Click(int index);
    void cmdSetDefaults_Click();

protected:
    bool clicked(QObject *watched) override;

private:
    void connectRules();
    std::array<qint32, 4> m_colors{};
};

// "Display": how a message arrives, and the password.
class DisplayPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit DisplayPage(bool &loadingSettings);

    // What the password boxes hold while the stored password is kept unchanged. Typing cannot
    // produce it.
    static const QString passwordPlaceholder;

    QRadioButton *optPopUp = nullptr;
    QRadioButton *optMin = nullptr;
    QRadioButton *optBox = nullptr;
    QRadioButton *optFolder = nullptr;
    QCheckBox *chkPassword = nullptr;
    std::array<QLabel *, 2> lblPassword{};
    std::array<QLineEdit *, 2> txtPassword{};

    std::optional<QString> storedPasswordCode; // line 6 as read (nothing: no password)

    // The style of arrival (the password comes with showStoredPassword).
    void load(const yourData &data);
    // The stored password, kept unchanged while the boxes hold the placeholder.
    void showStoredPassword(const QString &code);
    // False when a new password could not be made into its stored form.
    bool save(yourData &data) const;
    // The password is asked for: it is ticked and may be.
    bool passwordWanted() const;

    void chkPassword_Click();
    void txtPassword_Change(int index);
    void txtPassword_LostFocus(int index);
    void optPopUp_Click();
    void optMin_Click();
    void optBox_Click();
    void optFolder_Click();

protected:
    void lostFocus(QObject *watched) override;

private:
    void connectRules();
    static void greyBox(QLineEdit *box, bool greyed);
    static void greyLabel(QLabel *label, bool greyed);
};

// "Groups": the names of the ten groups.
class GroupsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit GroupsPage(bool &loadingSettings);

    std::array<QLineEdit *, 11> txtGroup{}; // 1..10
    QPushButton *cmdViewGroups = nullptr;

    GroupNames names() const;
    // The names as groups.dat holds them; no name is refused while they come in.
    void reload(const GroupNames &names);

    void txtGroup_Change(int k);
    void txtGroup_KeyPress(int k, int &key);

signals:
    // Group k got a name (shown) or lost it (not shown).
    void groupShown(int k, bool shown);

protected:
    void keyPress(QObject *watched, int &key) override;

private:
    void connectRules();
    // Box k: open (enabled, window background) or shut (disabled, the background of inactive
    // window borders).
    void setGroupBoxOpen(int k, bool open);
    bool m_reloadingGroups = false; // the reload refuses no group name
};

// "Users": the address book, and the entry of its selected row or of a new one.
class UsersPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit UsersPage(bool &loadingSettings);

    QListWidget *lstEmployees = nullptr;
    QLineEdit *txtName = nullptr;
    std::array<QLineEdit *, 5> ip{};        // 1..4
    std::array<QCheckBox *, 11> chkGroup{}; // 1..10
    QPushButton *cmdNew = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdCancelNew = nullptr;
    QPushButton *cmdDelete = nullptr;

    bool fillingEntry = false; // the selected row fills the entry: its group boxes keep the book
    // The in-memory address book: row i of each is row i of lstEmployees.
    QStringList employeeNames;
    QStringList employeeAddresses;
    // Cell [k - 1] of a row holds k - 1 when the entry is in group k, else -1.
    QVector<std::array<int, 10>> employeeGroups;

    // The book as read from employee.dat; false when the file exists but could not be read.
    void reload(const Result<QList<employeeRecord>> &read);
    bool bookReadable() const { return m_bookReadable; }
    QList<employeeRecord> records() const;
    // The check boxes' captions from the group names.
    void setGroupCaptions(const GroupNames &names);
    void showGroup(int k, bool shown);
    // An empty book gets the computer's own entry.
    void addOwnEntryIfEmpty(const QString &name, const QString &address);
    // The selected row of lstEmployees, -1 when none.
    int selectedRow() const;
    // A group name as the caption of its check box ("&" shown as itself, not as a shortcut).
    static QString checkCaption(const QString &name);
    // Empties and disables the entry fields after the book was saved; the list keeps its
    // selected row, and the entry it shows is left as it is.
    void emptyUserFields();

    void lstEmployees_Click();
    void txtName_Change();
    void ip_Change(int index);
    void txtName_KeyPress(int &key);
    void ip_KeyPress(int index, int &key);
    void cmdNew_Click();
    void cmdAdd_Click();
    void cmdCancelNew_Click();
    void cmdDelete_Click();
    void chkGroup_Click(int k);

signals:
    // A new entry is being typed (true) or was added or abandoned (false).
    void editingNewEntry(bool editing);

protected:
    void keyPress(QObject *watched, int &key) override;

private:
    void connectRules();
    void leaveNewMode();
    bool m_clearingEntry = false; // emptying the entry fields leaves the book alone
    bool m_bookReadable = true;   // false: employee.dat exists but could not be read
};

// "General": the trash, new senders, sent copies, the toolbar and the network search.
class GeneralPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit GeneralPage(bool &loadingSettings);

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

    void load(const yourData &data);
    void save(yourData &data) const;

    void chkAutoAdd_Click();
    void chkRemoveMes_Click();
    void txtDays_KeyPress(int &key);
    void txtDays_LostFocus();
    void upDown_UpClick();
    void upDown_DownClick();

protected:
    void keyPress(QObject *watched, int &key) override;
    void lostFocus(QObject *watched) override;

private:
    void connectRules();
};
