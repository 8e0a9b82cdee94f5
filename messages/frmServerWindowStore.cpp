// Storing a message window's message as an unread file.
#include "messages/frmServerWindow.h"

#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "store/messageFile.h"

void frmServerWindow::SaveNewMessage()
{
    messageStored(messageFile::saveNewMessage(program().mainDir(), message()));
}

void frmServerWindow::messageStored(const Result<QString> &result)
{
    if (!result.ok()) {
        // Nothing was stored: the window, shown whatever the style, holds the only copy, and with
        // no file named in outfile no rename is tried later.
        outfile.clear();
        saveFailed = true;
        frmMessageBox::Mes(
            QStringLiteral("The message from %1 could not be saved.\n%2").arg(fromName, result.error()));
        return;
    }
    outfile = result.value();
}
