#include "compose/frmNewMessage.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

namespace {
frmNewMessage::HandOffFunction &handOffOverride()
{
    static frmNewMessage::HandOffFunction f;
    return f;
}
} // namespace

QString frmNewMessage::designCaption() { return QStringLiteral("Dorvane(tm) - New Message"); }

frmNewMessage::frmNewMessage() : Form(QStringLiteral("NewMessage"))
{
    setWindowTitle(designCaption());
    client = new QWidget(this);
    auto check = [this](const QString &caption) { return new QCheckBox(caption, client); };
    auto edit = [this]() { return new QLineEdit(client); };
    chkUrgent = check(QStringLiteral("Urgent"));
    chkMustReply = check(QStringLiteral("Must Acknowledge"));
    txtSubject = edit();
    txtName = edit();
    txtCompany = edit();
    txtAccountNum = edit();
    txtPhoneNum = edit();
    txtExt = edit();
    txtFaxNum = edit();
    chkTelephoned = check(QStringLiteral("Telephoned"));
    chkCameToSeeYou = check(QStringLiteral("Came to see you"));
    chkWantsToSeeYou = check(QStringLiteral("Wants to see you"));
    chkPleaseCall = check(QStringLiteral("Please call"));
    chkReturnedYourCall = check(QStringLiteral("Returned your call"));
    chkWillCallAgain = check(QStringLiteral("Will call again"));
    chkManualFax = check(QStringLiteral("Manual Fax"));
    txtMessage = new QTextEdit(client);
    txtMessage->setAcceptRichText(false);
    tabs = new QTabWidget(client);
    lstEmployees = new QListWidget();
    lstGroups = new QListWidget();
    tabs->addTab(lstEmployees, QStringLiteral("To:"));
    tabs->addTab(lstGroups, QStringLiteral("Groups"));
    for (auto *l : {&subjectLabel, &nameLabel, &companyLabel, &accountNumLabel, &phoneNumLabel, &extLabel,
                    &faxNumLabel, &messageLabel})
        *l = new QLabel(client);
    menuBar = new QMenuBar(this);
    mnuFile = menuBar->addMenu(QStringLiteral("&File"));
    mnuEdit = menuBar->addMenu(QStringLiteral("&Edit"));
    mnuHelp = menuBar->addMenu(QStringLiteral("&Help"));
    mnuOpenMessage = mnuFile->addAction(QStringLiteral("&View Old Messages..."));
    mnuSendNow = mnuFile->addAction(QStringLiteral("Send Message Now"));
    mnuSendLater = mnuFile->addAction(QStringLiteral("Send Message Later..."));
    mnuPrint = mnuFile->addAction(QStringLiteral("Print this Message..."));
    mnuClose = mnuFile->addAction(QStringLiteral("Close"));
    mnuSettings = mnuEdit->addAction(QStringLiteral("Settings..."));
    mnuDorvaneHelp = mnuHelp->addAction(QStringLiteral("Dorvane Help..."));
    mnuAboutMessage = mnuHelp->addAction(QStringLiteral("&About Dorvane..."));
    mnuSendNow->setEnabled(false);
    mnuSendLater->setEnabled(false);
    timer = new QTimer(this);
    timer->setInterval(100);
}

frmNewMessage::~frmNewMessage() = default;

void frmNewMessage::setHeight(int twips) { m_heightTwips = twips; }
void frmNewMessage::Form_Load() {}
void frmNewMessage::Form_Activate() {}
void frmNewMessage::applyToolbarStyle() {}
void frmNewMessage::toolbarShift() {}
void frmNewMessage::resizeForm() {}
void frmNewMessage::Form_Resize() {}
void frmNewMessage::lstEmployees_Click() {}
void frmNewMessage::lstgroups_Click() {}
void frmNewMessage::mnuSendNow_Click() {}
void frmNewMessage::SendMessage() {}
void frmNewMessage::SendData() {}
void frmNewMessage::mnuSendLater_Click() {}
void frmNewMessage::mnuOpenMessage_Click() {}
void frmNewMessage::mnuPrint_Click() {}
void frmNewMessage::mnuClose_Click() {}
void frmNewMessage::mnuSettings_Click() {}
void frmNewMessage::mnuDorvaneHelp_Click() {}
void frmNewMessage::mnuAboutMessage_Click() {}
QString frmNewMessage::messageText() const { return QString(); }
void frmNewMessage::setSenderHandOff(HandOffFunction handOff) { handOffOverride() = std::move(handOff); }
void frmNewMessage::resizeEvent(QResizeEvent *event) { Form::resizeEvent(event); }
void frmNewMessage::changeEvent(QEvent *event) { Form::changeEvent(event); }
void frmNewMessage::buildControls() {}
void frmNewMessage::buildToolbarStrip() {}
void frmNewMessage::buildMenus() {}
void frmNewMessage::noSelectionState() {}
void frmNewMessage::applyColors() {}
void frmNewMessage::loadAddressBook() {}
void frmNewMessage::loadGroups() {}
void frmNewMessage::shiftBody(int) {}
QSize frmNewMessage::clientSizeForHeight(int) const { return QSize(); }
void frmNewMessage::handOverToSender(const SenderHandOff &) {}
