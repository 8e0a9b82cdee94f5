// The new-message window's commands besides sending at once.
#include "compose/frmNewMessage.h"
#include "folders/frmOpenFile.h"

#include <QPointer>

void frmNewMessage::mnuSendLater_Click() {}
void frmNewMessage::mnuOpenMessage_Click()
{
    QPointer<frmNewMessage> self(this);
    setCursor(Qt::WaitCursor);
    frmOpenFile::Reopen();
    if (self)
        unsetCursor();
}
void frmNewMessage::mnuPrint_Click() {}
void frmNewMessage::mnuClose_Click() {}
void frmNewMessage::mnuSettings_Click() {}
void frmNewMessage::mnuDorvaneHelp_Click() {}
void frmNewMessage::mnuAboutMessage_Click() {}
