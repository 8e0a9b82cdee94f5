// Storing a message window's message as an unread file.
#include "exchange/frmServerWindow.h"

#include "exchange/frmMessageBox.h"
#include "exchange/frmServer.h"
#include "exchange/messageFile.h"

#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

namespace
{

// The text box's plain text with each of its line breaks as CR LF. The raw text is used so
// that characters such as the no-break space are stored as they came.
QString storedText(const QTextEdit *box)
{
    QString text = box->document()->toRawText();
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x2029: // paragraph separator: a line break of the text
        case 0x2028: // line separator
        case u'\n':
            out += QStringLiteral("\r\n");
            break;
        case 0xfdd0: // frame markers hold nothing of the text
        case 0xfdd1:
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

void frmServerWindow::SaveNewMessage()
{
    messageFile::receivedMessage message;
    message.fromName = fromName;
    message.fromAddress = fromAddress;
    message.lblDateReceived = lblDateReceived->text();
    message.lblTimeReceived = lblTimeReceived->text();
    message.urgent = urgent;
    message.mustReply = mustReply;
    message.lblSubject = lblSubject->text();
    message.lblName = lblName->text();
    message.lblCompany = lblCompany->text();
    message.lblAccountNum = lblAccountNum->text();
    message.lblPhoneNum = lblPhoneNum->text();
    message.lblExt = lblExt->text();
    message.lblFaxNum = lblFaxNum->text();
    // The listener switches a picture on (enabled and shown) for every flag that came as "1".
    const auto pictures = checkedPictures();
    for (size_t i = 0; i < pictures.size(); ++i)
        message.checked[i] = pictures[i]->isEnabledTo(this);
    message.txtMessage = storedText(txtMessage);

    frmServer *server = frmServer::instance();
    const messageFile::saveResult result = messageFile::saveNewMessage(server->mainDir, message);
    if (!result.ok()) {
        // Nothing was stored; the window still shows the message, and with no file named in
        // outfile no rename is tried later.
        outfile.clear();
        frmMessageBox::Mes(
            QStringLiteral("The message from %1 could not be saved.\n%2").arg(fromName, result.error));
        return;
    }
    outfile = result.path;
}
