// The message manager framed by a slow window manager, on an X server with openbox. While the
// window manager puts its frame around a new window, the frame it reports may for a moment be
// smaller than the window (its frame window is still 1 x 1 at the window's corner). The manager
// must not take that for its frame: it keeps the outer size and place of position.dat and places
// its total from the size it ends with.
//
// This test has an executable of its own: the manager it opens is the first of the process, so no
// frame is known yet and the window waits for one, as it does when the program starts.
#include "common/everyWindow.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "store/ProgramState.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstdlib>

using testSupport::XDisplay;
using testSupport::YourDataLines;

class tst_frmOpenFileFramingOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }
    void aFrameStillSmallerThanTheWindow();
};

// The frame of a window as the window manager reports it (_NET_FRAME_EXTENTS: left, right, top,
// bottom, unsigned 32-bit numbers, so a negative side wraps round).
static bool reportFrame(const QWidget *window, const QMargins &frame)
{
    auto word = [](int side) { return QString::number(std::uint32_t(side)); };
    return XDisplay::current()->runTool(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("-f"),
         QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("32c"), QStringLiteral("-set"),
         QStringLiteral("_NET_FRAME_EXTENTS"),
         QStringList{word(frame.left()), word(frame.right()), word(frame.top()), word(frame.bottom())}.join(
             QLatin1Char(','))});
}

void tst_frmOpenFileFramingOnDisplay::aFrameStillSmallerThanTheWindow()
{
    const XDisplay &x = *XDisplay::current();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ProgramOptions options;
    options.mainDir = dir.path();
    ProgramContext context(options);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("OldMessages/Sent")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("OldMessages/Trash")));
    QVERIFY(YourDataLines().set(15, QStringLiteral("pictures only")).writeTo(dir.path()));
    // 590 x 424 pixels at 80,100, frame included.
    const QByteArray saved =
        testSupport::crlfLines({" 700 ", " 13860 ", " 6360 ", " 8850 ", " 1500 ", " 1200 "});
    const QString positionFile = QDir(dir.path()).filePath(QStringLiteral("position.dat"));
    QVERIFY(testSupport::writeAll(positionFile, saved));

    QPointer<frmOpenFile> m = Form::single<frmOpenFile>();
    auto unload = qScopeGuard([&] {
        if (m)
            m->unload(CloseReason::Code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    // The window manager is held while the window appears: the window is not framed yet and
    // reads the frame its window manager is building, 1 x 1 at its corner. Until a frame is known,
    // the window is the outer size.
    QVERIFY(x.holdWindowManager(true));
    auto letGo = qScopeGuard([&] { x.holdWindowManager(false); });
    const QSize outer(590, 424);
    QVERIFY(reportFrame(m, QMargins(0, 0, 1 - outer.width(), 1 - outer.height())));
    m->load();
    QVERIFY(m->isVisible());
    QTest::qWait(300);
    letGo.dismiss();
    QVERIFY(x.holdWindowManager(false));

    QVERIFY(XDisplay::waitForManaged(m));
    QTRY_COMPARE(m->frameGeometry(), QRect(QPoint(80, 100), outer));
    QVERIFY(m->geometry().width() < outer.width() && m->geometry().height() < outer.height());
    // The total stands 150 twips (10 pixels) left of the folder selector's right edge, scaled by
    // the outer width to the client width (the frame's sides add less than a pixel), clear of the
    // toolbar's buttons.
    QVERIFY(m->lblTotalMessages->isVisible());
    const int selectorRight = m->cboType->x() + m->cboType->width();
    const int totalLeft = m->toolBar->x() + m->lblTotalMessages->x();
    QVERIFY2(std::abs(totalLeft - (selectorRight - 10)) <= 2,
             qPrintable(QStringLiteral("the total at x %1, the folder selector ends at x %2")
                            .arg(totalLeft)
                            .arg(selectorRight)));
    const QStringList over = testSupport::captionsOverNeighbours(m);
    XDisplay::keep(x.screenshot(m->frameGeometry()), QStringLiteral("managerFramedLate"));
    QVERIFY2(over.isEmpty(), qPrintable(over.join(QLatin1Char('\n'))));

    // The outer size and place go back into position.dat unchanged.
    m->unload(CloseReason::User);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    programState().placeWork.finish(); // the place is saved on a thread of its own
    QCOMPARE(testSupport::readAll(positionFile), saved);
}

DORVANE_TEST_ON_X_MAIN(tst_frmOpenFileFramingOnDisplay)
#include "tst_frmOpenFileFramingOnDisplay.moc"
