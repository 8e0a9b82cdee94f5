// The picture-button mechanism on a small host of its own: three buttons in all three
// families, with disabled pictures. Mouse input goes through the window system's path
// (press, release and pointer moves on the host's window), so the release reaches the
// pressed button only when the toolbar keeps hold of the pointer.
#include "toolbar/ImageToolbar.h"

#include <QCursor>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace
{

// Fills a pixmap of the given size with one colour. Each picture box takes its picture's size, so
// these sizes set the geometry that the tests below check.
QPixmap solid(int w, int h, const QColor &c)
{
    QPixmap p(w, h);
    p.fill(c);
    return p;
}

// A shown host for one toolbar with three buttons in each family. The tests read its lists to see
// which actions and host steps ran, and in what order.
struct Host {
    QWidget window;
    ImageToolbar *toolbar = nullptr;
    // Button numbers of the actions that ran, in the order they ran.
    QList<int> actions;
    // One log for actions and host steps together, so hostSteps can check how they interleave.
    QStringList steps;

    // hoverOnFirstUse: the hover pictures are given to the toolbar, which makes their boxes when
    // first needed.
    explicit Host(bool hoverOnFirstUse = false)
    {
        // 400 x 120 leaves room for the far points the tests use, such as (390, 110) and (300,
        // 100). These lie inside the window but outside every button and its hover overhang.
        window.resize(400, 120);
        toolbar = new ImageToolbar(&window, 3);
        if (hoverOnFirstUse)
            toolbar->makeHoverOnFirstUse();
        // Rest lefts step 34 px for "but" (11, 45, 79) and 53 px for the other two families (3,
        // 56, 109). releaseHitTest rebuilds the same lefts from these steps.
        toolbar->addFamily(ButtonFamily::but, {11, 45, 79}, true);
        toolbar->addFamily(ButtonFamily::text, {3, 56, 109}, true);
        toolbar->addFamily(ButtonFamily::tp, {3, 56, 109}, true);
        // Rest sizes per family. Hover and disabled pictures are 4 px larger each way, so with
        // their box at (L - 1, 2) they stick out 1 px left and top and 3 px right and bottom. For
        // example, but 2 has rest (45, 3, 27, 21) and hover (44, 2, 31, 25).
        const struct {
            ButtonFamily f;
            QSize rest;
        } fams[] = {
            {ButtonFamily::but, {27, 21}}, {ButtonFamily::text, {46, 21}}, {ButtonFamily::tp, {46, 32}}};
        for (const auto &fam : fams)
            for (int i = 1; i <= 3; ++i) {
                toolbar->rest(fam.f, i)->setPicture(solid(fam.rest.width(), fam.rest.height(), Qt::gray));
                const QPixmap over = solid(fam.rest.width() + 4, fam.rest.height() + 4, Qt::blue);
                const QString tip = QStringLiteral("tip %1").arg(i);
                // When hover boxes are made on first use, the picture and tip are handed to the
                // toolbar to keep until it makes the box. Otherwise they are set straight on the
                // boxes that addFamily made.
                if (hoverOnFirstUse) {
                    toolbar->setHoverPicture(fam.f, i, over);
                    toolbar->setHoverToolTip(fam.f, i, tip);
                } else {
                    toolbar->hover(fam.f, i)->setPicture(over);
                    toolbar->hover(fam.f, i)->setToolTip(tip);
                }
                toolbar->disabled(fam.f, i)->setPicture(
                    solid(fam.rest.width() + 4, fam.rest.height() + 4, Qt::darkGray));
            }
        // Every button gets an action that logs its number in both lists. actionMayDeleteHost
        // later replaces button 1's action.
        for (int i = 1; i <= 3; ++i)
            toolbar->setAction(i, [this, i] {
                actions.append(i);
                steps.append(QStringLiteral("action %1").arg(i));
            });
    }
    // Pointer moves and mouse events go through the window system, so the window must be exposed
    // first. A failing QVERIFY here returns only from show, not from the test.
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Maps the word to a style and the style to a family. It then both shows that family and makes
    // it the one the hover poll checks. An unknown word falls back to "but".
    void useStyle(const QString &style)
    {
        toolbar->applyToolbarStyle(familyForStyle(toolbarStyleFromWord(style)));
        toolbar->setPolledFamily(familyForStyle(toolbarStyleFromWord(style)));
    }
    // The native window behind the host. QTest mouse calls on it take the window-system path, not
    // direct delivery to a widget. It exists only once the widget has been created, so it is used
    // after show.
    QWindow *handle() { return window.windowHandle(); }
    // Puts the system pointer at p (host pixels); the window system reports the move.
    void pointerTo(const QPoint &p)
    {
        QCursor::setPos(window.mapToGlobal(p));
        QCoreApplication::processEvents();
    }
    // The pointer is moved before the press so the toolbar's hover state already matches the point
    // pressed.
    void press(const QPoint &p, Qt::MouseButton b = Qt::LeftButton)
    {
        pointerTo(p);
        QTest::mousePress(handle(), b, {}, p);
    }
    void release(const QPoint &p, Qt::MouseButton b = Qt::LeftButton)
    {
        pointerTo(p);
        QTest::mouseRelease(handle(), b, {}, p);
    }
    // Hover start on button i of the family in use: the pointer comes from outside onto it.
    void hoverOn(ButtonFamily f, int i)
    {
        // Starting from a point outside every box gives the toolbar a real enter onto the rest
        // picture, not a move within a box.
        pointerTo(QPoint(390, 110));
        pointerTo(toolbar->rest(f, i)->geometry().center());
    }
    // Hover look: the hover box is shown and the rest box hidden.
    bool hovering(ButtonFamily f, int i) const
    {
        return toolbar->hover(f, i)->isVisible() && !toolbar->rest(f, i)->isVisible();
    }
    // Rest look: the rest box is shown unframed and the hover box hidden. A framed rest box is the
    // pressed look.
    bool resting(ButtonFamily f, int i) const
    {
        return toolbar->rest(f, i)->isVisible() && !toolbar->hover(f, i)->isVisible() &&
               !toolbar->rest(f, i)->framed();
    }
};

} // namespace

