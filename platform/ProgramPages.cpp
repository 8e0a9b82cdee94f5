/*
 * Opens the help file from the program directory and the maker's page through webPages, which uses
 * program()'s openUrl when one is set. A problem with the help file is shown in the message box;
 * the maker's page reports nothing.
 */
#include "platform/ProgramPages.h"

#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/webPages.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace programPages
{

void showHelp()
{
    const QString helpFile = QDir(program().mainDir()).filePath(QStringLiteral("Dorvane.hlp"));
    // Checked first so that a missing file gets its own message, separate from one the viewer
    // refuses.
    if (!QFileInfo::exists(helpFile)) {
        frmMessageBox::Mes(
            QStringLiteral("The help file %1 could not be found.").arg(QDir::toNativeSeparators(helpFile)));
        return;
    }
    if (!webPages::open(QUrl::fromLocalFile(helpFile)))
        frmMessageBox::Mes(
            QStringLiteral("The help file %1 could not be opened.").arg(QDir::toNativeSeparators(helpFile)));
}

void openMakerPage()
{
    // The result is ignored: a failed open shows nothing.
    webPages::open(QUrl(webPages::makerPage));
}

} // namespace programPages
