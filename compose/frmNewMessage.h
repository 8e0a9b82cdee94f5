#pragma once
// The new-message window: the user picks colleagues and groups, fills in the message's
// fields, check boxes and free text, and sends it at once through a delivery of its own.
// One default instance is loaded hidden at start-up and shown by every "new message"
// command; further instances hold scheduled messages that did not reach a recipient.
// Each activation re-reads the settings and rebuilds both recipient lists; the caption,
// the message fields and the text keep whatever a caller (Forward ...) put into them.
#include "compose/SenderHandOff.h"
#include "platform/Form.h"
#include "platform/ProgramContext.h"
#include "settings/yourData.h"
#include "store/message.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

class ImageToolbar;
class PictureBox;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTextEdit;

class frmNewMessage : public Form
{
    Q_OBJECT
public:
    // Creates the window with its design contents (not loaded, not shown).
    frmNewMessage();
    ~frmNewMessage() override;

    // The default window (created on first touch and again after it was unloaded).
    static frmNewMessage *instance() { return Form::single<frmNewMessage>(); }

    // The design caption; callers may put another one with setWindowTitle().
    static QString designCaption();

    // ---- Message fields, in the order of payload fields 3 to 19 ----
    QCheckBox *chkUrgent = nullptr;
    QCheckBox *chkMustReply = nullptr;
    QLineEdit *txtSubject = nullptr;
    QLineEdit *txtName = nullptr;
    QLineEdit *txtCompany = nullptr;
    QLineEdit *txtAccountNum = nullptr;
    QLineEdit *txtPhoneNum = nullptr;
    QLineEdit *txtExt = nullptr;
    QLineEdit *txtFaxNum = nullptr;
    QCheckBox *chkTelephoned = nullptr;
    QCheckBox *chkCameToSeeYou = nullptr;
    QCheckBox *chkWantsToSeeYou = nullptr;
    QCheckBox *chkPleaseCall = nullptr;
    QCheckBox *chkReturnedYourCall = nullptr;
    QCheckBox *chkWillCallAgain = nullptr;
    QCheckBox *chkManualFax = nullptr;
    // The free text. Plain text only: fill it with setPlainText().
    QTextEdit *txtMessage = nullptr;
    // The seven check boxes in the order of Check.
    std::array<QCheckBox *, checkCount> checkBoxes() const;

    // ---- Labels ----
    QLabel *subjectLabel = nullptr;
    QLabel *nameLabel = nullptr;
    QLabel *companyLabel = nullptr;
    QLabel *accountNumLabel = nullptr;
    QLabel *phoneNumLabel = nullptr;
    QLabel *extLabel = nullptr;
    QLabel *faxNumLabel = nullptr;
    QLabel *messageLabel = nullptr;

    // ---- Recipients: "To:" (colleagues) and "Groups" ----
    QTabWidget *tabs = nullptr;
    QListWidget *lstEmployees = nullptr; // item i = address-book entry i
    QListWidget *lstGroups = nullptr;    // the named groups in file order

    // ---- Toolbar: four buttons in the three picture families, on the toolbar's band ----
    ImageToolbar *imageToolbar = nullptr;
    QFrame *Line1 = nullptr;
    QFrame *Line2 = nullptr;
    QFrame *Frame1 = nullptr;
    QFrame *Line4 = nullptr;
    // Rest and hover pictures of button i (1..4) in each family.
    PictureBox *but(int i) const;
    PictureBox *text(int i) const;
    PictureBox *tp(int i) const;
    PictureBox *butOver(int i) const;
    PictureBox *textOver(int i) const;
    PictureBox *tpOver(int i) const;
    // Disabled looks of buttons 1 and 4: overlays by styleIndex (0 but, 1 text, 2 tp).
    std::array<PictureBox *, 3> sendDisable{};
    std::array<PictureBox *, 3> laterDisable{};
    // The maker's logo, small and (in "pictures and text") large; a click opens its web page.
    PictureBox *brannockLogo = nullptr;
    PictureBox *brannockLogoBig = nullptr;

    // ---- Menus ----
    QMenuBar *menuBar = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *mnuEdit = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuOpenMessage = nullptr;
    QAction *mnuBreak1 = nullptr;
    QAction *mnuSendNow = nullptr;
    QAction *mnuSendLater = nullptr;
    QAction *mnuBreak2 = nullptr;
    QAction *mnuPrint = nullptr;
    QAction *mnuBreak3 = nullptr;
    QAction *mnuClose = nullptr;
    QAction *mnuSettings = nullptr;
    QAction *mnuDorvaneHelp = nullptr;
    QAction *mnuAboutMessage = nullptr;

    // The area below the menu bar in which the controls are laid out in pixels.
    QWidget *client = nullptr;

    // ---- Window-level data (filled at every activation) ----
    static constexpr int maxEntries = 101; // address-book rows 0..100
    QString ownName;
    QString ownAddress;
    ToolbarStyle toolbarStyle = ToolbarStyle::Unset; // unset from the load until the first activation
    int styleIndex = 0;                   // 0 "pictures only", 1 "text only", 2 "pictures and text"
    std::array<qint32, 2> windowColors{}; // background and text of a regular message
    std::array<QString, maxEntries> employeeNames;
    std::array<QString, maxEntries> employeeAddresses;
    // Row i, slots 1..10: the entry's group digits in order, -1 after the last one, 10 in
    // slot 1 for an entry in no group. Slot 0 is not used.
    std::array<std::array<int, 11>, maxEntries> memberGroups{};
    QStringList addressList; // the recipients' addresses, in order (built when sending)
    QString firstAddress;    // the first of them

