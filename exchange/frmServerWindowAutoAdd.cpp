// Keeping the address book in step with the senders of the messages shown.
#include "exchange/frmServerWindow.h"

void frmServerWindow::autoAddSender() {}