// Each test builds its own Host or window, so no toolbar state carries from one test to the next.
class tst_imageToolbar : public QObject
{
    Q_OBJECT
private slots:
    void styleChoosesFamily_data();
    void styleChoosesFamily();
    void geometry();
    void hoverStartAndPoll_data();
    void hoverStartAndPoll();
    void noHoverWithButtonHeld();
    void straightToNextButton();
    void releaseHitTest_data();
    void releaseHitTest();
    void dragOffAndBack();
    void pressedLook();
    void rightButtonChangesNothing();
    void disabledButton();
    void overlayTakesThePointer();
    void hoverPicturesMadeOnFirstUse();
    void bandBeneathThePictures();
    void boxesWithoutPictures();
    void hostSteps();
    void actionMayDeleteHost();
};

// Only the three exact words pick "text" or "tp". Empty text, other case and a trailing blank all
// give "but", so the match counts case and blanks.
void tst_imageToolbar::styleChoosesFamily_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("family");
    QTest::newRow("pictures only") << "pictures only" << int(ButtonFamily::but);
    QTest::newRow("text only") << "text only" << int(ButtonFamily::text);
    QTest::newRow("pictures and text") << "pictures and text" << int(ButtonFamily::tp);
    QTest::newRow("empty") << "" << int(ButtonFamily::but);
    QTest::newRow("case counts") << "Text Only" << int(ButtonFamily::but);
    QTest::newRow("blank counts") << "text only " << int(ButtonFamily::but);
}

// After useStyle and show, only the chosen family's rest pictures are visible. No hover or
// disabled picture of any family shows.
void tst_imageToolbar::styleChoosesFamily()
{
    QFETCH(QString, style);
    QFETCH(int, family);
    QCOMPARE(int(familyForStyle(toolbarStyleFromWord(style))), family);
    Host host;
    host.useStyle(style);
    host.show();
    for (int f = 0; f < 3; ++f)
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(host.toolbar->rest(ButtonFamily(f), i)->isVisible(), f == family);
            QVERIFY(!host.toolbar->hover(ButtonFamily(f), i)->isVisible());
            QVERIFY(!host.toolbar->disabled(ButtonFamily(f), i)->isVisible());
        }
}

