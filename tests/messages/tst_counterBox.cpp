// The counter box: its place from and into position.dat, the count and the blink, the
// right-button menu, and the reveal of the hidden message windows behind the password.
#include "app/ProgramAssembly.h"
#include "app/frmServer.h"
#include "common/promptAnswers.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "folders/frmOpenFile.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/frmPassword.h"
#include "settings/positionFile.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QWindow>
#include <optional>

using testSupport::ArrivingMessage;
using testSupport::PromptAnswers;
using testSupport::YourDataLines;

class tst_counterBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void placeFromMissingFile_data();
    void placeFromMissingFile();
    void placeFromFile();
    void opensWhollyOnTheScreen_data();
    void opensWhollyOnTheScreen();
    void dragKeepsManagerLines_data();
    void dragKeepsManagerLines();
    void clickRewritesMissingFile();
    void countsAndBlinks();
    void rightPressPopsUpFileMenu();
    void screenshot();
    void gate_data();
    void gate();
    void doubleClickReveals();
    void folderStyleOpensManager();
    void refusedCloseKeepsItsNotice_data();
    void refusedCloseKeepsItsNotice();

private:
    QString positionPath() const { return QDir(dir->path()).filePath(QStringLiteral("position.dat")); }
    QStringList positionLines() const;
    // Hidden message windows as the "countBox" style leaves them, counted in the box.
    QList<QPointer<frmServerWindow>> hiddenWindows(int n);

    QTemporaryDir *dir = nullptr;
    std::unique_ptr<ProgramContext> context; // one per test
};

void tst_counterBox::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    ProgramOptions options;
    options.mainDir = dir->path();
    context = std::make_unique<ProgramContext>(options);
    assembleProgram(*context); // the "folder" style opens the manager
    QVERIFY(YourDataLines().set(5, "countBox").writeTo(dir->path()));
}

void tst_counterBox::cleanup()
{
    programState().pEntered = true;
    for (Form *f : Form::forms())
        if (f != testSupport::startupWindow()) {
            if (auto *w = qobject_cast<frmServerWindow *>(f))
                w->mustReply = Flag(false);
            f->unload(CloseReason::Code);
        }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    programState().pEntered = false;
    context.reset();
    delete dir;
    dir = nullptr;
}

QStringList tst_counterBox::positionLines() const
{
    QStringList lines;
    lines = legacy::readLines(positionPath()).valueOr({});
    return lines;
}

QList<QPointer<frmServerWindow>> tst_counterBox::hiddenWindows(int n)
{
    QList<QPointer<frmServerWindow>> out;
    for (int k = 0; k < n; ++k) {
        auto *w = new frmServerWindow;
        ArrivingMessage().fill(w);
        w->ShowMessage();
        out.append(w);
    }
    return out;
}

// A missing position.dat gives the defaults, and is written with them without the box waiting for
// the disk.
void tst_counterBox::placeFromMissingFile_data()
{
    QTest::addColumn<int>("syncMs"); // 0: the disk as it is
    QTest::newRow("healthy disk") << 0;
    QTest::newRow("slow disk") << 1500;
}

void tst_counterBox::placeFromMissingFile()
{
    QFETCH(int, syncMs);
    std::optional<testSupport::SlowSyncs> slow;
    if (syncMs)
        slow.emplace(syncMs);
    QElapsedTimer opening;
    opening.start();
    frmCounterBox *box = frmCounterBox::instance();
    box->countMessage(false);
    QVERIFY2(opening.elapsed() < 700,
             qPrintable(QStringLiteral("the opening took %1 ms").arg(opening.elapsed())));
    programState().placeWork.finish();
    const int sw = legacy::screenWidthTwips(), sh = legacy::screenHeightTwips();
    // The six defaults, as printed numbers.
    const PositionData d = positionFile::defaults(sw, sh);
    QCOMPARE(d.counterTop, 700.0);
    QCOMPARE(d.counterLeft, double(sw - 1500));
    QCOMPARE(positionLines(), QStringList({" 700 ", positionFile::printedValue(sw - 1500), " 6360 ", " 8850 ",
                                           positionFile::printedValue(sh / 2.0 - 3180),
                                           positionFile::printedValue(sw / 2.0 - 4425)}));
    QCOMPARE(box->pos(), QPoint(qRound((sw - 1500) / 15.0), qRound(700 / 15.0)));
    QCOMPARE(box->topTwips(), 700);
    QCOMPARE(box->leftTwips(), sw - 1500);
    QCOMPARE(box->size(), QSize(77, 41));
    QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(box->messages->toolTip(), QStringLiteral("Right Click for Menu"));
    QCOMPARE(box->image->toolTip(), QStringLiteral("Right Click for Menu"));
    QCOMPARE(box->lblBack->toolTip(), QStringLiteral("Right Click for Menu"));
}

