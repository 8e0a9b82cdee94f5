// Placing windows on an X server with openbox: a window the program places past the screen's
// corner opens with its whole frame, title bar included, on the screen, also when it has a
// native window before its first showing (then move() places its client area until the window
// manager has framed it), both before the window manager frames it and after.
#include "common/xDisplay.h"
#include "platform/Form.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using testSupport::XDisplay;

namespace
{
QString placeOf(const QRect &r)
{
    return QStringLiteral("%1,%2 %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
// The frame the window manager put around the window.
QMargins marginsOf(const QWidget *w)
{
    const QRect outer = XDisplay::frameOf(w), inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}
} // namespace

class tst_formOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }
    void cleanup()
    {
        for (Form *f : Form::forms())
            f->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void placedPastTheCorner_data()
    {
        QTest::addColumn<QPoint>("corner"); // the place asked for: -1 before the area, 1 past it
        QTest::addColumn<bool>("nativeFirst");
        QTest::addColumn<bool>("otherActive"); // a framed window of the program is the active one
        QTest::newRow("past the bottom right, native first") << QPoint(1, 1) << true << true;
        QTest::newRow("past the top left, native first") << QPoint(-1, -1) << true << true;
        QTest::newRow("past the bottom right, native first, none active") << QPoint(1, 1) << true << false;
        QTest::newRow("past the top left, native first, none active") << QPoint(-1, -1) << true << false;
        QTest::newRow("past the bottom right") << QPoint(1, 1) << false << true;
        QTest::newRow("past the top left") << QPoint(-1, -1) << false << true;
    }
    void placedPastTheCorner()
    {
        QFETCH(QPoint, corner);
        QFETCH(bool, nativeFirst);
        QFETCH(bool, otherActive);
        const XDisplay &x = *XDisplay::current();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // A window of the program that the window manager has framed.
        QPointer<Form> framed = new Form;
        framed->setWindowTitle(QStringLiteral("Framed"));
        framed->setGeometry(area.left() + 100, area.top() + 100, 200, 100);
        framed->show();
        QVERIFY(XDisplay::waitForManaged(framed));
        const QMargins frame = marginsOf(framed);
        QVERIFY2(frame.top() > 0, "the window manager gives windows a title bar");
        if (!otherActive) {
            // Known from before, no longer the active window.
            framed->showMinimized();
            QTRY_VERIFY(QApplication::activeWindow() == nullptr);
        }

        QPointer<Form> placed = new Form;
        placed->setWindowTitle(QStringLiteral("Placed"));
        placed->resize(300, 120);
        if (nativeFirst)
            (void)placed->winId();
        const QPoint asked(corner.x() < 0 ? area.left() - 150 : area.right() + 150,
                           corner.y() < 0 ? area.top() - 150 : area.bottom() + 150);
        placed->move(asked);
        const QRect want(
            QPoint(corner.x() < 0 ? area.left() : area.right() + 1 - 300 - frame.left() - frame.right(),
                   corner.y() < 0 ? area.top() : area.bottom() + 1 - 120 - frame.top() - frame.bottom()),
            QSize(300, 120).grownBy(frame));

        // Shown while the window manager is held: not framed yet, the client area is placed where
        // the frame will leave the title bar on the screen.
        QVERIFY(x.holdWindowManager(true));
        auto letGo = qScopeGuard([&] { x.holdWindowManager(false); });
        placed->show();
        QTest::qWait(200);
        // A native window is placed by its client area until it is framed, one made at showing
        // by its frame.
        const QRect client = placed->geometry();
        const QPoint frameToBe =
            nativeFirst ? client.topLeft() - QPoint(frame.left(), frame.top()) : client.topLeft();
        QVERIFY2(frameToBe == want.topLeft(),
                 qPrintable(QStringLiteral("before the frame: the client area at %1, the frame to be at %2")
                                .arg(placeOf(client), placeOf(want))));
        letGo.dismiss();
        QVERIFY(x.holdWindowManager(false));

        // Framed: the whole frame on the screen, where it was meant to be.
        QVERIFY(XDisplay::waitForManaged(placed));
        QTRY_COMPARE(XDisplay::frameOf(placed), want);
        QTest::qWait(300);
        QVERIFY2(area.contains(XDisplay::frameOf(placed)), qPrintable(placeOf(XDisplay::frameOf(placed))));
        XDisplay::keep(x.screenshot(), QStringLiteral("formPlaced-") +
                                           QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'));
    }
};

DORVANE_TEST_ON_X_MAIN(tst_formOnDisplay)
#include "tst_formOnDisplay.moc"