void tst_imageToolbar::geometry()
{
    Host host;
    // Rest at (L, 3), hover and disabled at (L - 1, 2), 4 px larger; each box takes its picture's size.
    QCOMPARE(host.toolbar->rest(ButtonFamily::but, 2)->geometry(), QRect(45, 3, 27, 21));
    QCOMPARE(host.toolbar->hover(ButtonFamily::but, 2)->geometry(), QRect(44, 2, 31, 25));
    QCOMPARE(host.toolbar->disabled(ButtonFamily::but, 2)->geometry(), QRect(44, 2, 31, 25));
    QCOMPARE(host.toolbar->rest(ButtonFamily::tp, 3)->geometry(), QRect(109, 3, 46, 32));
    QCOMPARE(host.toolbar->hover(ButtonFamily::tp, 3)->geometry(), QRect(108, 2, 50, 36));
    // Moving a rest box moves its hover box with it, one pixel further left: a rest left of 20
    // gives a hover left of 19.
    host.toolbar->setRestLeft(ButtonFamily::text, 1, 20);
    QCOMPARE(host.toolbar->rest(ButtonFamily::text, 1)->geometry(), QRect(20, 3, 46, 21));
    QCOMPARE(host.toolbar->hover(ButtonFamily::text, 1)->geometry(), QRect(19, 2, 50, 25));
    // The tip goes on the hover box only; the rest box has none.
    QCOMPARE(host.toolbar->hover(ButtonFamily::but, 1)->toolTip(), QStringLiteral("tip 1"));
    QVERIFY(host.toolbar->rest(ButtonFamily::but, 1)->toolTip().isEmpty());
}

// The poll counts the rest rectangle's far lines as inside: x 11 to 11 + 27 = 38 and y 3 to 3 + 21
// = 24. Rows 2 and 25 lie on the hover box's overhang but outside the rest picture, so they end
// the hover.
void tst_imageToolbar::hoverStartAndPoll_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("keepsHover");
    // Button 1 of "pictures only": rest picture at 11, 3, 27 x 21; the edges count as inside.
    QTest::newRow("left edge") << "pictures only" << QPoint(11, 10) << true;
    QTest::newRow("right edge line") << "pictures only" << QPoint(38, 10) << true;
    QTest::newRow("bottom edge line") << "pictures only" << QPoint(20, 24) << true;
    QTest::newRow("top edge") << "pictures only" << QPoint(20, 3) << true;
    QTest::newRow("left of it") << "pictures only" << QPoint(10, 10) << false;
    QTest::newRow("right of it") << "pictures only" << QPoint(39, 10) << false;
    QTest::newRow("above it, on the hover overhang") << "pictures only" << QPoint(20, 2) << false;
    QTest::newRow("below it, on the hover overhang") << "pictures only" << QPoint(20, 25) << false;
    // "pictures and text": rest picture at 3, 3, 46 x 32.
    QTest::newRow("tp bottom edge line") << "pictures and text" << QPoint(20, 35) << true;
    QTest::newRow("tp below") << "pictures and text" << QPoint(20, 36) << false;
    // "Pictures" is not a known word, so the "but" family is polled. (38, 24) is its bottom-right
    // corner, which counts as inside.
    QTest::newRow("unknown style polls but") << "Pictures" << QPoint(38, 24) << true;
}

// A hover start shows the hover box, sets the button's flag, makes it curButton and starts a 100
// ms poll.
void tst_imageToolbar::hoverStartAndPoll()
{
    QFETCH(QString, style);
    QFETCH(QPoint, pointer);
    QFETCH(bool, keepsHover);
    Host host;
    host.useStyle(style);
    host.show();
    const ButtonFamily f = familyForStyle(toolbarStyleFromWord(style));
    host.hoverOn(f, 1);
    QVERIFY(host.hovering(f, 1));
    QVERIFY(host.toolbar->hoverFlags[1]);
    QCOMPARE(host.toolbar->curButton, 1);
    QVERIFY(host.toolbar->timer->isActive());
    QCOMPARE(host.toolbar->timer->interval(), 100);

    // Every "outside" point in the data still lies on the hover box, for example x 39 on hover
    // 10..40. So no leave event ends the hover; only the poll against the rest rectangle does.
    host.pointerTo(pointer);
    if (keepsHover) {
        // One poll is run directly so the "keeps" case does not depend on timer ticks arriving.
        host.toolbar->timer_Timer();
        QVERIFY(host.hovering(f, 1));
        QVERIFY(host.toolbar->timer->isActive());
        QTest::qWait(250); // a few real ticks change nothing either
        QVERIFY(host.hovering(f, 1));
    } else {
        // The real poll ends the hover.
        QTRY_VERIFY(host.resting(f, 1));
        QVERIFY(!host.toolbar->hoverFlags[1]);
        QVERIFY(!host.toolbar->timer->isActive());
        // Ending the hover clears the flag and stops the timer, but curButton keeps the last
        // button.
        QCOMPARE(host.toolbar->curButton, 1);
    }
}

