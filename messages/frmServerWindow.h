#pragma once
// The window of one received or stored message. Callers create it (the loading runs in
// the constructor's load() call), fill its fields, place it and announce or show it.
// The contents are laid out in pixels on the client area below the menu bar. The client area
// draws the fixed contents (band, captions, value boxes, check-box pictures, logo) itself; the
// toolbar, the maker's logo and the message text are widgets of their own.
#include "platform/DrawnArea.h"
#include "platform/Form.h"
#include "settings/yourData.h"
#include "store/message.h"
#include "store/windowCascade.h"
#include "store/windowTextBudget.h"

#include <QPixmap>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class PlainTextView;
class QTimer;
class QMenuBar;
class QMenu;
class QAction;
class ImageToolbar;
class PictureBox;
class frmServerWindow;

// A child control of the message window. The window's controls are made when something first
// uses one of them or when the window is first shown, so a window that is only stored and
// counted (and never shown) costs no controls. A control with a maker of its own is made only
// when it is first used itself. Reads like a plain pointer.
template <class T> class Control
{
public:
    using Maker = T *(frmServerWindow::*)();
    explicit Control(frmServerWindow *owner, Maker maker = nullptr) : m_owner(owner), m_maker(maker) {}
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;
    Control &operator=(T *control)
    {
        m_control = control;
        return *this;
    }
    T *operator->() const { return get(); }
    operator T *() const { return get(); }
    T *get() const;

private:
    frmServerWindow *m_owner;
    Maker m_maker;
    mutable T *m_control = nullptr;
};

class frmServerWindow : public Form
{
    Q_OBJECT
public:
    // Creates the window and runs its loading. It is not visible yet. given: the settings the
    // message arrived under, as the receiver holds them; none: the window reads yourdata.dat.
    explicit frmServerWindow(std::optional<yourData> given = std::nullopt);
    ~frmServerWindow() override;

    // Hidden fields.
    QString fromName;
    QString fromAddress;
    bool urgent = false;
    Flag mustReply{false, QString()}; // set: must be acknowledged; its text as received
    QString outfile;                  // full path of the unread file
    bool openMessage = false;         // opened from the message manager
    double t = 0, l = 0;              // cascade top and left, twips
    // Puts the window at the place (t and l, and there on the screen).
    void placeAt(const CascadePlace &place);
    // Puts the window at the program's next cascade place; the offsets move on.
    void placeByCascade();
    // Plays a message's sound as the settings choose it (nothing for "noSound",
    // "noUrgentSound" or no settings file).
    static void playMessageSound(const yourData &settings, bool urgent);
    // The window could not be set up (the open windows' text had spent its budget, or the
    // system had no resources left for it): the caller stores the message without it and
    // unloads it.
    bool lowMemory = false;
    // Tells the user that a message goes to the received folder without a window.
    static void tellNoRoomForWindow();

    // SaveNewMessage could not store the message: the window holds its only copy.
    bool saveFailed = false;

    // Menu bar with the File and Help menus (their entries come with the commands). The menus
    // themselves are made when the pointer first comes onto the bar, Alt is first held or a menu
    // is first used; their entries and shortcuts exist from the start.
    Control<QMenuBar> menuBar{this};
    Control<QMenu> mnuFile{this};
    Control<QMenu> mnuHelp{this};
    // The client area: every position below is in its pixels.
    Control<DrawnArea> client{this};

    // Toolbar band and lines (drawn).
    Control<DrawnControl> Frame1{this};
    Control<DrawnControl> Line1{this};
    Control<DrawnControl> Line2{this};
    Control<DrawnControl> Line4{this};

    // The toolbar: six buttons, one pair of picture arrays whose pictures the loading
    // takes from the picture store for the toolbar style. The client area draws the rest
    // pictures until the picture boxes are first needed: the pointer comes over a picture, or
    // a caller asks for a box.
    Control<ImageToolbar> imageToolbar{this};
    PictureBox *but(int i) const;     // rest pictures 1..6 (asking makes the boxes)
    PictureBox *butOver(int i) const; // hover pictures 1..6, with the tool tips
    // Makes the toolbar's picture boxes in the drawn pictures' place (once).
    void ensureToolbarBoxes();
    bool hasToolbarBoxes() const { return toolbarBoxesMade; }
    // Greyed button 6, laid over it once acknowledged (made then).
    Control<PictureBox> ackDisable{this, &frmServerWindow::makeAckDisable};
    Control<PictureBox> brannockLogo{this};