void tst_counterBox::placeFromFile()
{
    QVERIFY(testSupport::writeAll(positionPath(),
                                  testSupport::crlfLines({" 1500 ", " 3000 ", " 1 ", " 2 ", " 3 ", " 4 "})));
    frmCounterBox *box = frmCounterBox::instance();
    box->countMessage(false);
    QCOMPARE(box->pos(), QPoint(200, 100));
    QCOMPARE(box->topTwips(), 1500);
    QCOMPARE(box->leftTwips(), 3000);
    // A damaged file gives the default place and stays as it is until the box is moved.
    box->unload(CloseReason::Code);
    const QByteArray damaged = testSupport::crlfLines({" 1500 ", "x", " 1 "});
    QVERIFY(testSupport::writeAll(positionPath(), damaged));
    box = frmCounterBox::instance();
    box->countMessage(false);
    QCOMPARE(box->topTwips(), 700);
    QCOMPARE(box->leftTwips(), legacy::screenWidthTwips() - 1500);
    QCOMPARE(testSupport::readAll(positionPath()), damaged);
}

// A saved place near the screen's edge or off it (saved on a larger screen) opens the box
// wholly on the screen, just inside the edge it passed, every time it opens.
void tst_counterBox::opensWhollyOnTheScreen_data()
{
    QTest::addColumn<QPoint>(
        "saved"); // pixels, with the available area's size as A: "right" is A's right + 1
    QTest::addColumn<QPoint>("pastEdge"); // for each side: -1 before the area, 1 past it, 0 inside
    QTest::newRow("inside") << QPoint(200, 100) << QPoint(0, 0);
    QTest::newRow("past the right edge") << QPoint(40, 100) << QPoint(1, 0);
    QTest::newRow("past the bottom right corner") << QPoint(10, 5) << QPoint(1, 1);
    QTest::newRow("before the top left corner") << QPoint(-300, -50) << QPoint(-1, -1);
    QTest::newRow("far off, saved on a larger screen") << QPoint(900, 700) << QPoint(1, 1);
}

