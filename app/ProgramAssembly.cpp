#include "app/ProgramAssembly.h"

#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "settings/dataFileDamage.h"

#include <QApplication>
#include <QMetaObject>
#include <QStringList>
#include <QTimer>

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
    // Notices told together (several damaged files found at start-up) are shown in one box, as a
    // later notice would replace the text of an earlier one.
    dataFileDamage::setReport([](const QString &notice) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!qobject_cast<QApplication *>(app))
            return;
        QMetaObject::invokeMethod(app, [app, notice] {
            if (program().programEnded())
                return;
            // Shown at once; the notices told before the event loop runs again stand together.
            static QStringList together;
            if (together.isEmpty())
                QTimer::singleShot(0, app, [] { together.clear(); });
            together << notice;
            frmMessageBox::Mes(together.join(QStringLiteral("\n\n")));
        });
    });
}

} // namespace

void assembleProgram(ProgramContext &context)
{
    context.options().openMessageManager = [] { frmOpenFile::reopen(); };
    reportDamagedSettingsOnce();
}
