#pragma once
// The send-time dialog "Send at what date and time?": a calendar of today and the next 28
// days and a time of day in 12-hour form with a spinner. One window, not modal and without
// an owner; loaded when first shown and unloaded by OK, Cancel or its close box.
//
// It works in one of two modes:
//  - append (txtChangeDateTime empty): OK queues the message of the new-message window that
//    asked for it (sendLater) for the chosen moment, to the addresses in txtToAddress, and
//    closes that window;
//  - change (txtChangeDateTime "change"): OK gives the queued message that the message
//    manager pointed at (changeSendTime) the chosen moment; no new-message window is touched.
// In both, OK then restarts the scheduled-send timer at 5 s and closes the dialog. Every
// refusal and failure is reported through the message box and writes nothing.
//
// Callers:
//   frmSendTime::instance()->sendLater(this, recipientAddresses());   // Send Message Later
//   frmSendTime::instance()->changeSendTime(entryNumber, entryLines); // Send Date and Time
#include "platform/Form.h"
#include "store/queueStore.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class UpDown;
class frmNewMessage;

class frmSendTime : public Form
{
    Q_OBJECT
public:
    frmSendTime();
    ~frmSendTime() override;

    // The one dialog (created on first touch and again after it was unloaded; not loaded).
    static frmSendTime *instance() { return Form::single<frmSendTime>(); }

    static QString designCaption() { return QStringLiteral("Send at what date and time?"); }

    // ---- The callers' side ----
    // Send Later of a new-message window: shows the dialog (loading it when needed), makes
    // window the one OK serves and adds "," and each address not yet on the recipient line
    // (compared as whole addresses) to the end of txtToAddress. Recipients of an earlier
    // Send Later of the same window stay; a Send Later of another window, or one that comes
    // while a change of a send time is pending, starts the recipient line afresh and puts the
    // dialog in append mode.
    void sendLater(frmNewMessage *window, const QStringList &addresses);
    // "Send Date and Time" of the message manager: shows the dialog (loading it when needed)
    // and puts it in change mode for the queued entry the manager listed as entryNumber with
    // entryLines (queueFile::queueEntry::entryLines(): from the recipient line to the last
    // text line). OK finds that entry again by its lines, wherever it stands in the queue by
    // then; a pending Send Later is dropped.
    void changeSendTime(int entryNumber, const QStringList &entryLines);
    // The new-message window OK serves in append mode (nullptr when none or closed).
    frmNewMessage *servedWindow() const;

    // ---- Controls ----
    QGroupBox *fraDate = nullptr;
    QGroupBox *fraTime = nullptr;
    QLabel *lblMonth = nullptr;
    QWidget *calendarBox = nullptr;
    std::array<QLabel *, 7> columnHeads{};
    // The day cells d(1) .. d(35), five rows of seven from Sunday to Saturday; index 0 unused.
    // Each carries its date tag ("M/d/yyyy") in Tag().
    std::array<QLabel *, 36> d{};
    QWidget *timeBox = nullptr;
    QLineEdit *hr = nullptr;
    QLabel *colon = nullptr;
    QLineEdit *min = nullptr;
    QLabel *am_pm = nullptr;
    UpDown *upDown = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
    QLabel *lblHint = nullptr;

    // ---- Hidden fields ----
    QString txtChangeDateTime; // "change" selects the change mode; empty when loaded
    QString txtToAddress; // the recipient line (",10.0.0.5,10.0.0.7"), or in change mode the entry's number
    QStringList changeEntryLines; // change mode: the entry's lines as the manager read them

    // ---- Form-level state ----
    int selectedDay = 0; // 1..35; today's cell once loaded
    QString timeField;   // "hour", "min", "ampm" or "" (the spinner then does nothing)

    // The date tag of day cell k ("" for an empty cell).
    QString Tag(int k) const;

    // ---- Events ----
    void d_Click(int Index);
    void lblMonth_Change();
    void cmdOk_Click();
    void cmdCancel_Click();
    void hr_Click();
    void min_Click();
    void am_pm_Click();
    // A typed character; set to 0 it is dropped.
    void hr_KeyPress(int &KeyAscii);
    void min_KeyPress(int &KeyAscii);
    void hr_Change();
    void min_Change();
    void hr_LostFocus();
    void min_LostFocus();
    void upDown_UpClick();
    void upDown_DownClick();
    void upDown_Change();
    // Moves day cell k past the end of the month into the next month.
    void checkMonth(int k);

    // The length of a month of the Gregorian calendar.
    static int monthLength(int month, int year);
    static QString monthName(int month); // "January" .. "December"

protected:
    void Form_Load() override;
    // The user's close waits while a change of the queue is under way (its answer decides
    // whether the dialog and its window close).
    void Form_QueryUnload(bool &cancel, CloseReason reason) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void setMonth(int month);
    void drawDay(int k, bool selected);
    void drawAmPm(bool highlighted);
    // The time as the boxes give it ("9:05:00 AM"), once hour and minute are in range.
    bool chosenTime(QString *time) const;
    void appendEntry(const QString &scheduleLine);
    void changeEntry(const QString &scheduleLine);
    void changedEntry(const QueueStore::WriteResult &result);
    // Restarts the timer, closes the served window when one is given, then the dialog.
    void finish(frmNewMessage *served);

    std::array<QString, 36> m_tags;
    QPointer<frmNewMessage> m_served;
    int m_day = 0, m_month = 0, m_year = 0; // today when the dialog was loaded
};
