// Storing a message window's message as an unread file.
#include "exchange/frmServerWindow.h"

#include "exchange/frmMessageBox.h"
#include "exchange/frmServer.h"
#include "exchange/messageFile.h"

void frmServerWindow::SaveNewMessage()
{
    messageFile::receivedMessage message;
    message.fromName = fromName;
    message.fromAddress = fromAddress;
    const messageContent content = shownMessage();
    message.lblDateReceived = content.dateReceived;
    message.lblTimeReceived = timeReceived;
    message.urgent = urgent;
    message.mustReply = mustReply;
    message.lblSubject = content.subject;
    message.lblName = content.name;
    message.lblCompany = content.company;
    message.lblAccountNum = content.accountNum;
    message.lblPhoneNum = content.phoneNum;
    message.lblExt = content.ext;
    message.lblFaxNum = content.faxNum;
    // The listener switches a picture on (enabled and shown) for every flag that came as "1".
    message.checked = content.checkEnabled;
    // The text is stored exactly as it came (its line breaks as they are).
    message.txtMessage = content.text;

    frmServer *server = frmServer::instance();
    const messageFile::saveResult result = messageFile::saveNewMessage(server->mainDir, message);
    if (!result.ok()) {
        // Nothing was stored: the window, shown whatever the style, holds the only copy, and with
        // no file named in outfile no rename is tried later.
        outfile.clear();
        saveFailed = true;
        frmMessageBox::Mes(
            QStringLiteral("The message from %1 could not be saved.\n%2").arg(fromName, result.error));
        return;
    }
    outfile = result.path;
}
