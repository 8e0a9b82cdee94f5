#pragma once
// The message a new-message window holds, as Send Now and the send-time dialog take it.
#include "exchange/messagePayload.h"

class frmNewMessage;

// The window's own name and address, its boxes ("1" or "0"), its single-line fields and the
// text with its line breaks as CR LF.
payload::messagePayload composedMessage(const frmNewMessage &window);