void tst_imageToolbar::noHoverWithButtonHeld()
{
    Host host;
    host.useStyle(QStringLiteral("pictures only"));
    host.show();
    host.pointerTo(QPoint(200, 100));
    // The press is far from every button, so the move onto button 1 happens with the left button
    // held.
    QTest::mousePress(host.handle(), Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(host.handle(), QPoint(20, 10));
    // hoverStart is called with the held button to show that a move while a button is down starts
    // no hover.
    host.toolbar->hoverStart(ButtonFamily::but, 1, Qt::LeftButton);
    QVERIFY(host.resting(ButtonFamily::but, 1));
    QVERIFY(!host.toolbar->timer->isActive());
    QTest::mouseRelease(host.handle(), Qt::LeftButton, {}, QPoint(200, 100));
    // A move with no button held starts it.
    host.toolbar->hoverStart(ButtonFamily::but, 1, Qt::NoButton);
    QVERIFY(host.hovering(ButtonFamily::but, 1));
}

// Text 3's rest box starts at 109, past text 2's hover box (55 to 104). So the pointer leaves 2
// and enters 3 in one move, and the new hover start resets 2 without waiting for a poll.
void tst_imageToolbar::straightToNextButton()
{
    Host host;
    host.useStyle(QStringLiteral("text only"));
    host.show();
    host.hoverOn(ButtonFamily::text, 2);
    QVERIFY(host.hovering(ButtonFamily::text, 2));
    host.pointerTo(host.toolbar->rest(ButtonFamily::text, 3)->geometry().center());
    QVERIFY(host.hovering(ButtonFamily::text, 3));
    QVERIFY(host.resting(ButtonFamily::text, 2));
    QVERIFY(!host.toolbar->hoverFlags[2]);
    QVERIFY(host.toolbar->hoverFlags[3]);
    QCOMPARE(host.toolbar->curButton, 3);
}

// A release counts only strictly inside the rest picture: x 12..37 and y 4..23 for button 1. All
// four border lines run nothing, unlike the poll, which counts them as inside. The same holds for
// text 2 (up to x 101) and tp 2 (up to y 34).
void tst_imageToolbar::releaseHitTest_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("runs");
    // Button 1 of "pictures only" at 11, 3, 27 x 21: strictly inside is x 12..37, y 4..23.
    QTest::newRow("inside") << "pictures only" << 1 << QPoint(20, 10) << true;
    QTest::newRow("first column inside") << "pictures only" << 1 << QPoint(12, 4) << true;
    QTest::newRow("last column inside") << "pictures only" << 1 << QPoint(37, 23) << true;
    QTest::newRow("left edge line") << "pictures only" << 1 << QPoint(11, 10) << false;
    QTest::newRow("top edge line") << "pictures only" << 1 << QPoint(20, 3) << false;
    QTest::newRow("right edge line") << "pictures only" << 1 << QPoint(38, 10) << false;
    QTest::newRow("bottom edge line") << "pictures only" << 1 << QPoint(20, 24) << false;
    QTest::newRow("far away") << "pictures only" << 1 << QPoint(300, 100) << false;
    QTest::newRow("over the next button") << "pictures only" << 1 << QPoint(50, 10) << false;
    QTest::newRow("button 3 inside") << "pictures only" << 3 << QPoint(105, 23) << true;
    // "text only" button 2 at 56, 3, 46 x 21.
    QTest::newRow("text inside") << "text only" << 2 << QPoint(101, 23) << true;
    QTest::newRow("text right edge") << "text only" << 2 << QPoint(102, 10) << false;
    // "pictures and text" button 2 at 56, 3, 46 x 32.
    QTest::newRow("tp low inside") << "pictures and text" << 2 << QPoint(60, 34) << true;
    QTest::newRow("tp bottom edge") << "pictures and text" << 2 << QPoint(60, 35) << false;
}

// The press is at the rest centre while hovering. The release point alone decides whether the
// action runs.
void tst_imageToolbar::releaseHitTest()
{
    QFETCH(QString, style);
    QFETCH(int, button);
    QFETCH(QPoint, at);
    QFETCH(bool, runs);
    Host host;
    host.useStyle(style);
    host.show();
    const ButtonFamily f = familyForStyle(toolbarStyleFromWord(style));
    host.hoverOn(f, button);
    QVERIFY(host.hovering(f, button));
    host.press(host.toolbar->rest(f, button)->geometry().center());
    host.release(at);
    QCOMPARE(host.actions, runs ? QList<int>{button} : QList<int>{});
    // No mouse grabber after the release: the toolbar lets go of the pointer it held during the
    // press.
    QVERIFY(QWidget::mouseGrabber() == nullptr);
    PictureBox *rest = host.toolbar->rest(f, button);
    QCOMPARE(rest->geometry().topLeft(),
             QPoint(f == ButtonFamily::but ? 11 + 34 * (button - 1) : 3 + 53 * (button - 1), 3));
    QVERIFY(!rest->framed());
    if (runs)
        QVERIFY(host.hovering(f, button));
    else
        QVERIFY(host.resting(f, button));
}

