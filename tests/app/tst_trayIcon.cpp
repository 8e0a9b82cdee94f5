// The notification-area icon on its own, without the start-up window: what the user does on it
// (here on its stand-in, the desktop having no notification area) comes out as its signals.
#include "app/TrayIcon.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

class tst_trayIcon : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("the desktop has a notification area: no stand-in to click");
        QPixmap picture(32, 32);
        picture.fill(Qt::blue);
        icon = new TrayIcon(QIcon(picture), &owner);
        QVERIFY(trayIconShown());
        QVERIFY(trayStandIn() && trayStandIn() == icon->standIn());
        QVERIFY(QTest::qWaitForWindowExposed(trayStandIn()));
    }
    void cleanup() { delete icon.data(); }

    // Each click and what it signals: the menu at the place of a right release, the command
    // on a left double click, nothing for a single click or a right press.
    void clicksSignal_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("menus");
        QTest::addColumn<int>("doubleClicks");
        QTest::newRow("left click") << "left click" << 0 << 0;
        QTest::newRow("right press") << "right press" << 0 << 0;
        QTest::newRow("right click") << "right click" << 1 << 0;
        QTest::newRow("left double click") << "left double click" << 0 << 1;
        QTest::newRow("right double click") << "right double click" << 0 << 0;
    }
    void clicksSignal()
    {
        QFETCH(QString, click);
        QFETCH(int, menus);
        QFETCH(int, doubleClicks);
        QSignalSpy menuWanted(icon.data(), &TrayIcon::menuWanted);
        QSignalSpy doubleClicked(icon.data(), &TrayIcon::doubleClicked);
        QWidget *standIn = trayStandIn();
        const QPoint at(7, 9);
        if (click == "left click")
            QTest::mouseClick(standIn, Qt::LeftButton, {}, at);
        else if (click == "right press")
            QTest::mousePress(standIn, Qt::RightButton, {}, at);
        else if (click == "right click")
            QTest::mouseClick(standIn, Qt::RightButton, {}, at);
        else if (click == "left double click")
            QTest::mouseDClick(standIn, Qt::LeftButton, {}, at);
        else
            QTest::mouseDClick(standIn, Qt::RightButton, {}, at);
        QCOMPARE(menuWanted.size(), menus);
        QCOMPARE(doubleClicked.size(), doubleClicks);
        if (menus)
            QCOMPARE(menuWanted.first().first().toPoint(), standIn->mapToGlobal(at));
    }

    // The program closes the stand-in only by taking the icon away: a close from code is
    // refused and wants nothing. (The user's close box, a close from the window manager, wants
    // the program closed: sys_desktop clicks it.)
    void closeFromCodeIsRefused()
    {
        QSignalSpy closeWanted(icon.data(), &TrayIcon::closeWanted);
        QWidget *standIn = trayStandIn();
        QVERIFY(!standIn->close());
        QCoreApplication::processEvents();
        QCOMPARE(closeWanted.size(), 0);
        QVERIFY(standIn->isVisible());
    }

    // The tip is cut to the 63 characters a notification area holds; remove() takes the icon
    // away, and so does its going.
    void tipAndRemoval()
    {
        icon->setTip(QString(70, QLatin1Char('x')));
        QCOMPARE(trayStandIn()->toolTip(), QString(63, QLatin1Char('x')));
        QPointer<QWidget> standIn = trayStandIn();
        icon->remove();
        QVERIFY(!standIn);
        QVERIFY(!trayIconShown());
        QVERIFY(!trayStandIn());
    }

private:
    QObject owner;
    QPointer<TrayIcon> icon;
};

QTEST_MAIN(tst_trayIcon)
#include "tst_trayIcon.moc"
