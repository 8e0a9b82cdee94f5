// Storing a message window's message as a file.
#include "exchange/frmServerWindow.h"

void frmServerWindow::SaveNewMessage() {}
