#pragma once
// The reply window: one shared window that a Reply command fills (caption, the recipient's
// address and name, the subject) and shows modeless. The user writes the reply's text here.
#include "platform/Form.h"
#include "settings/yourData.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;

class frmReply : public Form
{
    Q_OBJECT
public:
    frmReply();
    ~frmReply() override;

    // The shared reply window, created and loaded on first touch (and again after it was
    // unloaded). Not shown.
    static frmReply *instance();

    // The design caption; callers put their own with setWindowTitle().
    static QString designCaption() { return QStringLiteral("Reply To:"); }

    // Hidden fields filled by the caller.
    QString toAddress; // the recipient's IP address
    QString toName;    // the recipient's name

    // Controls, laid out in pixels on the client area below the menu bar.
    QWidget *client = nullptr;
    QLabel *subjectLabel = nullptr;
    QLineEdit *txtSubject = nullptr; // editable, filled in advance by the caller
    QCheckBox *chkUrgent = nullptr;
    QCheckBox *chkMustReply = nullptr;
    QLabel *messageLabel = nullptr;
    QTextEdit *txtMessage = nullptr; // plain text

    // Settings read at load (empty when yourdata.dat is missing).
    QString ownName;
    QString ownAddress;
    bool saveSentSetting = false;
    ToolbarStyle toolbarStyle = ToolbarStyle::Unset;

protected:
    void Form_Load() override;
};