// (55, 12) lies inside but 2's rest picture (45..72, 3..24). The move to (300, 100) happens with
// the button held.
void tst_imageToolbar::dragOffAndBack()
{
    Host host;
    host.useStyle(QStringLiteral("pictures only"));
    host.show();
    host.hoverOn(ButtonFamily::but, 2);
    host.press(QPoint(55, 12));
    host.pointerTo(QPoint(300, 100));
    // The poll finds the pointer outside: still pressed, the hover phase over.
    QTRY_VERIFY(!host.toolbar->timer->isActive());
    QVERIFY(!host.toolbar->hoverFlags[2]);
    QVERIFY(host.toolbar->rest(ButtonFamily::but, 2)->framed());
    QVERIFY(host.toolbar->rest(ButtonFamily::but, 2)->isVisible());
    // Back inside and released there: the action runs, the hover look stays with the
    // timer stopped and the flag clear.
    host.release(QPoint(55, 12));
    QCOMPARE(host.actions, QList<int>{2});
    QVERIFY(host.hovering(ButtonFamily::but, 2));
    QVERIFY(!host.toolbar->timer->isActive());
    QVERIFY(!host.toolbar->hoverFlags[2]);
    // Waiting past a few poll intervals shows that no poll takes the hover look away, since the
    // timer stays stopped.
    QTest::qWait(250);
    QVERIFY(host.hovering(ButtonFamily::but, 2));
    // A hover start on another button resets it.
    host.pointerTo(host.toolbar->rest(ButtonFamily::but, 3)->geometry().center());
    QVERIFY(host.resting(ButtonFamily::but, 2));
    QVERIFY(host.hovering(ButtonFamily::but, 3));
}

// Pressing keeps the rest box, not the hover box, and frames it.
void tst_imageToolbar::pressedLook()
{
    Host host;
    host.useStyle(QStringLiteral("pictures only"));
    host.show();
    host.hoverOn(ButtonFamily::but, 1);
    host.press(QPoint(20, 10));
    PictureBox *rest = host.toolbar->rest(ButtonFamily::but, 1);
    QVERIFY(rest->isVisible());
    QVERIFY(!host.toolbar->hover(ButtonFamily::but, 1)->isVisible());
    QVERIFY(rest->framed());
    // One pixel up and left, its frame around the unchanged picture.
    QCOMPARE(rest->geometry(), QRect(10, 2, 29, 23));
    QCOMPARE(host.toolbar->curButton, 1);
    // The poll keeps running during the press; dragOffAndBack depends on this.
    QVERIFY(host.toolbar->timer->isActive());
    host.release(QPoint(20, 10));
    QCOMPARE(rest->geometry(), QRect(11, 3, 27, 21));
}

// Only the left button presses and clicks. A right press and release leave the hover look, and no
// action runs.
void tst_imageToolbar::rightButtonChangesNothing()
{
    Host host;
    host.useStyle(QStringLiteral("pictures only"));
    host.show();
    host.hoverOn(ButtonFamily::but, 1);
    host.press(QPoint(20, 10), Qt::RightButton);
    QVERIFY(host.hovering(ButtonFamily::but, 1));
    host.release(QPoint(20, 10), Qt::RightButton);
    QVERIFY(host.hovering(ButtonFamily::but, 1));
    QVERIFY(host.actions.isEmpty());
}