    // Layout: compact (design) or expanded ("pictures and text").
    bool isExpanded() const { return m_expanded; }
    // The controls below the toolbar strip that the expanded layout moves down, in the
    // order they are moved.
    QList<QWidget *> bodyControls() const;

    // The window's outer size in twips as the program set it last.
    int Width() const { return m_widthTwips; }
    int Height() const { return m_heightTwips; }
    void setHeight(int twips);

    // ---- Set-up ----
    void Form_Load() override;
    void Form_Activate() override;
    void applyToolbarStyle();
    void toolbarShift();
    void resizeForm();
    void Form_Resize();

    // ---- Recipients and sending ----
    void lstEmployees_Click();
    void lstgroups_Click();
    void mnuSendNow_Click();
    void SendMessage();
    void SendData();
    // The chosen recipients' addresses: the chosen colleagues in list order, then the
    // members of each chosen group, group by group; each address once (compared as a whole).
    // Entries without an address are left out; their names go to *withoutAddress.
    QStringList recipientAddresses(QStringList *withoutAddress = nullptr) const;
    // The address-book group digit a row of lstGroups stands for.
    int groupDigitOfRow(int row) const;

    // ---- The window's other commands ----
    void mnuSendLater_Click();
    void mnuOpenMessage_Click();
    void mnuPrint_Click();
    void mnuClose_Click();
    void mnuSettings_Click();
    void mnuDorvaneHelp_Click();
    void mnuAboutMessage_Click();
    void brannockLogo_Click();
    void brannockLogoBig_Click();
    // A mouse button pressed on the window's background or on a recipient list (positions in
    // the pixels of the window's client area or of the list): the right button pops the File
    // menu up at the pointer.
    void Form_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void lstEmployees_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void lstGroups_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // A character typed in one of the seven one-line boxes (set to 0 it is dropped): Enter
    // moves the focus on, and a full box takes only Backspace (the account box any length).
    void oneLineBox_KeyPress(QLineEdit *box, int &KeyAscii);
    // The seven one-line boxes in their tab order.
    QList<QLineEdit *> oneLineBoxes() const;

    // The plain text of txtMessage with its line breaks as CR LF.
    QString messageText() const;
    // The notice that refuses the window's message when one of the values that travel before
    // the text (the own name and address, the subject and the caller's details) holds the
    // separator "`~`" (payload::fieldCutAtSeparator), naming the field as the window shows it;
    // "" when the message can go. Send Now and the send-time dialog's OK check it first.
    QString separatorReport() const;
    // A text that holds a run of more characters than this with no blank or line break in it
    // is wrapped anywhere, not at word ends: finding a word's end once for every line it fills
    // costs the square of the run's length (a run of a million characters held the windows for
    // minutes).
    static constexpr qsizetype longestWordWrapped = 1000;
    // Puts "GROUP MESSAGE:" and an empty line in front of the text of a message to more than
    // one colleague or to a group, unless the text starts with them already (Send Now, and
    // the send-time dialog's OK).
    void addGroupMessagePrefix();

    // The one way in and out of the window's message: fillMessage() puts the flags, the
    // caller's details, the checks (ticked when set) and the text into the controls;
    // message() gives them back from own name and address, the boxes ("1" or "0") and
    // messageText().
    void fillMessage(const Message &message);
    Message message() const;

    // A new compose window of its own, loaded, filled with the message (no recipient chosen)
    // and shown: how a message of the queue that did not reach a recipient comes back.
    static frmNewMessage *openWith(const Message &message);

    // The queue entry (its delivery number) that keeps this window's message for a recipient
    // it did not reach: it stays queued, and goes out at the next start, until the user sends
    // the message again from here or closes the window. 0 is no entry.
    void holdDelivery(int delivery);
    // The user has decided: the entries held for this window leave the queue (on the send
    // queue's disk thread).
    void releaseHeldDeliveries();
    // The user closes the window: true when it holds no such entry, or when the user confirmed
    // that the message is to be discarded (its entries have then left the queue).
    bool discardConfirmed();
    // Starts the delivery of the window's message (see sending::handOff) and listens to it: a
    // message the queue refuses, or a recipient that fails, shows this window again (holding the
    // entry kept for that recipient); the window goes once its deliveries have ended, unless it
    // has been shown since. The delivery (nullptr when an OrderTaker took the order).
    Delivery *handOverToSender(Delivery::Order order);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void Form_QueryUnload(bool &cancel, CloseReason reason) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildToolbarStrip();
    void buildMenus();
    void wireCommands();
    void noSelectionState();
    // False, after saying why, when the address book is empty or no colleague or group is
    // chosen.
    bool recipientsChosen();
    void applyColors();
    void loadAddressBook();
    void loadGroups();
    void shiftBody(int dy);
    QSize clientSizeForHeight(int heightTwips) const;
    // A delivery this window handed over has ended.
    void deliveryFinished();

    bool m_expanded = false;
    int m_widthTwips = 4920;
    int m_heightTwips = 5565;
    bool m_placed = false;
    QList<int> m_heldDeliveries;
    int m_deliveriesRunning = 0;      // deliveries handed over and not ended
    bool m_shownSinceHandOff = false; // shown (by a failure or by the user) since the last hand-off
};
