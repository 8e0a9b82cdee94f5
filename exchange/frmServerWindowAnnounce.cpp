// Announcing a message window: style, sound and closing rules.
#include "exchange/frmServerWindow.h"

#include <QEvent>
#include <QResizeEvent>

void frmServerWindow::ShowMessage() { show(); }
void frmServerWindow::PlayWav() {}
void frmServerWindow::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    Q_UNUSED(cancel);
    Q_UNUSED(reason);
}
void frmServerWindow::Form_Resize() {}
void frmServerWindow::turnIntoReadFile() {}
void frmServerWindow::resizeEvent(QResizeEvent *event)
{
    // The base class handles the size change first, then Form_Resize runs after it.
    Form::resizeEvent(event);
    Form_Resize();
}
void frmServerWindow::changeEvent(QEvent *event)
{
    Form::changeEvent(event);
    // Only minimising, maximising or restoring reruns Form_Resize; other changes stop at the base
    // class.
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}