void tst_counterBox::opensWhollyOnTheScreen()
{
    QFETCH(QPoint, saved);
    QFETCH(QPoint, pastEdge);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(77, 41);
    // "past" places count from the area's right or bottom edge less the box's size.
    const QPoint asked(pastEdge.x() > 0 ? area.right() + 1 - size.width() + saved.x() : saved.x(),
                       pastEdge.y() > 0 ? area.bottom() + 1 - size.height() + saved.y() : saved.y());
    const QPoint want(pastEdge.x() > 0   ? area.right() + 1 - size.width()
                      : pastEdge.x() < 0 ? area.left()
                                         : asked.x(),
                      pastEdge.y() > 0   ? area.bottom() + 1 - size.height()
                      : pastEdge.y() < 0 ? area.top()
                                         : asked.y());
    auto twips = [](int pixels) { return positionFile::printedValue(pixels * 15.0); };
    for (int opening = 0; opening < 2; ++opening) {
        QVERIFY(testSupport::writeAll(positionPath(),
                                      testSupport::crlfLines({twips(asked.y()), twips(asked.x()), " 6360 ",
                                                              " 8850 ", " 1500 ", " 1200 "})));
        QPointer<frmCounterBox> box = frmCounterBox::instance();
        box->countMessage(false);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->frameGeometry(), QRect(want, size));
        box->unload(CloseReason::Code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The place is written on a thread of its own: on a slow disk the release does not wait for
// its syncs, and the next box still comes up where this one was left.
void tst_counterBox::dragKeepsManagerLines_data()
{
    QTest::addColumn<int>("syncMs");
    QTest::newRow("healthy disk") << 0;
    QTest::newRow("slow disk") << 1500; // the place's sync: 1.5 s on the windows' thread
}

void tst_counterBox::dragKeepsManagerLines()
{
    QFETCH(int, syncMs);
    const QStringList manager{" 5000 ", " 7000 ", "-15 ", " 2.5 "};
    QVERIFY(testSupport::writeAll(positionPath(),
                                  testSupport::crlfLines(QStringList{" 1500 ", " 3000 "} + manager)));
    const QByteArray before = testSupport::readAll(positionPath());
    frmCounterBox *box = frmCounterBox::instance();
    box->countMessage(false);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    // Drag by the count: press, move, release.
    const QPoint start(40, 20);
    QTest::mousePress(box->messages, Qt::LeftButton, {}, box->messages->mapFrom(box, start));
    QMouseEvent move(QEvent::MouseMove, QPointF(box->messages->mapFrom(box, start + QPoint(30, 15))),
                     QPointF(box->mapToGlobal(start + QPoint(30, 15))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(box->messages, &move);
    QCOMPARE(box->pos(), QPoint(230, 115));
    std::optional<testSupport::SlowSyncs> slow;
    if (syncMs)
        slow.emplace(syncMs);
    QElapsedTimer release;
    release.start();
    QTest::mouseRelease(box->messages, Qt::LeftButton, {}, box->messages->mapFrom(box, start));
    QVERIFY2(release.elapsed() < 700,
             qPrintable(QStringLiteral("the release took %1 ms").arg(release.elapsed())));
    // The next box comes up where this one was left, even while the place is being written.
    box->unload(CloseReason::Code);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmCounterBox *next = frmCounterBox::instance();
    next->countMessage(false);
    QCOMPARE(next->pos(), QPoint(230, 115));
    QCOMPARE(next->messages->text(), QStringLiteral("1"));
    const QStringList lines = positionLines();
    QCOMPARE(lines.mid(0, 2),
             QStringList({positionFile::printedValue(115 * 15), positionFile::printedValue(230 * 15)}));
    // Lines 3 to 6 byte for byte.
    const QByteArray after = testSupport::readAll(positionPath());
    QCOMPARE(after.mid(after.indexOf(" 5000 ")), before.mid(before.indexOf(" 5000 ")));
}

void tst_counterBox::clickRewritesMissingFile()
{
    frmCounterBox *box = frmCounterBox::instance();
    box->countMessage(false);
    const QPoint place = box->pos();
    programState().placeWork.finish(); // the defaults written
    const QStringList before = positionLines();
    QVERIFY(QFile::remove(positionPath()));
    // A simple click, no move: the same place is written again (with the manager's defaults).
    QTest::mouseClick(box->lblBack, Qt::LeftButton);
    QCOMPARE(box->pos(), place);
    QTRY_COMPARE(positionLines(), before);
}

void tst_counterBox::countsAndBlinks()
{
    frmCounterBox *box = frmCounterBox::instance();
    QCOMPARE(box->messages->text(), QStringLiteral("0"));
    const QList<bool> urgents{false, false, true, false, false};
    for (int k = 0; k < urgents.size(); ++k) {
        box->countMessage(urgents[k]);
        QCOMPARE(box->messages->text(), QString::number(k + 1));
    }
    QVERIFY(box->isVisible());
    QCOMPARE(box->messages->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(box->timer->isActive());
    QTRY_VERIFY(box->messages->isHidden());
    box->countMessage(false); // counted also while the count is blinked away
    QCOMPARE(box->messages->text(), QStringLiteral("6"));
    QTRY_VERIFY(!box->messages->isHidden());
    // A new box starts over.
    box->unload(CloseReason::Code);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmCounterBox *next = frmCounterBox::instance();
    next->countMessage(false);
    QCOMPARE(next->messages->text(), QStringLiteral("1"));
    QCOMPARE(next->messages->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    QVERIFY(!next->timer->isActive());
}

void tst_counterBox::rightPressPopsUpFileMenu()
{
    frmCounterBox *box = frmCounterBox::instance();
    box->countMessage(false);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QMenu *menu = testSupport::startupWindow()->mnuFile;
    QVERIFY(menu);
    QTest::mousePress(box->image, Qt::RightButton);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    programState().placeWork.finish();
    QVERIFY(QFile::exists(positionPath())); // written at load; a right press does not drag
}

void tst_counterBox::screenshot()
{
    frmCounterBox *box = frmCounterBox::instance();
    for (bool urgent : {false, false, true})
        box->countMessage(urgent);
    box->timer->stop();
    box->messages->show();
    const QImage shot = box->grab().toImage();
    QCOMPARE(shot.size(), QSize(77, 41));
    QVERIFY(shot.save(QDir(dir->path()).filePath(QStringLiteral("counterBox.png"))));
    shot.save(QDir(QStringLiteral(DORVANE_BUILD_DIR)).filePath(QStringLiteral("counterBox.png")));
    // The frame line, and red digits on the box.
    QCOMPARE(QColor(shot.pixel(0, 20)), QColor(Qt::black));
    bool red = false;
    for (int x = 40; x < 76 && !red; ++x)
        for (int y = 5; y < 36 && !red; ++y)
            red = QColor(shot.pixel(x, y)) == QColor(255, 0, 0);
    QVERIFY(red);
}

void tst_counterBox::gate_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("answer"); // "ok:<text>", "cancel", "frame"
    QTest::addColumn<bool>("reveals");
    QTest::newRow("other letter case") << "Secret"
                                       << "ok:sECRET" << true;
    QTest::newRow("exact") << "Secret"
                           << "ok:Secret" << true;
    QTest::newRow("wrong") << "Secret"
                           << "ok:Secrets" << false;
    QTest::newRow("Cancel button") << "Secret"
                                   << "cancel" << false;
    QTest::newRow("closed by its frame") << "Secret"
                                         << "frame" << false;
    QTest::newRow("typed cancel that is the password") << "cancel"
                                                       << "ok:cancel" << false;
    QTest::newRow("typed Cancel that is the password") << "cancel"
                                                       << "ok:Cancel" << true;
}

void tst_counterBox::gate()
{
    QFETCH(QString, password);
    QFETCH(QString, answer);
    QFETCH(bool, reveals);
    YourDataLines().set(5, "countBox").set(6, makePasswordCode(password)).writeTo(dir->path());
    const auto windows = hiddenWindows(2);
    QPointer<frmCounterBox> box = Form::existingSingle<frmCounterBox>();
    QVERIFY(box);
    box->countMessage(true);
    PromptAnswers answers;
    answers.answer(answer);
    box->ShowMessages();
    QCOMPARE(answers.shown, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto &w : windows) {
        QVERIFY(w);
        QCOMPARE(w->isVisible(), reveals);
    }
    // The prompt is unloaded after every entry.
    QVERIFY(!Form::existingSingle<frmPassword>());
    if (reveals) {
        QVERIFY(!box);
        // Revealed windows are activated: the subject joins the title.
        QCOMPARE(windows[0]->windowTitle(), QStringLiteral("From: Ann - 10:30:15 AM Budget"));
    } else {
        // Nothing said, the box as it was.
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->messages->text(), QStringLiteral("3"));
        QVERIFY(box->timer->isActive());
        QCOMPARE(answers.otherPurposes, QStringList());
    }
}

void tst_counterBox::doubleClickReveals()
{
    const auto windows = hiddenWindows(3);
    QPointer<frmCounterBox> box = Form::existingSingle<frmCounterBox>();
    QVERIFY(box);
    QCOMPARE(box->messages->text(), QStringLiteral("3"));
    QVERIFY(QTest::qWaitForWindowExposed(box));
    // No password: the double click shows every hidden window at once and closes the box.
    PromptAnswers answers;
    QTest::mouseDClick(box->messages, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!box);
    QCOMPARE(answers.shown, 0);
    for (const auto &w : windows)
        QVERIFY(w && w->isVisible());
    // The File menu's "Show New Messages" does the same.
    const auto more = hiddenWindows(1);
    QVERIFY(Form::existingSingle<frmCounterBox>());
    testSupport::startupWindow()->mnuShowMessages_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Form::existingSingle<frmCounterBox>());
    QVERIFY(more[0] && more[0]->isVisible());
}

void tst_counterBox::folderStyleOpensManager()
{
    YourDataLines().set(5, "folder").set(6, makePasswordCode(QStringLiteral("Secret"))).writeTo(dir->path());
    QPointer<frmCounterBox> box = frmCounterBox::instance();
    box->countMessage(false);
    PromptAnswers answers;
    answers.cancel();
    box->ShowMessages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The manager's own gate asked; the box is gone all the same.
    QCOMPARE(answers.shown, 1);
    QVERIFY(!box);
    frmOpenFile *manager = Form::existingSingle<frmOpenFile>();
    QVERIFY(manager);
    QVERIFY(!manager->isVisible());
}

// The shut-down in the "countBox" style with a message still to be acknowledged: its window
// comes up, and so does the notice that says why the program stays, also when an "Error" box was
// open before (older than the window, the walk reaches the box after the window wrote into it).
void tst_counterBox::refusedCloseKeepsItsNotice_data()
{
    QTest::addColumn<bool>("boxOpenBefore");
    QTest::newRow("no box open") << false;
    QTest::newRow("an Error box open") << true;
}

void tst_counterBox::refusedCloseKeepsItsNotice()
{
    QFETCH(bool, boxOpenBefore);
    if (boxOpenBefore)
        frmMessageBox::Mes(QStringLiteral("You did not enter your name!"));
    const auto windows = hiddenWindows(2);
    windows[0]->mustReply = Flag(true);
    QVERIFY(Form::existingSingle<frmCounterBox>());

    QVERIFY(!Form::unloadOthers(testSupport::startupWindow(), CloseReason::Code));

    QVERIFY(windows[0] && !windows[0]->isUnloading() && windows[0]->isVisible());
    QVERIFY(!windows[1] || windows[1]->isUnloading());
    QCOMPARE(frmMessageBox::shownText(), QStringLiteral("You must acknowledge or reply to this message!"));
    QVERIFY(Form::existingSingle<frmMessageBox>()->isVisible());
    QVERIFY(Form::existingSingle<frmCounterBox>());
}

QTEST_MAIN(tst_counterBox)
#include "tst_counterBox.moc"
