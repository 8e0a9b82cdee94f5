// The message manager opens wholly on the screen, on an X server with openbox, wherever its saved
// place (position.dat) lies: near the screen's edge, off it, or saved on a larger screen (a size
// larger than this screen's). It does so the first time in a process, when no frame is known yet
// and the window waits for the window manager's, and again once the frame is known.
//
// Each case runs in a process of its own (this program started again for the one case), so that
// each case's first opening is the process's first, as at the program's start.
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using testSupport::XDisplay;
using testSupport::YourDataLines;

namespace
{
const char caseVariable[] = "DORVANE_PLACED_CASE";

QString placeOf(const QRect &r)
{
    return QStringLiteral("%1,%2 %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A number of position.dat: twips, a blank before (a "-" for a negative one) and after.
QString twips(int pixels)
{
    return QStringLiteral("%1%2 ").arg(pixels < 0 ? QString() : QStringLiteral(" ")).arg(pixels * 15);
}
} // namespace

class tst_frmOpenFilePlacedOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }
    void opensWhollyOnTheScreen_data();
    void opensWhollyOnTheScreen();
};

void tst_frmOpenFilePlacedOnDisplay::opensWhollyOnTheScreen_data()
{
    // The saved outer place (frame included), in pixels, and where the frame is expected, with
    // the screen's available area as A (1024 x 768 here).
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QString>("expected"); // "saved", "right", "corner", "origin", "area"
    QTest::newRow("inside") << QRect(80, 100, 590, 424) << "saved";
    QTest::newRow("right third past the edge, saved on a larger screen")
        << QRect(600, 300, 590, 424) << "right";
    QTest::newRow("near the bottom right corner") << QRect(1000, 700, 590, 424) << "corner";
    QTest::newRow("above and left of the screen") << QRect(-300, -200, 590, 424) << "origin";
    QTest::newRow("larger than the screen") << QRect(200, 100, 1270, 1010) << "area";
}

void tst_frmOpenFilePlacedOnDisplay::opensWhollyOnTheScreen()
{
    QFETCH(QRect, saved);
    QFETCH(QString, expected);
    if (qEnvironmentVariableIsEmpty(caseVariable)) {
        // This case in a fresh process of its own.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(caseVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("opensWhollyOnTheScreen:") + QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : tst_frmOpenFilePlacedOnDisplay::opensWhollyOnTheScreen("),
                 output.constData());
        return;
    }

    const XDisplay &x = *XDisplay::current();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ProgramOptions options;
    options.mainDir = dir.path();
    ProgramContext context(options);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("OldMessages/Sent")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("OldMessages/Trash")));
    QVERIFY(YourDataLines().set(15, QStringLiteral("pictures only")).writeTo(dir.path()));
    QVERIFY(testSupport::writeAll(
        QDir(dir.path()).filePath(QStringLiteral("position.dat")),
        testSupport::crlfLines({" 700 ", " 13860 ", twips(saved.height()), twips(saved.width()),
                                twips(saved.top()), twips(saved.left())})));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect want = saved;
    if (expected == "right")
        want.moveLeft(area.right() + 1 - saved.width());
    else if (expected == "corner")
        want.moveTopLeft(QPoint(area.right() + 1 - saved.width(), area.bottom() + 1 - saved.height()));
    else if (expected == "origin")
        want.moveTopLeft(area.topLeft());
    else if (expected == "area")
        want = area;
    QVERIFY2(area.contains(want), qPrintable(placeOf(area)));

    // The first opening waits for the window manager's frame; the second knows it.
    for (const char *opening : {"first", "second"}) {
        QPointer<frmOpenFile> m = Form::single<frmOpenFile>();
        auto unload = qScopeGuard([&] {
            if (m)
                m->unload(CloseReason::Code);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        m->load();
        QVERIFY(m->isVisible());
        // Before the window manager framed it, the window asked for lies on the screen.
        QVERIFY2(area.contains(m->geometry()),
                 qPrintable(QStringLiteral("%1 opening, before its frame: %2")
                                .arg(QLatin1String(opening), placeOf(m->geometry()))));
        QVERIFY(XDisplay::waitForManaged(m));
        QTRY_COMPARE(m->frameGeometry(), want);
        // It stays there once every late step of framing has run.
        QElapsedTimer watching;
        watching.start();
        while (watching.elapsed() < 1000) {
            QTest::qWait(50);
            QVERIFY2(m->frameGeometry() == want,
                     qPrintable(QStringLiteral("%1 opening: the frame at %2")
                                    .arg(QLatin1String(opening), placeOf(m->frameGeometry()))));
        }
        XDisplay::keep(
            x.screenshot(),
            QStringLiteral("managerPlaced-%1-%2")
                .arg(QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'), QLatin1String(opening)));
    }
}

DORVANE_TEST_ON_X_MAIN(tst_frmOpenFilePlacedOnDisplay)
#include "tst_frmOpenFilePlacedOnDisplay.moc"
