#include "platform/DialogRunner.h"

#include <QDialog>

namespace {
DialogRunner realRunner;
DialogRunner *installed = nullptr;
} // namespace

int DialogRunner::run(QDialog *dialog, const QString &purpose)
{
    Q_UNUSED(purpose);
    return dialog->exec();
}

DialogRunner &DialogRunner::current() { return installed ? *installed : realRunner; }
void DialogRunner::install(DialogRunner *runner) { installed = runner; }
int runDialog(QDialog *dialog, const QString &purpose) { return DialogRunner::current().run(dialog, purpose); }
