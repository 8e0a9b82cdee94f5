// Stored messages handled by the start-up window: the reopening of unread messages at start-up
// and the storing of a received message that could get no window.
#include "exchange/frmServer.h"

void frmServer::LowMemSave(const QString &payload)
{
    Q_UNUSED(payload);
}

void frmServer::openMessage() {}