void tst_imageToolbar::disabledButton()
{
    Host host;
    host.useStyle(QStringLiteral("pictures only"));
    host.show();
    host.toolbar->disableButton(ButtonFamily::but, 2);
    // The second call checks that disabling twice leaves the same state.
    host.toolbar->disableButton(ButtonFamily::but, 2);
    PictureBox *rest = host.toolbar->rest(ButtonFamily::but, 2);
    PictureBox *dis = host.toolbar->disabled(ButtonFamily::but, 2);
    QVERIFY(!rest->isVisible());
    QVERIFY(!rest->isEnabled());
    QVERIFY(dis->isVisible());
    // The pointer over it starts nothing, a click runs nothing.
    host.pointerTo(QPoint(300, 100));
    // The disabled box (44, 2, 31, 25) covers this point, so entering it starts no hover on button
    // 2.
    host.pointerTo(QPoint(55, 12));
    QVERIFY(!host.toolbar->hoverFlags[2]);
    host.press(QPoint(55, 12));
    host.release(QPoint(55, 12));
    QVERIFY(host.actions.isEmpty());
    // A hover start elsewhere shows its rest picture again beneath the disabled one.
    host.hoverOn(ButtonFamily::but, 1);
    // A hover start on another button shows every other rest picture again, this one too, beneath
    // the visible disabled picture.
    QVERIFY(rest->isVisible());
    QVERIFY(dis->isVisible());
    host.pointerTo(QPoint(55, 12));
    QVERIFY(!host.toolbar->hoverFlags[2]);
    host.toolbar->enableButton(ButtonFamily::but, 2);
    QVERIFY(!dis->isVisible());
    QVERIFY(rest->isEnabled());
    // After enabling, the pointer leaves and comes back so that a fresh enter reaches the rest
    // picture.
    host.pointerTo(QPoint(300, 100));
    host.pointerTo(QPoint(55, 12));
    QVERIFY(host.hovering(ButtonFamily::but, 2));
}

void tst_imageToolbar::overlayTakesThePointer()
{
    Host host;
    // Made before a family: it still lies above every picture.
    auto *bare = new ImageToolbar(&host.window, 2);
    PictureBox *early = bare->addOverlay(QRect(10, 2, 31, 25), QStringLiteral("early"));
    bare->addFamily(ButtonFamily::but, {200, 234});
    // A later place in the window's child list paints above an earlier one, so the early overlay
    // lies above the family made after it.
    QVERIFY(host.window.children().indexOf(early) >
            host.window.children().indexOf(bare->hover(ButtonFamily::but, 2)));

    // addOverlay gives a hidden box with the given name and rectangle and no tip. Here it covers
    // but 2's hover rectangle exactly.
    PictureBox *over = host.toolbar->addOverlay(QRect(44, 2, 31, 25), QStringLiteral("laterDisable"));
    QCOMPARE(over->objectName(), QStringLiteral("laterDisable"));
    QVERIFY(over->isHidden());
    QCOMPARE(over->geometry(), QRect(44, 2, 31, 25));
    QVERIFY(over->toolTip().isEmpty());
    host.useStyle(QStringLiteral("pictures only"));
    host.show();
    // Shown, the overlay takes every event at (55, 12). Button 2 gets no hover, press or release,
    // and it stays enabled.
    over->show();
    // Button 2 beneath it gets no hover, press or release; its own pictures are not touched.
    host.pointerTo(QPoint(300, 100));
    host.pointerTo(QPoint(55, 12));
    QVERIFY(!host.toolbar->hoverFlags[2]);
    QVERIFY(host.resting(ButtonFamily::but, 2));
    QVERIFY(host.toolbar->rest(ButtonFamily::but, 2)->isEnabled());
    host.press(QPoint(55, 12));
    host.release(QPoint(55, 12));
    QVERIFY(host.actions.isEmpty());
    // A hover start on another button puts button 2's rest look back beneath it.
    host.hoverOn(ButtonFamily::but, 1);
    QVERIFY(host.resting(ButtonFamily::but, 2));
    QVERIFY(over->isVisible());
    // Hidden again, the button works.
    over->hide();
    host.pointerTo(QPoint(300, 100));
    host.pointerTo(QPoint(55, 12));
    QVERIFY(host.hovering(ButtonFamily::but, 2));
    host.press(QPoint(55, 12));
    host.release(QPoint(55, 12));
    QCOMPARE(host.actions, QList<int>{2});
}

