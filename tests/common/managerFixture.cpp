/*
 * Sets up and drives the message manager window (frmOpenFile) for tests. setUpDirectory() builds a
 * program context on a new temporary directory, optionally adjusted by the test's seams, and
 * writes the folders and data files the start asks for. tearDownDirectory() undoes this, unloading
 * every form before the context and the directory go. In between, writeReceived() stores messages
 * in OldMessages, and open() loads the window and waits for its background work. The remaining
 * helpers switch folders, read subjects and set the selection in the message list.
 */
#include "common/managerFixture.h"

#include "app/ProgramAssembly.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "store/ProgramState.h"

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QTemporaryDir>

namespace testSupport
{

QByteArray StoredMessage::bytes() const
{
    // The thirteen header fields go in this fixed order, followed by the check lines and then the
    // message text.
    QStringList lines{names,   addresses, date,  time, urgent, mustAcknowledge, subject, person,
                      company, account,   phone, ext,  fax};
    for (const QString &c : checks)
        lines.append(c);
    return crlfLines(lines + text);
}

bool ManagerFixture::setUpDirectory(const Start &start)
{
    dir = new QTemporaryDir;
    ProgramOptions options;
    options.mainDir = dir->path();
    // seams may change the options before the context is built from them.
    if (start.seams)
        start.seams(options);
    context = std::make_shared<ProgramContext>(options);
    assembleProgram(*context);
    if (start.startupWindow)
        startupWindow();
    // Each step runs only if the ones before it succeeded, so a false result means the later files
    // were not written.
    bool made = dir->isValid() && QDir(dir->path()).mkpath(QStringLiteral("OldMessages/Sent")) &&
                QDir(dir->path()).mkpath(QStringLiteral("OldMessages/Trash"));
    if (made && start.settings)
        made = YourDataLines().set(15, QStringLiteral("pictures only")).writeTo(dir->path());
    if (made && start.addressBook)
        made = write(QStringLiteral("employee.dat"), crlfLines({"Front Desk,10.0.0.5,X", "Cid,10.0.0.9,0"}));
    return made;
}

void ManagerFixture::tearDownDirectory()
{
    // Forms are unloaded first, while the context they were built on still exists, and the
    // directory goes last.
    unloadEveryForm();
    context.reset();
    delete dir;
    dir = nullptr;
}

QString ManagerFixture::path(const QString &relative) const
{
    return QDir(dir->path()).filePath(relative);
}

bool ManagerFixture::write(const QString &relative, const QByteArray &bytes) const
{
    return writeAll(path(relative), bytes);
}

bool ManagerFixture::writeReceived(const QStringList &subjects) const
{
    for (qsizetype k = 0; k < subjects.size(); ++k) {
        StoredMessage message;
        message.subject = subjects[k];
        // The number after the first underscore counts down from 9: the first subject gets 9, the
        // second 8, and so on.
        const QString name = QStringLiteral("OldMessages/9_%1_2026-10_00_00_AM-10.0.0.5.mes").arg(9 - k);
        if (!write(name, message.bytes()))
            return false;
    }
    return true;
}

frmOpenFile *ManagerFixture::open()
{
    frmOpenFile *m = Form::single<frmOpenFile>();
    m->load();
    // The load writes a missing position.dat off the windows' thread: a test sees the directory
    // as the load leaves it.
    programState().placeWork.finish();
    return m;
}

void ManagerFixture::showFolder(frmOpenFile *m, const QString &entry)
{
    // An entry missing from the box makes findText return -1, which leaves the box with no current
    // item. The click handler is then run directly.
    m->cboType->setCurrentIndex(m->cboType->findText(entry));
    m->cboType_Click();
}

QStringList ManagerFixture::subjects(frmOpenFile *m, bool selectedOnly)
{
    QStringList out;
    for (int i = 0; i < m->lstMessages->count(); ++i)
        if (!selectedOnly || m->lstMessages->item(i)->isSelected())
            out.append(m->lstMessages->item(i)->text().section(u'\t', 0, 0));
    return out;
}

void ManagerFixture::selectLines(frmOpenFile *m, const QList<int> &lines)
{
    // Clearing first makes the listed lines the whole selection.
    m->lstMessages->clearSelection();
    for (int i : lines)
        m->lstMessages->item(i)->setSelected(true);
}

} // namespace testSupport
