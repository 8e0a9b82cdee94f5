#pragma once
// Forward, as the message windows and the message manager run it.
#include "store/message.h"

namespace forwarding
{

// The new-message window, captioned with the sender's name, takes the message's subject after
// "Fwd: ", the caller's details, the checks and the text (its Urgent and Must Acknowledge stay
// as they are) and is shown.
void forwardMessage(const Message &message);

} // namespace forwarding
