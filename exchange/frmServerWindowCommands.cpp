// The message window's commands, run by its menus and its toolbar buttons.
#include "exchange/frmServerWindow.h"

void frmServerWindow::mnuNewMessage_Click() {}
void frmServerWindow::mnuOpenOldMessage_Click() {}
void frmServerWindow::mnuPrintMessage_Click() {}
void frmServerWindow::mnuReplyTo_Click() {}
void frmServerWindow::mnuForwardTo_Click() {}
void frmServerWindow::mnuAcknowledge_Click() {}
