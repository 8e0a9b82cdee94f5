// Keeping the address book in step with the senders of the messages shown.
#include "exchange/frmMessageBox.h"
#include "exchange/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "settings/addressBook.h"

#include <QFile>

#include <optional>
#include <sys/stat.h>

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

// What tells one state of a file from another: any write, rename or change of its status
// changes one of these.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The book as the last window read it. Most messages come from someone in the book: while the
// file is unchanged, a sender found in these lines needs no read. A book that is to be written
// is always read afresh first.
struct ReadBook {
    QString path;
    FileStamp stamp;
    QStringList lines;
};
std::optional<ReadBook> &lastReadBook()
{
    static std::optional<ReadBook> book;
    return book;
}
} // namespace

void frmServerWindow::autoAddSender()
{
    const AutoAddSetting setting = autoAddSetting(*this);
    if (openMessage || !setting.add)
        return;
    const QString path = employeePath(setting.mainDir);
    const std::optional<FileStamp> stamp = stampOf(path);
    std::optional<ReadBook> &known = lastReadBook();
    if (stamp && known && known->path == path && known->stamp == *stamp) {
        QStringList lines = known->lines;
        if (keepSenderInBook(lines, fromName, fromAddress, setting.rename) == SenderChange::None)
            return;
    }
    Result<QStringList> read = readEmployeeLines(setting.mainDir);
    if (!read)
        return; // a book that cannot be read is never written over
    if (stamp)
        known = ReadBook{path, *stamp, *read};
    else
        known.reset();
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
