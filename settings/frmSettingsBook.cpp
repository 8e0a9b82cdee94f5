// The address book and the groups in the settings window: the reload at every activation,
// "View All Groups" (the book saved first, see saveThen). The "Groups" page holds the group
// names, the "Users" page the book.
#include "settings/frmSettings.h"

#include "platform/ProgramContext.h"
#include "settings/addressBook.h"
#include "settings/frmGroups.h"

// --- Activation: the book and the groups from their files ---------------------------------

void frmSettings::Form_Activate()
{
    // Not while the window's book is being written: the files still hold the old one.
    if (isEnabled())
        reloadAddressBook();
    loadingSettings = false;
}

void frmSettings::reloadAddressBook()
{
    const QString mainDir = program().mainDir();
    // A missing groups.dat is ten unnamed groups; the book is read either way.
    const GroupNames names = readGroups(mainDir);
    groups->reload(names);
    users->setGroupCaptions(names);
    users->reload(readEmployees(mainDir));
}

void frmSettings::cmdViewGroups_Click()
{
    saveThen(false, [this] { showGroups(); });
}

void frmSettings::showGroups()
{
    // A viewer still open from an earlier "View All Groups" gives way to a fresh one.
    if (frmGroups *old = Form::existingSingle<frmGroups>())
        old->unload(CloseReason::Code);
    frmGroups *viewer = Form::single<frmGroups>();
    const GroupNames names = groups->names();
    for (int k = 1; k <= 10; ++k) {
        viewer->setGroupCaption(k, names[k - 1]);
        for (int i = 0; i < users->employeeNames.size(); ++i)
            if (users->employeeGroups[i][k - 1] != -1)
                viewer->addMember(k, users->employeeNames[i]);
    }
    // Filled first, so that it opens at its full size: centred over this window and wholly on
    // the screen.
    viewer->adjustSize();
    const QRect over = frameGeometry();
    const QSize frame = viewer->size() + (frameGeometry().size() - size());
    viewer->move(over.center() - QPoint(frame.width() / 2, frame.height() / 2));
    viewer->show();
    users->emptyUserFields();
}
