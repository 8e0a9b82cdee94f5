/*
 * Opens the compose form filled with a copy of a received message whose subject is prefixed "Fwd:
 * ". It keeps the urgent and must-reply choices already on the form.
 */
#include "compose/Forwarding.h"

#include "compose/frmNewMessage.h"

namespace forwarding
{

void forwardMessage(const Message &message)
{
    frmNewMessage *compose = frmNewMessage::instance();
    compose->setWindowTitle(QStringLiteral("Forward message from: ") + message.fromName);
    Message forwarded = message;
    forwarded.txtSubject = QStringLiteral("Fwd: ") + message.txtSubject;
    const Message composing = compose->message();
    forwarded.chkUrgent = composing.chkUrgent;
    forwarded.chkMustReply = composing.chkMustReply;
    compose->fillMessage(forwarded);
    compose->show();
}

} // namespace forwarding
