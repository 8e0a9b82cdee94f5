// Keeping the address book in step with the senders of the messages shown.
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/addressBook.h"
#include "store/ProgramState.h"

#include <memory>
#include <optional>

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

// The book as last read for a window. Most messages come from someone in the book: while the
// file's stamp is the same, a sender found in these lines needs no read. A book that is to be
// written is always read afresh first, so lines kept too long can only make a window miss a
// sender, as one that read just before the change would.
struct ReadBook {
    QString path;
    legacy::FileStamp stamp;
    QStringList lines;
};
std::optional<ReadBook> &lastReadBook()
{
    static std::optional<ReadBook> book;
    return book;
}

// Keeps the sender in the book as the setting asks (on the file-work thread, where the book as
// last read is kept too): the notice for the user, empty when none.
QString keepSenderInBookFile(const AutoAddSetting &setting, const QString &fromName,
                             const QString &fromAddress)
{
    const QString path = employeePath(setting.mainDir);
    const std::optional<legacy::FileStamp> stamp = legacy::fileStamp(path);
    std::optional<ReadBook> &known = lastReadBook();
    if (stamp && known && known->path == path && known->stamp == *stamp) {
        QStringList lines = known->lines;
        if (keepSenderInBook(lines, fromName, fromAddress, setting.rename) == SenderChange::None)
            return {};
    }
    Result<QStringList> read = readEmployeeLines(setting.mainDir);
    if (!read)
        return {}; // a book that cannot be read is never written over
    if (stamp)
        known = ReadBook{path, *stamp, *read};
    else
        known.reset();
    QStringList &lstSort = *read;
    switch (keepSenderInBook(lstSort, fromName, fromAddress, setting.rename)) {
    case SenderChange::None:
        return {};
    case SenderChange::BookFull: // a full book takes no one more; the user is told who was left out
        return addressBookFullNotice() + u'\n' +
               QStringLiteral("%1 (%2) was not added.").arg(fromName, fromAddress);
    case SenderChange::Added:
    case SenderChange::Renamed:
        break;
    }
    if (!writeEmployeeLines(setting.mainDir, lstSort))
        return employeeWriteFailedNotice();
    return {};
}
} // namespace

void frmServerWindow::autoAddSender()
{
    const AutoAddSetting setting = autoAddSetting(*this);
    if (openMessage || !setting.add)
        return;
    // Read, and written when the sender is new, on the thread for the windows' file work: a slow
    // disk does not hold up the windows. One piece at a time there, so two windows never add
    // from the same old book.
    auto notice = std::make_shared<QString>();
    programState().fileWork.run([setting, name = fromName, address = fromAddress,
                                 notice] { *notice = keepSenderInBookFile(setting, name, address); },
                                [notice] {
                                    if (!notice->isEmpty())
                                        frmMessageBox::Mes(*notice);
                                });
}
