#pragma once
// What a compose window hands to a new hidden sender (through the program's sender factory,
// ProgramOptions::senderFactory): the message, the addresses joined by "," (no leading or
// trailing comma), the first of them, the window it came from and how to give the message back.
// The sender joins the message to wire text only at its socket.
#include "platform/Form.h"
#include "store/message.h"

#include <QPointer>
#include <QString>
#include <functional>

struct SenderHandOff {
    Message message;
    QString toAddress;
    QString sendAddress;
    // The window the message came from: the sender unloads it once every recipient has the
    // message, unless it has been shown again meanwhile.
    QPointer<Form> origin;
    // Shows the message to the user again when a recipient cannot be reached (the compose
    // window shows itself again).
    // held: the queue entry kept for that recipient (see frmSendMessage::giveBack).
    std::function<void(const Message &, int held)> giveBack;
};
