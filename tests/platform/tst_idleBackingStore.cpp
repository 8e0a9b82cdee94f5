// Message windows give back their pixel buffer while idle and paint themselves whole again.
// What a window shows is read back from the offscreen platform's screen (the window's buffer as
// last flushed), so a window that shows stale or missing pixels is seen as such.
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "messages/frmServerWindow.h"
#include "platform/IdleBackingStore.h"
#include "platform/PlainTextView.h"

#include <QApplication>
#include <QBackingStore>
#include <QExposeEvent>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <memory>

using testSupport::ArrivingMessage;

using testSupport::painted;
using testSupport::settle;
using testSupport::shownOnScreen;

class tst_idleBackingStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void releasedWindowPaintsWhole_data();
    void releasedWindowPaintsWhole();
    void whichWindowsGiveBack_data();
    void whichWindowsGiveBack();
    void windowsShownTogetherArePaintedOnce();

private:
    frmServerWindow *messageWindow(const QString &subject, const QPoint &at);

    std::unique_ptr<testSupport::MessageWindowProgram> program; // one per test
    QList<QPointer<frmServerWindow>> windows;
};

void tst_idleBackingStore::initTestCase()
{
    // The tests decide when a window gives its buffer back; the policy test lets it go at once.
    IdleBackingStore::setIdleDelay(60 * 60 * 1000);
    // A steady text cursor: the pictures compared do not depend on the moment of its blink.
    QApplication::setCursorFlashTime(0);
}

void tst_idleBackingStore::init()
{
    program = std::make_unique<testSupport::MessageWindowProgram>();
    QVERIFY(program->ok());
}

void tst_idleBackingStore::cleanup()
{
    for (const QPointer<frmServerWindow> &w : std::as_const(windows))
        if (w)
            w->unload(CloseReason::Code);
    windows.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    program.reset();
    IdleBackingStore::setIdleDelay(60 * 60 * 1000);
}

frmServerWindow *tst_idleBackingStore::messageWindow(const QString &subject, const QPoint &at)
{
    auto *w = new frmServerWindow;
    ArrivingMessage m;
    m.subject = subject;
    m.text = QStringLiteral("Please call back about the order.\r\nShe is out in the afternoon.");
    m.fill(w);
    w->move(at);
    windows.append(w);
    return w;
}

// Windows shown one after another in one go (as a burst of messages shows them) are each painted
// whole once, and each shows all of itself.
void tst_idleBackingStore::windowsShownTogetherArePaintedOnce()
{
    struct WholePaints : QObject {
        QHash<QObject *, int> count;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint &&
                static_cast<QPaintEvent *>(event)->rect() == static_cast<QWidget *>(watched)->rect())
                ++count[watched];
            return false;
        }
    } wholePaints;
    // Shown from an event handler, as the listener shows them: what Qt posts meanwhile waits
    // until after the window system's exposes.
    QList<frmServerWindow *> shownTogether;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            for (int i = 0; i < 3; ++i) {
                frmServerWindow *w =
                    messageWindow(QStringLiteral("Budget %1").arg(i), QPoint(40 + 30 * i, 40 + 30 * i));
                w->ShowMessage();
                w->client->installEventFilter(&wholePaints);
                shownTogether << w;
            }
        },
        Qt::QueuedConnection);
    QTRY_COMPARE(shownTogether.size(), 3);
    for (frmServerWindow *w : std::as_const(shownTogether))
        QVERIFY(QTest::qWaitForWindowExposed(w));
    settle();
    QTest::qWait(50);
    settle();
    for (frmServerWindow *w : std::as_const(shownTogether)) {
        QCOMPARE(wholePaints.count.value(w->client), 1);
        QCOMPARE(shownOnScreen(w), painted(w));
    }
}

