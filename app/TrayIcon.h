#pragma once
// The program's icon in the desktop's notification area. It signals what the user chose and
// leaves the answer to its owner (the start-up window): a right-button release over it wants
// the menu, a left double click is the double-click command, a single click does nothing.
// Where the desktop has no notification area, a small "Dorvane" window with the same icon stands
// in and answers the same clicks; its close box wants the program closed.
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;
class QWidget;

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // Shows the icon (or its stand-in) until the object goes or remove() takes it away.
    TrayIcon(const QIcon &icon, QObject *parent);
    ~TrayIcon() override;

    void setTip(const QString &tip);
    void remove();
    // Whether the icon (or its stand-in) is shown now; the stand-in while it takes the icon's
    // place, else nullptr.
    bool shown() const;
    QWidget *standIn() const { return m_standIn.data(); }

signals:
    // The menu is wanted at a place on the screen.
    void menuWanted(const QPoint &at);
    void doubleClicked();
    // The stand-in's close box was used (never from inside the stand-in's own event).
    void closeWanted();

private:
    QPointer<QSystemTrayIcon> m_icon;
    QPointer<QWidget> m_standIn;
};

// The same of the icon shown now (the newest one made, while it lives).
bool trayIconShown();
QWidget *trayStandIn();
