#include "app/ProgramAssembly.h"

#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "settings/dataFileDamage.h"

#include <QApplication>
#include <QMetaObject>

namespace
{

void reportDamagedSettingsOnce()
{
    static bool reporting = false;
    if (reporting)
        return;
    reporting = true;
    // A damaged data file (yourdata.dat, employee.dat, groups.dat, position.dat) is named in the
    // message box, on the windows' thread; a program without windows says nothing.
    dataFileDamage::setReport([](const QString &notice) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!qobject_cast<QApplication *>(app))
            return;
        QMetaObject::invokeMethod(app, [notice] {
            if (!program().programEnded())
                frmMessageBox::Mes(notice);
        });
    });
}

} // namespace

void assembleProgram(ProgramContext &context)
{
    context.options().openMessageManager = [] { frmOpenFile::reopen(); };
    reportDamagedSettingsOnce();
}
