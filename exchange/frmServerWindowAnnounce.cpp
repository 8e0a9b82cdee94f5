// Announcing a message window: style, sound and closing rules.
#include "exchange/frmServerWindow.h"

void frmServerWindow::ShowMessage() { show(); }
void frmServerWindow::PlayWav() {}
