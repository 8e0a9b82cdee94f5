#include "app/TrayIcon.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>

namespace
{

// The icon shown now: the notification area holds one.
QPointer<TrayIcon> &shownIcon()
{
    static QPointer<TrayIcon> icon;
    return icon;
}

class TrayStandIn : public QWidget
{
public:
    TrayStandIn(const QIcon &icon, TrayIcon *owner) : m_owner(owner)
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
        if (event->button() == Qt::RightButton && m_owner)
            emit m_owner->menuWanted(event->globalPosition().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_owner)
            emit m_owner->doubleClicked();
    }
    void closeEvent(QCloseEvent *event) override
    {
        // Like the icon, the stand-in goes only with the program: its close box asks for "Close
        // Dorvane", which asks first. The wish is told from the event loop, as a menu command
        // would run, so the stand-in is not inside its own event when the program takes it away.
        event->ignore();
        if (event->spontaneous() && m_owner)
            QMetaObject::invokeMethod(m_owner.data(), &TrayIcon::closeWanted, Qt::QueuedConnection);
    }

private:
    QPointer<TrayIcon> m_owner;
};

} // namespace

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent) : QObject(parent)
{
    if (TrayIcon *previous = shownIcon())
        previous->remove();
    shownIcon() = this;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon = new QSystemTrayIcon(icon, this);
        connect(m_icon.data(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // The menu on a right click, the command on a left double click.
                    if (reason == QSystemTrayIcon::Context)
                        emit menuWanted(QCursor::pos());
                    else if (reason == QSystemTrayIcon::DoubleClick)
                        emit doubleClicked();
                });
        m_icon->show();
    } else {
        m_standIn = new TrayStandIn(icon, this);
        m_standIn->show();
    }
}

TrayIcon::~TrayIcon()
{
    remove();
}

void TrayIcon::setTip(const QString &tip)
{
    const QString shown = tip.left(63);
    if (m_icon)
        m_icon->setToolTip(shown);
    if (m_standIn)
        m_standIn->setToolTip(shown);
}

void TrayIcon::remove()
{
    if (m_icon) {
        m_icon->hide();
        delete m_icon.data();
    }
    if (m_standIn)
        delete m_standIn.data();
}

bool TrayIcon::shown() const
{
    return (m_icon && m_icon->isVisible()) || (m_standIn && m_standIn->isVisible());
}

bool trayIconShown()
{
    const TrayIcon *icon = shownIcon();
    return icon && icon->shown();
}

QWidget *trayStandIn()
{
    const TrayIcon *icon = shownIcon();
    return icon ? icon->standIn() : nullptr;
}
