#pragma once
// The window of one received or stored message. Callers create it (the loading runs in
// the constructor's load() call), fill its fields, place it and announce or show it.
// The contents are laid out in pixels on the client area below the menu bar.
#include "platform/Form.h"
#include "settings/yourData.h"

#include <QString>
#include <array>

class QLabel;
class QTextEdit;
class QFrame;
class QTimer;
class QMenuBar;
class QMenu;
class ImageToolbar;
class PictureBox;

class frmServerWindow : public Form {
    Q_OBJECT
public:
    // Creates the window and runs its loading. It is not visible yet.
    frmServerWindow();
    ~frmServerWindow() override;

    // Test seam: the next n windows fail to set up, as when the system runs out of
    // resources for windows.
    static void failNextLoads(int n);

    // Hidden fields.
    QString fromName;
    QString fromAddress;
    QString urgent;      // "1" for urgent
    QString mustReply;   // "1": must be acknowledged
    QString outfile;     // full path of the unread file
    QString openMessage; // "open" when opened from the message manager
    QString t, l;        // cascade top and left, twips, as numbers

    // Menu bar with the File and Help menus (their entries come with the commands).
    QMenuBar *menuBar = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *mnuHelp = nullptr;
    // The client area: every position below is in its pixels.
    QWidget *client = nullptr;

    // Toolbar band and lines.
    QFrame *Frame1 = nullptr;
    QFrame *Line1 = nullptr;
    QFrame *Line2 = nullptr;
    QFrame *Line4 = nullptr;

    // The toolbar: six buttons, one pair of picture arrays whose pictures the loading
    // takes from the picture store for the toolbar style.
    ImageToolbar *imageToolbar = nullptr;
    PictureBox *but(int i) const;     // rest pictures 1..6
    PictureBox *butOver(int i) const; // hover pictures 1..6, with the tool tips
    PictureBox *ackDisable = nullptr; // greyed button 6, laid over it once acknowledged
    PictureBox *brannockLogo = nullptr;

    // Captions.
    QLabel *subjectLabel = nullptr;
    QLabel *nameLabel = nullptr;
    QLabel *companyLabel = nullptr;
    QLabel *accountNumLabel = nullptr;
    QLabel *phoneNumLabel = nullptr;
    QLabel *extLabel = nullptr;
    QLabel *faxNumLabel = nullptr;
    QLabel *manualFaxLabel = nullptr;
    QLabel *telephonedLabel = nullptr;
    QLabel *cameToSeeYouLabel = nullptr;
    QLabel *returnedYourCallLabel = nullptr;
    QLabel *pleaseCallLabel = nullptr;
    QLabel *willCallAgainLabel = nullptr;
    QLabel *wantsToSeeYouLabel = nullptr;
    QLabel *messageLabel = nullptr;

    // Value boxes.
    QLabel *lblSubject = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblCompany = nullptr;
    QLabel *lblAccountNum = nullptr;
    QLabel *lblPhoneNum = nullptr;
    QLabel *lblExt = nullptr;
    QLabel *lblFaxNum = nullptr;
    QLabel *lblDateReceived = nullptr;
    // Never shown; use setTimeReceived() so that the title follows.
    QLabel *lblTimeReceived = nullptr;
    QTextEdit *txtMessage = nullptr;
    QLabel *dorvaneImage = nullptr;

    // Ticked check-box pictures (hidden and disabled until a caller sets the flag), in
    // payload order: telephoned, came to see you, wants to see you, please call, returned
    // your call, will call again, manual fax.
    QLabel *telephonedChecked = nullptr;
    QLabel *cameToSeeYouChecked = nullptr;
    QLabel *wantsToSeeYouChecked = nullptr;
    QLabel *pleaseCallChecked = nullptr;
    QLabel *returnedYourCallChecked = nullptr;
    QLabel *willCallAgainChecked = nullptr;
    QLabel *manualFaxChecked = nullptr;
    std::array<QLabel *, 7> checkedPictures() const;
    // The empty boxes beneath them, always shown, same order.
    QLabel *telephonedUnchecked = nullptr;
    QLabel *cameToSeeYouUnchecked = nullptr;
    QLabel *wantsToSeeYouUnchecked = nullptr;
    QLabel *pleaseCallUnchecked = nullptr;
    QLabel *returnedYourCallUnchecked = nullptr;
    QLabel *willCallAgainUnchecked = nullptr;
    QLabel *manualFaxUnchecked = nullptr;
    std::array<QLabel *, 7> uncheckedPictures() const;
    QLabel *mustAcknowledgeChecked = nullptr;
    QLabel *mustAcknowledgeLabel = nullptr;

    // Sets lblTimeReceived's text; a change appends " - " and the text to the title.
    void setTimeReceived(const QString &text);
    void lblTimeReceived_Change();

    // Settings read once at load and kept for the window's life (empty when yourdata.dat
    // is missing).
    yourData settings;
    bool haveSettings = false;

    // Toolbar handlers (button Index 1..6).
    void but_MouseMove(int Index, Qt::MouseButtons Button);
    void butOver_MouseDown(int Index, Qt::MouseButton Button);
    void butOver_MouseUp(int Index, Qt::MouseButton Button);
    void timer_Timer();

    // Commands the toolbar buttons run (button 1 runs mnuNewMessage_Click). Virtual so that
    // tests can see which command a button ran.
    virtual void mnuNewMessage_Click();
    virtual void mnuOpenOldMessage_Click();
    virtual void mnuPrintMessage_Click();
    virtual void mnuReplyTo_Click();
    virtual void mnuForwardTo_Click();
    virtual void mnuAcknowledge_Click();

    // Adds the sender to the address book (first activation).
    void autoAddSender();

    // Storing and announcing (the listener calls them in this order).
    void SaveNewMessage();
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

private:
    void buildControls();
    void applyToolbarStyle();
    void applyColors();
    void turnIntoReadFile();
    // Holds the outer size (frame included) at fixedOuterSize().
    void applyFixedSize();

    bool activatedOnce = false;
    bool loadingWindow = false;
    bool inResize = false;
};
