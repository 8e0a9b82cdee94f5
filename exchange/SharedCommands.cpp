#include "exchange/SharedCommands.h"

#include "exchange/frmMessageBox.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QPalette>
#include <QUrl>
#include <QWidget>

namespace sharedCommands
{

void showHelp()
{
    const QString helpFile = QDir(program().mainDir()).filePath(QStringLiteral("Dorvane.hlp"));
    if (!QFileInfo::exists(helpFile)) {
        frmMessageBox::Mes(
            QStringLiteral("The help file %1 could not be found.").arg(QDir::toNativeSeparators(helpFile)));
        return;
    }
    if (!webPages::open(QUrl::fromLocalFile(helpFile)))
        frmMessageBox::Mes(
            QStringLiteral("The help file %1 could not be opened.").arg(QDir::toNativeSeparators(helpFile)));
}

void showAbout()
{
    Form::single<frmAbout>()->show();
}

void openMakerPage()
{
    webPages::open(QUrl(webPages::makerPage));
}

void openMessageManager()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (frmOpenFile *manager = Form::existingSingle<frmOpenFile>())
        manager->unload(CloseReason::Code);
    Form::single<frmOpenFile>()->load();
    QGuiApplication::restoreOverrideCursor();
}

void paint(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Button, background); // a check box fills its background with it
    pal.setColor(QPalette::ButtonText, text);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

void paintBackground(QWidget *client, const QColor &background)
{
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, background);
    client->setPalette(pal);
    client->setAutoFillBackground(true);
}

ToolbarBand toolbarBand(QWidget *client, int lineWidth, int bandWidth, int lowerWidth)
{
    auto rule = [client](const QRect &geometry, const QColor &colour) {
        auto *f = new QFrame(client);
        f->setGeometry(geometry);
        paintBackground(f, colour);
        return f;
    };
    const QColor grey(128, 128, 128);
    ToolbarBand band;
    band.Line1 = rule(QRect(0, 0, lineWidth, 1), grey);
    band.Line2 = rule(QRect(0, 1, lineWidth, 1), Qt::white);
    band.Frame1 = rule(QRect(0, 2, bandWidth, 25), QColor(192, 192, 192));
    band.Line4 = rule(QRect(0, 27, lowerWidth, 1), grey);
    return band;
}

} // namespace sharedCommands