    // Captions (drawn).
    Control<DrawnControl> subjectLabel{this};
    Control<DrawnControl> nameLabel{this};
    Control<DrawnControl> companyLabel{this};
    Control<DrawnControl> accountNumLabel{this};
    Control<DrawnControl> phoneNumLabel{this};
    Control<DrawnControl> extLabel{this};
    Control<DrawnControl> faxNumLabel{this};
    Control<DrawnControl> manualFaxLabel{this};
    Control<DrawnControl> telephonedLabel{this};
    Control<DrawnControl> cameToSeeYouLabel{this};
    Control<DrawnControl> returnedYourCallLabel{this};
    Control<DrawnControl> pleaseCallLabel{this};
    Control<DrawnControl> willCallAgainLabel{this};
    Control<DrawnControl> wantsToSeeYouLabel{this};
    Control<DrawnControl> messageLabel{this};

    // Value boxes (drawn).
    Control<DrawnControl> lblSubject{this};
    Control<DrawnControl> lblName{this};
    Control<DrawnControl> lblCompany{this};
    Control<DrawnControl> lblAccountNum{this};
    Control<DrawnControl> lblPhoneNum{this};
    Control<DrawnControl> lblExt{this};
    Control<DrawnControl> lblFaxNum{this};
    Control<DrawnControl> lblDateReceived{this};
    // Never shown; use setTimeReceived() so that the title follows.
    Control<DrawnControl> lblTimeReceived{this};
    Control<PlainTextView> txtMessage{this};
    Control<DrawnControl> dorvaneImage{this};

    // Ticked check-box pictures (drawn; hidden and disabled until a caller sets the flag), in
    // payload order: telephoned, came to see you, wants to see you, please call, returned
    // your call, will call again, manual fax.
    Control<DrawnControl> telephonedChecked{this};
    Control<DrawnControl> cameToSeeYouChecked{this};
    Control<DrawnControl> wantsToSeeYouChecked{this};
    Control<DrawnControl> pleaseCallChecked{this};
    Control<DrawnControl> returnedYourCallChecked{this};
    Control<DrawnControl> willCallAgainChecked{this};
    Control<DrawnControl> manualFaxChecked{this};
    std::array<DrawnControl *, 7> checkedPictures() const;
    // The empty boxes beneath them, always shown, same order.
    Control<DrawnControl> telephonedUnchecked{this};
    Control<DrawnControl> cameToSeeYouUnchecked{this};
    Control<DrawnControl> wantsToSeeYouUnchecked{this};
    Control<DrawnControl> pleaseCallUnchecked{this};
    Control<DrawnControl> returnedYourCallUnchecked{this};
    Control<DrawnControl> willCallAgainUnchecked{this};
    Control<DrawnControl> manualFaxUnchecked{this};
    std::array<DrawnControl *, 7> uncheckedPictures() const;
    Control<DrawnControl> mustAcknowledgeChecked{this};
    Control<DrawnControl> mustAcknowledgeLabel{this};

    // Sets lblTimeReceived's text; a change appends " - " and the text to the title.
    void setTimeReceived(const QString &text);
    void lblTimeReceived_Change();

    // The one way in and out of the window's message. fillMessage() sets the title ("From: "
    // and the sender), the hidden fields, the value boxes, a ticked picture (shown and enabled)
    // for every set check, the must-acknowledge mark, the text, the date and then the time;
    // the controls take it at once when they exist, else when they are made. message() gives
    // it back as the hidden fields and the controls hold it now, the text exactly as it came
    // (its line breaks as they are).
    void fillMessage(const Message &message);
    Message message() const;
    // Makes the controls now (once); every use of a control does this by itself.
    void ensureControls();
    bool hasControls() const { return controlsBuilt; }
    // Showing the window makes its controls first.
    void setVisible(bool visible) override;

    // Settings read once at load and kept for the window's life (empty when yourdata.dat
    // is missing, yourData's own values when it cannot be read).
    yourData settings;
    bool haveSettings = false; // yourdata.dat is there (read or not)

    // Toolbar handlers (button Index 1..6).
    void but_MouseMove(int Index, Qt::MouseButtons Button);
    void timer_Timer();

    // Commands the toolbar buttons run (button 1 runs mnuNewMessage_Click). Virtual so that
    // tests can see which command a button ran.
    virtual void mnuNewMessage_Click();
    virtual void mnuOpenOldMessage_Click();
    virtual void mnuPrintMessage_Click();
    virtual void mnuReplyTo_Click();
    virtual void mnuForwardTo_Click();
    virtual void mnuAcknowledge_Click();

    // The File and Help menus' entries (the File menu also pops up on a right click on the
    // window's background), the logo's click and the read-only message text. Runs once;
    // later calls do nothing.
    void createMenus();
    // Makes the File and Help menus and puts the entries into them (once).
    void ensureMenus();
    Control<QAction> mnuNewMessage{this};
    Control<QAction> mnuOpenOldMessage{this};
    Control<QAction> mnuBreak1{this};
    Control<QAction> mnuForwardTo{this};
    Control<QAction> mnuReplyTo{this};
    Control<QAction> mnuAcknowledge{this};
    Control<QAction> mnuBreak2{this};
    Control<QAction> mnuPrintMessage{this};
    Control<QAction> mnuLineUp{this};
    Control<QAction> mnuBreak3{this};
    Control<QAction> mnuClose{this};
    Control<QAction> mnuMessageHelp{this};
    Control<QAction> mnuAboutMessage{this};

