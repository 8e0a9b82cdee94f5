#pragma once
// The reply window: a Reply command fills it (caption, the recipient's address and name, the
// subject) and shows it modeless; the user writes the reply and sends it from here. Send hides
// the window and hands the reply to a delivery (sending::handOff), which keeps a Sent copy when
// the settings ask for one; the window unloads once the recipient has confirmed the reply. A
// recipient that cannot be reached is reported by name and the window comes back holding the
// reply, to be sent again or closed.
//
// What goes out (the reply and its Sent copy) is taken when Send is pressed. While a reply is
// on its way its window is no longer the one Reply commands fill: instance() gives them a
// fresh window, so a reply in flight is never changed.
#include "net/delivery.h"
#include "platform/Form.h"
#include "settings/yourData.h"
#include "store/message.h"

#include <QList>
#include <QPointer>
#include <QString>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTextEdit;
class ImageToolbar;
class PictureBox;

class frmReply : public Form
{
    Q_OBJECT
public:
    frmReply();
    ~frmReply() override;

    // The reply window a Reply command fills, loaded and not shown: the newest open reply
    // window that is not delivering a reply, else the shared one, made (again) when needed;
    // while the shared one is delivering, a new window of its own.
    static frmReply *instance();

    // The design caption; callers put their own with setWindowTitle().
    static QString designCaption() { return QStringLiteral("Reply To:"); }

    // Hidden fields filled by the caller.
    QString toAddress; // the recipient's IP address
    QString toName;    // the recipient's name

    // Menus.
    QMenuBar *menuBar = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuSend = nullptr;
    QAction *mnuSendLater = nullptr; // shown, never available
    QAction *mnuBreak1 = nullptr;
    QAction *mnuClose = nullptr;
    QAction *mnuDorvaneHelp = nullptr;
    QAction *mnuAbout = nullptr;

    // Controls, laid out in pixels on the client area below the menu bar (320 x 165; 11 px
    // taller with the taller pictures of "pictures and text").
    QWidget *client = nullptr;
    QFrame *Line1 = nullptr; // the rules above the toolbar band
    QFrame *Line2 = nullptr;
    QFrame *Frame1 = nullptr; // the toolbar band
    QFrame *Line4 = nullptr;  // the rule under it
    // One button, "Send Reply Now", in the three picture families.
    ImageToolbar *imageToolbar = nullptr;
    PictureBox *brannockLogo = nullptr;
    PictureBox *brannockLogoBig = nullptr;
    QLabel *subjectLabel = nullptr;
    QLineEdit *txtSubject = nullptr; // editable, filled in advance by the caller
    QCheckBox *chkUrgent = nullptr;
    QCheckBox *chkMustReply = nullptr;
    QLabel *messageLabel = nullptr;
    QTextEdit *txtMessage = nullptr; // plain text

    // Read at load (empty when yourdata.dat is missing).
    QString ownName;
    QString ownAddress;
    ToolbarStyle toolbarStyle = ToolbarStyle::Unset;

    // True from Send until the reply is delivered (the window then unloads) or has failed.
    bool isDelivering() const { return !m_delivery.isNull(); }
    // The delivery of the reply on its way (nullptr when none).
    Delivery *delivery() const { return m_delivery; }

    // Commands.
    void mnuSend_Click();
    void mnuClose_Click();
    void mnuDorvaneHelp_Click();
    void mnuAbout_Click();
    void brannockLogo_Click();
    // A mouse button pressed on the window's own background (X, Y: pixels of the client area).
    void Form_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // A character typed into the subject box; set to 0 it is refused.
    void txtSubject_KeyPress(int &KeyAscii);

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void Form_QueryUnload(bool &cancel, CloseReason reason) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildControls();
    void applyColors(qint32 background, qint32 text);
    void applyToolbarStyle();
    void toolbarShift();
    // The reply's entry in fMessage.dat leaves the queue (the user has sent it again or closed
    // the window, or it was delivered).
    void releaseQueueEntry();
    // The user closes the window: true when it holds no reply that was not delivered, or when
    // the user confirmed that it is to be discarded (its entry has then left the queue).
    bool discardConfirmed();

    // The reply on its way; the delivery goes on if the window is closed meanwhile.
    QPointer<Delivery> m_delivery;
    // The entry in fMessage.dat (its delivery number; 0: none) that keeps a reply that was not
    // delivered while the window holds it.
    int m_queueDelivery = 0;
};
