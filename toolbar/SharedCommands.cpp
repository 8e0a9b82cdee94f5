/*
 * Thin commands that each window's handlers share. showAbout and openSettings go through the
 * single-instance form helpers; openSettings unloads any settings window already open before
 * loading a fresh one. makerLogo builds a clickable logo whose picture comes from the shared,
 * cached picture store. openMessageManager runs the opener held in the program context's options
 * behind a wait cursor.
 */
#include "toolbar/SharedCommands.h"

#include "platform/ProgramContext.h"
#include "settings/frmAbout.h"
#include "settings/frmSettings.h"
#include "toolbar/ImageToolbar.h"
#include "toolbar/frmImages.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace sharedCommands
{

void showAbout()
{
    Form::single<frmAbout>()->show();
}

void openSettings()
{
    if (frmSettings *settings = Form::existingSingle<frmSettings>())
        settings->unload(CloseReason::Code);
    frmSettings::instance()->load();
}

PictureBox *makerLogo(QWidget *area, bool big, const QPoint &place, std::function<void()> click)
{
    // The logo is created with area as its parent and returned, so the caller only places it and
    // keeps the pointer.
    auto *logo = new PictureBox(area);
    logo->setPicture(frmImages::stored(big ? QStringLiteral(":/resources/pictures/brannockLogoBig.png")
                                           : QStringLiteral(":/resources/pictures/brannockLogo.png")));
    logo->move(place);
    logo->setToolTip(QStringLiteral("Brannock Web Site"));
    logo->setCursor(Qt::PointingHandCursor);
    logo->onClick = std::move(click);
    return logo;
}

void openMessageManager(QWidget *caller)
{
    const std::function<void()> open = program().options().openMessageManager;
    // A program assembled without the opener would leave the command doing nothing: it stops
    // here, the first time the command runs, in the program and in every test.
    if (!open)
        qFatal("The message manager's opener is not in place on the program context "
               "(the program's assembly, app/ProgramAssembly.h, puts it there)");
    // Without a calling window, the wait cursor goes over the whole application, and the override
    // is restored as soon as the opener returns.
    if (!caller) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        open();
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    // QPointer becomes null if the opener destroys the calling window, so the cursor is reset only
    // on a window that still exists.
    QPointer<QWidget> self(caller);
    caller->setCursor(Qt::WaitCursor);
    open();
    if (self)
        self->unsetCursor();
}

} // namespace sharedCommands
