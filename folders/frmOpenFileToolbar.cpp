// What the message manager's seven toolbar buttons run, and the step after a button emptied
// the list.
#include "folders/frmOpenFile.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

void frmOpenFile::wireFindPrintAndToolbar()
{
    connect(mnuFind, &QAction::triggered, this, [this] { mnuFind_Click(); });
    connect(mnuPrint, &QAction::triggered, this, [this] { mnuPrint_Click(); });
    for (int i = 1; i <= 7; ++i)
        imageToolbar->setAction(i, [this, i] { toolbarButton_Click(i); });
    imageToolbar->setStepAfterAction([this](ButtonFamily f, int i) {
        if (i == 6 || i == 7)
            afterEmptyingButton(f, i);
    });
}

void frmOpenFile::toolbarButton_Click(int i)
{
    // Each button runs its menu item's command, exactly as picking the item does.
    switch (i) {
    case 1:
        mnuNewMessage->trigger();
        break;
    case 2:
        mnuOpenMessage->trigger();
        break;
    case 3:
        mnuReplyTo->trigger();
        break;
    case 4:
        mnuForwardTo->trigger();
        break;
    case 5:
        mnuPrint->trigger();
        break;
    case 6:
        // The folders to file into, at the pointer; a folder chosen there has been filed when
        // the menu returns.
        mnuFileMessage->exec(QCursor::pos());
        break;
    case 7:
        mnuDeleteMessage->trigger();
        break;
    default:
        break;
    }
}

void frmOpenFile::afterEmptyingButton(ButtonFamily family, int i)
{
    if (m_listed.count() >= 1)
        return;
    // The listing disabled the buttons and the list commands already; the hover look of the
    // button that emptied the list goes at once, and so does the poll that would have ended it.
    imageToolbar->endHover(family, i);
}