void tst_imageToolbar::hoverPicturesMadeOnFirstUse()
{
    // The Host is built in first-use mode: pictures and tips are handed to the toolbar instead of
    // to boxes.
    Host host(true);
    PictureBox *overlay = host.toolbar->addOverlay(QRect(300, 2, 31, 25), QStringLiteral("overlay"));
    auto *later = new QWidget(&host.window); // made after the toolbar
    later->setGeometry(350, 60, 10, 10);
    // The new rest left of 200 is set before any hover box exists, so the box made later must pick
    // up 199.
    host.toolbar->setRestLeft(ButtonFamily::text, 2, 200);
    host.useStyle(QStringLiteral("text only"));
    host.show();
    for (int f = 0; f < 3; ++f)
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!host.toolbar->hasHoverBox(ButtonFamily(f), i));

    // A hover start makes that button's box alone, with its picture, tip and place.
    host.hoverOn(ButtonFamily::text, 2);
    QVERIFY(host.hovering(ButtonFamily::text, 2));
    for (int f = 0; f < 3; ++f)
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(host.toolbar->hasHoverBox(ButtonFamily(f), i),
                     ButtonFamily(f) == ButtonFamily::text && i == 2);
    PictureBox *made = host.toolbar->hover(ButtonFamily::text, 2);
    QCOMPARE(made->objectName(), QStringLiteral("textOver2"));
    // Made from the kept values: left 200 - 1 = 199, top 2, and the 46 x 21 text rest size plus 4
    // each way, 50 x 25.
    QCOMPARE(made->geometry(), QRect(199, 2, 50, 25));
    QCOMPARE(made->toolTip(), QStringLiteral("tip 2"));
    QCOMPARE(made->picture().toImage(), solid(50, 25, Qt::blue).toImage());
    // It takes the press and the release like a box made at the start.
    host.press(made->geometry().center());
    host.release(made->geometry().center());
    QCOMPARE(host.actions, QList<int>{2});

    // Boxes made in any order lie where they would have from the start: above their family's rest
    // pictures, in button order, beneath the disabled pictures, the later families, the overlays
    // and the widgets made after the toolbar.
    PictureBox *first = host.toolbar->hover(ButtonFamily::text, 1);
    PictureBox *butThird = host.toolbar->hover(ButtonFamily::but, 3);
    QVERIFY(first->isHidden());
    QVERIFY(butThird->isHidden());
    const QObjectList children = host.window.children();
    const auto at = [&children](QObject *o) { return children.indexOf(o); };
    QVERIFY(at(host.toolbar->rest(ButtonFamily::text, 3)) < at(first));
    QVERIFY(at(first) < at(made));
    QVERIFY(at(made) < at(host.toolbar->disabled(ButtonFamily::text, 1)));
    QVERIFY(at(host.toolbar->rest(ButtonFamily::but, 3)) < at(butThird));
    QVERIFY(at(butThird) < at(host.toolbar->disabled(ButtonFamily::but, 1)));
    QVERIFY(at(host.toolbar->rest(ButtonFamily::tp, 3)) < at(overlay));
    QVERIFY(at(overlay) < at(later));
}

