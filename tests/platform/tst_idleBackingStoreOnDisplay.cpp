// A message window that gave its pixel buffer back, as an X server shows it under a window
// manager: covered by another window and uncovered, minimised and restored, it shows its whole
// content again. The screen itself is read back and compared with what the window paints.
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "messages/frmServerWindow.h"
#include "platform/IdleBackingStore.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>

using testSupport::ArrivingMessage;
using testSupport::XDisplay;

class tst_idleBackingStoreOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsWholeContentAgain_data();
    void showsWholeContentAgain();

private:
    std::unique_ptr<testSupport::MessageWindowProgram> program; // one per test
    QPointer<frmServerWindow> window;
    std::unique_ptr<QWidget> cover;
};

void tst_idleBackingStoreOnDisplay::initTestCase()
{
    DORVANE_REQUIRE_X();
    // A steady text cursor: the pictures compared do not depend on the moment of its blink.
    QApplication::setCursorFlashTime(0);
}

void tst_idleBackingStoreOnDisplay::init()
{
    program = std::make_unique<testSupport::MessageWindowProgram>();
    QVERIFY(program->ok());
}

void tst_idleBackingStoreOnDisplay::cleanup()
{
    cover.reset();
    if (window)
        window->unload(CloseReason::Code);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    program.reset();
}

void tst_idleBackingStoreOnDisplay::showsWholeContentAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("covered by another window and uncovered") << "covered";
    QTest::newRow("minimised and restored") << "minimised";
}

void tst_idleBackingStoreOnDisplay::showsWholeContentAgain()
{
    QFETCH(QString, how);
    const XDisplay &x = *XDisplay::current();
    IdleBackingStore::setIdleDelay(0);
    window = new frmServerWindow;
    ArrivingMessage m;
    m.text = QStringLiteral("Please call back about the order.\r\nShe is out in the afternoon.");
    m.fill(window);
    window->move(200, 150);
    window->ShowMessage();
    QVERIFY(XDisplay::waitForManaged(window));
    IdleBackingStore *store = IdleBackingStore::of(window);
    QVERIFY(store);
    const QString name = QStringLiteral("idleBackingStoreOnDisplay-") + how;

    if (how == QLatin1String("covered")) {
        // A plain green window over the message window, a little larger than it, frame and all.
        cover = std::make_unique<QWidget>();
        cover->setWindowTitle(QStringLiteral("Cover"));
        QPalette green = cover->palette();
        green.setColor(QPalette::Window, Qt::green);
        cover->setPalette(green);
        cover->setAutoFillBackground(true);
        cover->setGeometry(window->frameGeometry().adjusted(-20, -20, 20, 20));
        cover->show();
        QVERIFY(XDisplay::waitForManaged(cover.get()));
        cover->move(window->frameGeometry().topLeft() - QPoint(20, 20));
        QTRY_VERIFY(store->isReleased());
        XDisplay::keep(x.screenshot(), name + QStringLiteral("-covered"));
        // From now on the window keeps what it paints, so that what it paints can be seen.
        IdleBackingStore::setIdleDelay(60 * 60 * 1000);

        // Moved aside, still the active window: the message window is uncovered, not activated.
        testSupport::EventCounter counter(QEvent::Expose);
        window->windowHandle()->installEventFilter(&counter);
        cover->move(window->frameGeometry().right() + 40, window->frameGeometry().top());
        QTRY_VERIFY(counter.count > 0);
        QVERIFY(!window->isActiveWindow());
    } else {
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        QTRY_VERIFY(store->isReleased());
        IdleBackingStore::setIdleDelay(60 * 60 * 1000);
        window->showNormal();
        QVERIFY(XDisplay::waitForManaged(window));
    }

    QTest::qWait(100); // the window manager's own redrawing of frames settles
    const QRect client(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QImage shot = x.screenshot(client).convertToFormat(QImage::Format_RGB32);
    XDisplay::keep(x.screenshot(), name);
    QCOMPARE(shot.size(), window->size());
    QCOMPARE(shot, testSupport::painted(window));
    QVERIFY(!store->isReleased());
}

// The display keeps no copy of covered windows (as a desktop without a compositor): what comes
// into view again is the window's to paint.
DORVANE_TEST_ON_X_MAIN_WITH(tst_idleBackingStoreOnDisplay, QStringLiteral("-bs"))
#include "tst_idleBackingStoreOnDisplay.moc"
