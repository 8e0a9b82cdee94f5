// Scheduled sending: the tick of the start-up window's send timer.
#include "exchange/frmServer.h"

void frmServer::sendTimer_Timer() {}
