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

// The same for a text not yet put into a text box: the line breaks that the box would make
// of it (CR LF, LF, CR and the Unicode paragraph, line and frame marks) become CR LF.
QString storedText(const QString &plain)
{
    QString out;
    out.reserve(plain.size() + plain.size() / 16);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        switch (c.unicode()) {
        case u'\r':
            if (i + 1 < plain.size() && plain.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\r\n");
            break;
        case u'\n':
        case 0x2029:
        case 0x2028:
        case 0xfdd0:
        case 0xfdd1:
            out += QStringLiteral("\r\n");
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
    message.txtMessage = hasControls() ? storedText(txtMessage) : storedText(content.text);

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
