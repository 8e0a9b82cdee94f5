/*
 * Builds one message window: the value labels, the hidden and disabled tick pictures, and a
 * read-only text box, then runs the loading from the constructor. The loading either reads the
 * settings or, while the failure counter lasts, marks the start-up window's lowMemory so the
 * caller drops the window. The first activation adds the subject to the title, and each change of
 * the received time appends that time.
 */
#include "exchange/frmServerWindow.h"

#include "exchange/frmServer.h"

#include <QLabel>
#include <QTextEdit>

namespace {
// This counter is shared by all windows: failNextLoads sets it, and each loading uses up one until
// it reaches zero.
int failingLoads = 0;
}

void frmServerWindow::failNextLoads(int n) { failingLoads = n; }

frmServerWindow::frmServerWindow() : Form(QStringLiteral("ServerWindow"))
{
    setWindowTitle(QStringLiteral("Message from:"));
    auto label = [this]() { return new QLabel(this); };
    lblSubject = label();
    lblName = label();
    lblCompany = label();
    lblAccountNum = label();
    lblPhoneNum = label();
    lblExt = label();
    lblFaxNum = label();
    lblDateReceived = label();
    lblTimeReceived = label();
    lblTimeReceived->hide();
    // A caller shows and enables only the flags a message sets; the rest stay hidden and disabled.
    for (QLabel **p : {&telephonedChecked, &cameToSeeYouChecked, &wantsToSeeYouChecked, &pleaseCallChecked,
                       &returnedYourCallChecked, &willCallAgainChecked, &manualFaxChecked, &mustAcknowledgeChecked,
                       &mustAcknowledgeLabel}) {
        *p = label();
        (*p)->hide();
        (*p)->setEnabled(false);
    }
    txtMessage = new QTextEdit(this);
    txtMessage->setReadOnly(true);
    // Runs Form_Load, so settings or the failure mark are in place before the constructor returns.
    load();
}

frmServerWindow::~frmServerWindow() = default;

std::array<QLabel *, 7> frmServerWindow::checkedPictures() const
{
    return {telephonedChecked, cameToSeeYouChecked, wantsToSeeYouChecked, pleaseCallChecked,
            returnedYourCallChecked, willCallAgainChecked, manualFaxChecked};
}

void frmServerWindow::setTimeReceived(const QString &text)
{
    // Setting the same text twice appends it to the title only once.
    if (lblTimeReceived->text() == text)
        return;
    lblTimeReceived->setText(text);
    lblTimeReceived_Change();
}

void frmServerWindow::lblTimeReceived_Change()
{
    // This appends rather than replaces, so every change adds another " - " and time.
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + lblTimeReceived->text());
}

void frmServerWindow::Form_Load()
{
    loadingWindow = true;
    // For example, after failNextLoads(2) the first two windows mark "lowMem" and skip the
    // settings, and the third loads normally.
    if (failingLoads > 0) {
        --failingLoads;
        frmServer::instance()->lowMemory = QStringLiteral("lowMem");
        return;
    }
    // A missing or unreadable yourdata.dat leaves haveSettings false.
    if (auto data = loadYourData(frmServer::instance()->mainDir)) {
        settings = *data;
        haveSettings = true;
    }
}

void frmServerWindow::Form_Activate()
{
    if (!activatedOnce) {
        activatedOnce = true;
        setWindowTitle(windowTitle() + u' ' + lblSubject->text());
    }
    // loadingWindow stays true from the loading until the first activation.
    loadingWindow = false;
}

