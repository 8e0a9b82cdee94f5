#pragma once
// The message manager on a program directory of its own: OldMessages with Sent and Trash, the
// settings (own name "Me", no password, "pictures only") and a small address book (Front Desk
// at 10.0.0.5, Cid at 10.0.0.9). Stored messages are written line by line, independently of the
// program's writers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class ProgramContext;
struct ProgramOptions;
class QTemporaryDir;
class frmOpenFile;

namespace testSupport
{

// The lines of a stored message file: 1-20, then the text lines.
struct StoredMessage {
    QString names = QStringLiteral("Ann");
    QString addresses = QStringLiteral("10.0.0.1");
    QString date = QStringLiteral("9/4/2026");
    QString time = QStringLiteral("10:30:15 AM");
    QString urgent = QStringLiteral(" 0 ");
    QString mustAcknowledge = QStringLiteral(" 0 ");
    QString subject = QStringLiteral("Lunch");
    QString person, company, account, phone, ext, fax;
    // Telephoned, came to see you, wants to see you, please call, returned your call, will call
    // again, manual fax (file order).
    std::array<QString, 7> checks{QStringLiteral(" 0 "), QStringLiteral(" 0 "), QStringLiteral(" 0 "),
                                  QStringLiteral(" 0 "), QStringLiteral(" 0 "), QStringLiteral(" 0 "),
                                  QStringLiteral(" 0 ")};
    QStringList text{QStringLiteral("Hello")};

    QByteArray bytes() const;
};

// What a manager test's program directory holds besides OldMessages with Sent and Trash.
struct ManagerStart {
    bool settings = true;      // yourdata.dat as a first set-up writes it, "pictures only"
    bool addressBook = true;   // employee.dat: Front Desk and Cid
    bool startupWindow = true; // a start-up window (not loaded)
    std::function<void(ProgramOptions &)> seams = nullptr; // the test's own program options
};

class ManagerFixture
{
public:
    using Start = ManagerStart;
    QTemporaryDir *dir = nullptr;
    std::shared_ptr<ProgramContext> context; // on dir, one per test

    // A new program directory with a program context on it (call from init()); false when the
    // directory could not be made. Every window unloaded, the context and the directory removed
    // (from cleanup()).
    bool setUpDirectory(const Start &start = {});
    void tearDownDirectory();

    QString path(const QString &relative) const;
    bool write(const QString &relative, const QByteArray &bytes) const;

    // Messages in Received with these subjects, the first the newest (9/9/2026, then a day
    // earlier each), otherwise as StoredMessage has them.
    bool writeReceived(const QStringList &subjects) const;

    // The shared manager, loaded (shown when no password stands in the way).
    static frmOpenFile *open();
    // Shows the folder of the selector's entry with that text.
    static void showFolder(frmOpenFile *m, const QString &entry);
    // The subjects (first column) of every line, or of the selected lines only.
    static QStringList subjects(frmOpenFile *m, bool selectedOnly = false);
    // Selects exactly these lines, as a user's clicks would.
    static void selectLines(frmOpenFile *m, const QList<int> &lines);
};

} // namespace testSupport
