#include "app/TrayIcon.h"

#include "app/frmServer.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace
{

QPointer<frmServer> trayForm;
QPointer<QMenu> trayMenu;
QPointer<QSystemTrayIcon> trayIcon;
QPointer<QWidget> standIn;

void popUpMenu(const QPoint &at)
{
    if (trayMenu)
        trayMenu->popup(at);
}

void doubleClicked()
{
    if (trayForm)
        trayForm->trayIcon_DblClick();
}

// The icon's events: the menu on a right click, the command on a left double click.
void TrayWndProc(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        popUpMenu(QCursor::pos());
        break;
    case QSystemTrayIcon::DoubleClick:
        doubleClicked();
        break;
    default:
        break;
    }
}

class TrayStandIn : public QWidget
{
public:
    explicit TrayStandIn(const QIcon &icon)
    {
        setWindowTitle(QStringLiteral("Dorvane"));
        setWindowIcon(icon);
        setObjectName(QStringLiteral("trayStandIn"));
        // The icon alone: the name is the window's title, drawn by the window manager, which
        // needs the width for it beside its buttons. (Text drawn here would load the whole font
        // system into the program at start-up only for this.)
        auto *layout = new QHBoxLayout(this);
        auto *picture = new QLabel(this);
        picture->setPixmap(icon.pixmap(32, 32));
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(picture, 0, Qt::AlignCenter);
        setMinimumWidth(180);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton)
            popUpMenu(event->globalPosition().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            doubleClicked();
    }
    void closeEvent(QCloseEvent *event) override
    {
        // Like the icon, the stand-in goes only with the program: its close box runs "Close
        // Dorvane", which asks first. The command runs from the event loop, as a menu command
        // would, so the stand-in is not inside its own event when the program takes it away.
        event->ignore();
        if (event->spontaneous() && trayForm)
            QMetaObject::invokeMethod(trayForm.data(), &frmServer::mnuStopMessageServer_Click,
                                      Qt::QueuedConnection);
    }
};

} // namespace

void AddTrayIcon(frmServer *form, QMenu *menu)
{
    RemoveTrayIcon();
    trayForm = form;
    trayMenu = menu;
    const QIcon icon = form->windowIcon();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon = new QSystemTrayIcon(icon, form);
        QObject::connect(trayIcon.data(), &QSystemTrayIcon::activated, trayIcon.data(), &TrayWndProc);
        trayIcon->show();
    } else {
        standIn = new TrayStandIn(icon);
        standIn->show();
    }
}

void SetTrayTip(const QString &tip)
{
    const QString shown = tip.left(63);
    if (trayIcon)
        trayIcon->setToolTip(shown);
    if (standIn)
        standIn->setToolTip(shown);
}

void RemoveTrayIcon()
{
    if (trayIcon) {
        trayIcon->hide();
        delete trayIcon.data();
    }
    if (standIn)
        delete standIn.data();
    trayForm = nullptr;
    trayMenu = nullptr;
}

bool trayIconShown()
{
    return (trayIcon && trayIcon->isVisible()) || (standIn && standIn->isVisible());
}

QWidget *trayStandIn()
{
    return standIn.data();
}
