// Keeping the address book in step with the senders of the messages shown.
#include "exchange/frmMessageBox.h"
#include "exchange/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "settings/addressBook.h"

namespace
{
// What the auto-add takes from the program and from the settings the window read at its load.
struct AutoAddSetting {
    QString mainDir;
    bool add = false;    // anything but "NoAdd"
    bool rename = false; // "AutoAddUpdate": listed entries get the sender's name
};

AutoAddSetting autoAddSetting(const frmServerWindow &window)
{
    const AutoAddMode mode = window.settings.autoAddMode;
    return {program().mainDir(), mode != AutoAddMode::NoAdd, mode == AutoAddMode::AutoAddUpdate};
}
} // namespace

void frmServerWindow::autoAddSender()
{
    const AutoAddSetting setting = autoAddSetting(*this);
    if (openMessage || !setting.add)
        return;
    Result<QStringList> read = readEmployeeLines(setting.mainDir);
    if (!read)
        return; // a book that cannot be read is never written over
    QStringList &lstSort = *read;
    switch (keepSenderInBook(lstSort, fromName, fromAddress, setting.rename)) {
    case SenderChange::None:
    case SenderChange::BookFull: // a full book takes no one more; nothing is said
        return;
    case SenderChange::Added:
    case SenderChange::Renamed:
        break;
    }
    if (!writeEmployeeLines(setting.mainDir, lstSort))
        frmMessageBox::Mes(employeeWriteFailedNotice());
}