    // The other commands.
    void mnuLineUp_Click();
    void mnuClose_Click();
    void mnuMessageHelp_Click();
    void mnuAboutMessage_Click();
    void brannockLogo_Click();
    // A mouse button pressed on the window's own background (X, Y: pixels of the client area).
    void Form_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Key rules of the message text: a key code or character set to 0 is discarded.
    void txtMessage_KeyDown(int &KeyCode, Qt::KeyboardModifiers Shift);
    void txtMessage_KeyPress(int &KeyAscii);

    // Adds the sender to the address book (first activation).
    void autoAddSender();

    // Stores the window's message alone as an unread file.
    void SaveNewMessage();
    // SaveNewMessage's second half, also for a message the listener stored with others: the
    // outcome of storing it (its path, or what went wrong).
    void messageStored(const Result<QString> &result);
    void ShowMessage();
    void PlayWav();
    // After every change of size or state: the password on restoring a minimised window
    // in the "min" style, and the fixed size.
    void Form_Resize();
    // The fixed outer size in pixels (4890 x 4980 twips; 4890 x 5171 for "pictures and text").
    QSize fixedOuterSize() const;

    bool isLoadingWindow() const { return loadingWindow; }
    bool isActivatedOnce() const { return activatedOnce; }

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(bool &cancel, CloseReason reason) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // The settings given at creation, until the loading takes them.
    std::optional<yourData> m_givenSettings;
    void buildControls();
    // The menu bar's and the window's hooks that make the menus, the read-only message text,
    // the File menu on a right click on the background, the toolbar's drawn rest pictures and
    // the logo's click (createMenus' second half).
    void hookEvents();
    void applyToolbarStyle();
    PictureBox *makeAckDisable();
    void applyColors();
    void turnIntoReadFile();
    // An acknowledgement that could not be delivered: the message is unacknowledged again.
    void acknowledgementFailed(const Flag &mustReplyBefore);
    // The stored message noted as acknowledged (or, when acknowledged is false, as waiting for
    // its acknowledgement again), wherever the file is by then.
    static void noteAcknowledgement(const std::shared_ptr<QString> &file, bool acknowledged);
    // Holds the outer size (frame included) at fixedOuterSize().
    void applyFixedSize();

    bool activatedOnce = false;
    // What the message's text takes of the program's budget for the windows' text, given back
    // when the window goes.
    WindowTextBudget::Share textShare;
    // Where the message's file is now (it moves when it becomes a read file), shared with the
    // acknowledgement on its way, whose record follows the file there, also after the window has
    // gone.
    std::shared_ptr<QString> storedFile;
    bool loadingWindow = false;
    bool inResize = false;
    bool controlsBuilt = false;
    bool menusBuilt = false;
    bool dying = false;
    // The menu bar's titles; each takes its menu when the menus are made.
    QAction *fileTitle = nullptr;
    QAction *helpTitle = nullptr;
    Message pending; // what fillMessage() keeps until the controls exist
    bool hasPending = false;
    void applyContent(const Message &message);
    QString timeReceived = QStringLiteral("12:00:00 AM");
    // The greyed acknowledge picture and its left for the toolbar style, until it is made.
    QPixmap ackDisablePicture;
    int ackDisableLeft = 175;
    // Each button's rest and hover pictures and left for the toolbar style, and the drawn rest
    // pictures that stand in for the boxes until they are made (index 0 unused).
    struct RestLook {
        QPixmap picture, hover;
        int left = 0;
        bool set = false;
    };
    std::array<RestLook, 7> restLooks;
    std::array<DrawnControl *, 7> restPictures{};
    bool toolbarBoxesMade = false;
    // The drawn rest picture a press began on: it gets the pointer's moves until the release,
    // as its box would.
    int restHeld = 0;
    int restPictureAt(const QPoint &at) const;
    void setRestLook(int i, const QPixmap &picture, const QPixmap &hover, int left);
    void putRestLook(int i);
    bool restPictureEvent(QEvent *event);
};

template <class T> T *Control<T>::get() const
{
    m_owner->ensureControls();
    if (!m_control && m_maker)
        m_control = (m_owner->*m_maker)();
    return m_control;
}

// The menus are made on their own first use, after the other controls.
template <> inline QMenu *Control<QMenu>::get() const
{
    m_owner->ensureMenus();
    return m_control;
}