void tst_idleBackingStore::releasedWindowPaintsWhole_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("asBefore");
    // The window comes back as it was (otherwise: as it now paints itself, its focus moved).
    // A part of the window asks to be painted: the whole of it must be, into the new buffer.
    QTest::newRow("update of one control") << "update" << true;
    // The window system shows the window again (uncovered) with nothing marked to be painted.
    QTest::newRow("expose") << "expose" << true;
    QTest::newRow("activation") << "activate" << true;
    QTest::newRow("minimised and restored") << "restore" << true;
    QTest::newRow("hidden and shown") << "show" << false;
}

void tst_idleBackingStore::releasedWindowPaintsWhole()
{
    QFETCH(QString, action);
    QFETCH(bool, asBefore);
    frmServerWindow *w = messageWindow(QStringLiteral("Budget"), QPoint(40, 40));
    w->ShowMessage();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(QTest::qWaitForWindowActive(w));
    settle();
    const QImage before = shownOnScreen(w);
    QVERIFY(!before.isNull());
    // What the window shows is what it paints.
    QCOMPARE(before, painted(w));

    IdleBackingStore *store = IdleBackingStore::of(w);
    QVERIFY(store);
    QVERIFY(store->release());
    QVERIFY(store->isReleased());
    QVERIFY(!store->release());         // nothing left to give
    QVERIFY(shownOnScreen(w).isNull()); // the platform let the pixels go

    if (action == QLatin1String("update")) {
        w->txtMessage->update(QRect(0, 0, 8, 8));
    } else if (action == QLatin1String("expose")) {
        QExposeEvent expose(QRegion(w->rect()));
        QCoreApplication::sendEvent(w->windowHandle(), &expose);
    } else if (action == QLatin1String("activate")) {
        frmServerWindow *other = messageWindow(QStringLiteral("Other"), QPoint(500, 40));
        other->ShowMessage();
        QVERIFY(QTest::qWaitForWindowActive(other));
        QVERIFY(store->release() || store->isReleased());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    } else if (action == QLatin1String("restore")) {
        w->showMinimized();
        settle();
        QVERIFY(store->isReleased());
        w->showNormal();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    } else if (action == QLatin1String("show")) {
        w->hide();
        settle();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    settle();
    QVERIFY(!store->isReleased());
    const QImage after = shownOnScreen(w);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after, painted(w));
    if (asBefore)
        QCOMPARE(after, before);
}

void tst_idleBackingStore::whichWindowsGiveBack_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("released");
    QTest::newRow("active") << "active" << false;
    QTest::newRow("another window shown over it") << "covered" << true;
    QTest::newRow("minimised") << "minimised" << true;
    QTest::newRow("hidden") << "hidden" << true;
}

void tst_idleBackingStore::whichWindowsGiveBack()
{
    QFETCH(QString, state);
    QFETCH(bool, released);
    IdleBackingStore::setIdleDelay(0);
    frmServerWindow *w = messageWindow(QStringLiteral("Budget"), QPoint(40, 40));
    w->ShowMessage();
    QVERIFY(QTest::qWaitForWindowActive(w));
    settle();
    IdleBackingStore *store = IdleBackingStore::of(w);
    QVERIFY(store && !store->isReleased());

    // A second window comes in every case; it goes over the first only where the row says.
    frmServerWindow *other = messageWindow(QStringLiteral("Other"), QPoint(60, 60));
    if (state == QLatin1String("covered")) {
        other->ShowMessage();
        QVERIFY(QTest::qWaitForWindowActive(other));
    } else {
        other->show();
        QVERIFY(QTest::qWaitForWindowActive(other));
        IdleBackingStore *otherStore = IdleBackingStore::of(other);
        QVERIFY(otherStore);
        // Back to the first window: the second gives its buffer back, as every window left does.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTRY_VERIFY(otherStore->isReleased());
        if (state == QLatin1String("minimised"))
            w->showMinimized();
        else if (state == QLatin1String("hidden"))
            w->hide();
    }
    if (released) {
        QTRY_VERIFY(store->isReleased());
    } else {
        settle();
        QVERIFY(!store->isReleased());
        QCOMPARE(shownOnScreen(w), painted(w));
    }
}

QTEST_MAIN(tst_idleBackingStore)
#include "tst_idleBackingStore.moc"
