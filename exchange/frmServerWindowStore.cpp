// Storing a message window's message as an unread file.
#include "exchange/frmServerWindow.h"

#include "exchange/frmMessageBox.h"
#include "exchange/frmServer.h"
#include "exchange/messageFile.h"

#include <QTextDocument>
#include <QTextEdit>

namespace
{

// A message text as it is stored: every line break becomes CR LF. Breaks are what the text
// box makes a break of (CR LF, LF, CR, the Unicode paragraph and line separators and the
// frame marks), so a text taken from the box (its raw text, in which characters such as the
// no-break space stand as they came) and the same text before it went into the box give the
// same bytes.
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
    message.txtMessage = storedText(hasControls() ? txtMessage->document()->toRawText() : content.text);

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
