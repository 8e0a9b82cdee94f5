#pragma once
// The program's icon in the desktop's notification area. A right-button release over it pops
// up the start-up window's menu; a left double click runs the start-up window's double-click
// command; a single click does nothing. Where the desktop has no notification area, a small
// "Dorvane" window with the same icon stands in and answers the same clicks; its close box
// runs the start-up window's "Close Dorvane".
#include <QString>

class QMenu;
class QWidget;
class frmServer;

void AddTrayIcon(frmServer *form, QMenu *menu);
void SetTrayTip(const QString &tip);
void RemoveTrayIcon();

// Whether the icon (or its stand-in) is shown now.
bool trayIconShown();
// The stand-in window while it takes the icon's place, else nullptr.
QWidget *trayStandIn();
