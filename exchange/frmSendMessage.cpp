/*
 * A form that sends a message on a given port; handOff decides which instance a caller gets, and
 * setSendNow can start sending at once.
 */
#include "exchange/frmSendMessage.h"

#include "platform/socketControl.h"

frmSendMessage::frmSendMessage(quint16 port)
    : Form(QStringLiteral("SendMessage")), m_port(port)
{
    // The socket control is made when the delivery code lands.
}

frmSendMessage::~frmSendMessage() = default;

frmSendMessage *frmSendMessage::handOff()
{
    // When the shared single form is already loaded, a new separate form is returned so the loaded
    // one is left alone; otherwise the shared single is returned, created when needed.
    if (frmSendMessage *shared = Form::existingSingle<frmSendMessage>(); shared && shared->isLoaded())
        return new frmSendMessage();
    return Form::single<frmSendMessage>();
}

frmSendMessage *frmSendMessage::existingShared() { return Form::existingSingle<frmSendMessage>(); }

void frmSendMessage::setOrigin(frmNewMessage *window) { Q_UNUSED(window); }

void frmSendMessage::setSendNow(bool value)
{
    // Setting the flag to true also runs sendNow_Click at once; false only stores it.
    sendNow = value;
    if (value)
        sendNow_Click();
}

void frmSendMessage::Form_Load() {}
void frmSendMessage::sendNow_Click() {}
void frmSendMessage::winsock_Connect() {}
void frmSendMessage::winsock_SendComplete() {}
void frmSendMessage::winsock_Error(int, const QString &) {}
void frmSendMessage::SaveSentMessage() {}
void frmSendMessage::GetStuff() {}
void frmSendMessage::SendLaterOpen() {}
QString frmSendMessage::nameFor(const QString &) const { return {}; }
void frmSendMessage::advance() {}
void frmSendMessage::endChain() {}
