#pragma once
// The window of one received or stored message. Callers create it (the loading runs in
// the constructor's load() call), fill its fields, place it and announce or show it.
#include "platform/Form.h"
#include "settings/yourData.h"

#include <QString>
#include <array>

class QLabel;
class QTextEdit;
class QFrame;
class QTimer;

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

    // Value boxes and captions.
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
    QLabel *mustAcknowledgeChecked = nullptr;
    QLabel *mustAcknowledgeLabel = nullptr;

    // Sets lblTimeReceived's text; a change appends " - " and the text to the title.
    void setTimeReceived(const QString &text);
    void lblTimeReceived_Change();

    // Settings read once at load and kept for the window's life (empty when yourdata.dat
    // is missing).
    yourData settings;
    bool haveSettings = false;

    // Storing and announcing (the listener calls them in this order).
    void SaveNewMessage();
    void ShowMessage();
    void PlayWav();

protected:
    void Form_Load() override;
    void Form_Activate() override;

private:
    bool activatedOnce = false;
    bool loadingWindow = false;
};