void tst_imageToolbar::bandBeneathThePictures()
{
    Host host;
    // The three widths set the two top rules, the grey strip and the bottom rule. The strip is 25
    // high starting at y 2, so the bottom rule sits at 27.
    const ImageToolbar::Band &band = host.toolbar->addBand(489, 345, 449);
    QCOMPARE(band.darkRule->geometry(), QRect(0, 0, 489, 1));
    QCOMPARE(band.lightRule->geometry(), QRect(0, 1, 489, 1));
    QCOMPARE(band.strip->geometry(), QRect(0, 2, 345, 25));
    QCOMPARE(band.bottomRule->geometry(), QRect(0, 27, 449, 1));
    QCOMPARE(band.strip->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(band.darkRule->palette().color(QPalette::Window), QColor(128, 128, 128));
    QCOMPARE(band.lightRule->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(band.bottomRule->palette().color(QPalette::Window), QColor(128, 128, 128));
    // A second addBand returns the first band and ignores its widths.
    QCOMPARE(&host.toolbar->addBand(1, 1, 1), &band); // one band per toolbar
    // Made after the pictures, it still lies beneath them.
    const QObjectList children = host.window.children();
    QVERIFY(children.indexOf(band.strip) < children.indexOf(host.toolbar->rest(ButtonFamily::but, 1)));
    // The taller pictures: the strip grows, the rule under it follows; and back.
    host.toolbar->growBand(11);
    QCOMPARE(band.strip->geometry(), QRect(0, 2, 345, 36));
    QCOMPARE(band.bottomRule->geometry(), QRect(0, 38, 449, 1));
    host.toolbar->growBand(-11);
    QCOMPARE(band.strip->geometry(), QRect(0, 2, 345, 25));
    QCOMPARE(band.bottomRule->geometry(), QRect(0, 27, 449, 1));

    // Drawn: grey between the pictures, the tall ones of "pictures and text" included.
    QPalette pal = host.window.palette();
    pal.setColor(QPalette::Window, QColor(255, 0, 0));
    host.window.setPalette(pal);
    host.window.setAutoFillBackground(true);
    host.toolbar->growBand(11);
    host.useStyle(QStringLiteral("pictures and text"));
    host.show();
    const QImage shot = host.window.grab().toImage();
    // Column 51 lies between tp rest 1 (3..48) and rest 2 (from 56). Rows 2..37 span the grown
    // strip, which covers the tall "pictures and text" pictures too.
    for (int y = 2; y < 38; ++y)
        QCOMPARE(shot.pixelColor(51, y), QColor(192, 192, 192)); // between buttons 1 and 2
}

// The window is never shown, so only sizes and places set without pictures are checked.
void tst_imageToolbar::boxesWithoutPictures()
{
    QWidget window;
    ImageToolbar toolbar(&window, 2);
    toolbar.addFamily(ButtonFamily::but, {11, 45}, true);
    toolbar.addFamily(ButtonFamily::text, {11, 64});
    toolbar.addFamily(ButtonFamily::tp, {11, 64});
    // Each box has its family's size until it holds a picture.
    QCOMPARE(toolbar.rest(ButtonFamily::but, 2)->geometry(), QRect(45, 3, 27, 21));
    QCOMPARE(toolbar.hover(ButtonFamily::but, 2)->geometry(), QRect(44, 2, 31, 25));
    QCOMPARE(toolbar.disabled(ButtonFamily::but, 2)->geometry(), QRect(44, 2, 31, 25));
    QCOMPARE(toolbar.rest(ButtonFamily::text, 2)->geometry(), QRect(64, 3, 46, 21));
    QCOMPARE(toolbar.hover(ButtonFamily::tp, 1)->geometry(), QRect(10, 2, 50, 36));
    PictureBox *box = toolbar.rest(ButtonFamily::but, 1);
    // A picture resizes the box to the picture's size, whatever the family.
    box->setPicture(solid(46, 32, Qt::gray));
    QCOMPARE(box->size(), QSize(46, 32));
    box->setFramed(true);
    // The frame adds 1 px on each side. With no frame and a null pixmap, the box returns to its
    // family's 27 x 21.
    QCOMPARE(box->size(), QSize(48, 34));
    box->setFramed(false);
    box->setPicture(QPixmap());
    QCOMPARE(box->size(), QSize(27, 21));
}

void tst_imageToolbar::hostSteps()
{
    Host host;
    host.useStyle(QStringLiteral("pictures only"));
    // The restore step sees button i's rest box still hidden, because the hover look is showing,
    // so it logs "visible 0".
    host.toolbar->setStepAfterRestore([&](ButtonFamily, int i) {
        host.steps.append(QStringLiteral("restore %1 visible %2")
                              .arg(i)
                              .arg(host.toolbar->rest(ButtonFamily::but, i)->isVisible()));
    });
    host.toolbar->setStepAfterAction(
        [&](ButtonFamily, int i) { host.steps.append(QStringLiteral("after %1").arg(i)); });
    host.show();
    host.hoverOn(ButtonFamily::but, 3);
    host.press(QPoint(90, 12));
    host.release(QPoint(90, 12));
    host.hoverOn(ButtonFamily::but, 1);
    host.press(QPoint(20, 12));
    // A release outside button 1 logs only the restore step: no action and no after-action step.
    host.release(QPoint(300, 100));
    // For a release inside, the order is restore, then the action, then the after-action step.
    QCOMPARE(host.steps, QStringList({"restore 3 visible 0", "action 3", "after 3", "restore 1 visible 0"}));
}

void tst_imageToolbar::actionMayDeleteHost()
{
    auto *host = new Host;
    host->useStyle(QStringLiteral("pictures only"));
    bool after = false, deleted = false;
    // Records whether the after-action step ran.
    host->toolbar->setStepAfterAction([&after](ButtonFamily, int) { after = true; });
    // This replaces button 1's action with one that deletes the whole Host, its window and
    // toolbar, while the release is being delivered.
    host->toolbar->setAction(1, [h = host, &deleted] {
        delete h;
        deleted = true;
    });
    host->show();
    host->hoverOn(ButtonFamily::but, 1);
    host->press(QPoint(20, 10));
    // The window is taken before the release, and the release is sent from the test body, not from
    // a Host member, because the Host is gone once the action runs.
    QPointer<QWindow> window = host->handle();
    host->pointerTo(QPoint(20, 10));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(deleted);
    // Once the action has deleted the host, the toolbar runs no after-action step.
    QVERIFY(!after);
}

QTEST_MAIN(tst_imageToolbar)
#include "tst_imageToolbar.moc"
