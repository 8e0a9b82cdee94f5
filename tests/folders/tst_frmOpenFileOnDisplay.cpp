// The message manager on an X server under a window manager: its outer size and place (frame
// included) from position.dat and back into it unchanged, and its toolbar as the screen shows
// it while a real pointer moves over the buttons, in the three styles.
#include "common/managerFixture.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "folders/frmOpenFile.h"
#include "store/ProgramState.h"
#include "toolbar/ImageToolbar.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTest>

using testSupport::XDisplay;
using testSupport::YourDataLines;

class tst_frmOpenFileOnDisplay : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    QPointer<frmOpenFile> manager;

    frmOpenFile *open()
    {
        manager = Form::single<frmOpenFile>();
        manager->load();
        return manager;
    }

private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }
    void init()
    {
        QVERIFY(setUpDirectory({.settings = false, .addressBook = false, .startupWindow = false}));
    }
    void cleanup() { tearDownDirectory(); }

    void outerPlaceWithTheFrame()
    {
        QVERIFY(YourDataLines().set(15, "pictures only").writeTo(dir->path()));
        const QByteArray saved =
            testSupport::crlfLines({" 700 ", " 13860 ", " 6360 ", " 8850 ", " 1500 ", " 1200 "});
        QVERIFY(testSupport::writeAll(path("position.dat"), saved));
        // The first window learns the frame from the window manager, the second knows it.
        for (int round = 0; round < 2; ++round) {
            frmOpenFile *m = open();
            QVERIFY(XDisplay::waitForManaged(m));
            QTRY_COMPARE(m->frameGeometry(), QRect(80, 100, 590, 424));
            QVERIFY(m->geometry().width() < 590 && m->geometry().height() < 424);
            m->unload(CloseReason::User);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            programState().placeWork.finish(); // the place is saved on a thread of its own
            QCOMPARE(testSupport::readAll(path("position.dat")), saved);
        }
    }

    void toolbar_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("bandHeight"); // the tallest hover picture's
        QTest::newRow("pictures only") << "pictures only" << 25;
        QTest::newRow("text only") << "text only" << 25;
        QTest::newRow("pictures and text") << "pictures and text" << 36;
    }
    void toolbar()
    {
        QFETCH(QString, style);
        QFETCH(int, bandHeight);
        const XDisplay &x = *XDisplay::current();
        QVERIFY(YourDataLines().set(15, style).writeTo(dir->path()));
        QVERIFY(
            testSupport::writeAll(path("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes"),
                                  testSupport::crlfLines({"Ann", "10.0.0.5", "", "", "0", "0", "Lunch"})));
        frmOpenFile *m = open();
        QVERIFY(XDisplay::waitForManaged(m));
        const ButtonFamily f = familyForStyle(toolbarStyleFromWord(style));
        QWidget *client = m->client;
        auto overButton = [&](int i) {
            return client->mapToGlobal(m->restPicture(f, i)->geometry().center());
        };

        // Every button hovers under the pointer; off the toolbar the hover ends.
        for (int i = 1; i <= 7; ++i) {
            QVERIFY(x.pointerTo(overButton(i)));
            QTRY_VERIFY(m->hoverPicture(f, i)->isVisible());
        }
        QVERIFY(x.pointerTo(client->mapToGlobal(QPoint(client->width() / 2, client->height() - 10))));
        QTRY_VERIFY(!m->hoverPicture(f, 7)->isVisible());
        const QRect band(0, 2, m->cboType->x(), bandHeight);
        const QImage shot = x.screenshot(QRect(client->mapToGlobal(QPoint(0, 0)), client->size()));
        XDisplay::keep(shot, QStringLiteral("managerOnDisplay-") + QString(style).replace(u' ', u'-'));
        QCOMPARE(shot.size(), client->size());
        // Between and around the pictures only the grey band shows.
        auto insideAPicture = [&](const QPoint &p) {
            for (int i = 1; i <= 7; ++i)
                if (m->restPicture(f, i)->geometry().contains(p))
                    return true;
            return false;
        };
        int notGrey = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int xx = band.left(); xx <= band.right(); ++xx)
                if (!insideAPicture(QPoint(xx, y)) && shot.pixelColor(xx, y) != QColor(192, 192, 192))
                    ++notGrey;
        QCOMPARE(notGrey, 0);

        // In an empty folder buttons 2 to 7 take no hover under the real pointer.
        m->cboType->setCurrentIndex(3);
        m->cboType_Click();
        for (int i = 2; i <= 7; ++i) {
            QVERIFY(x.pointerTo(client->mapToGlobal(m->disabledPicture(f, i)->geometry().center())));
            QTest::qWait(150);
            QVERIFY(!m->hoverPicture(f, i)->isVisible());
            QVERIFY(m->disabledPicture(f, i)->isVisible());
        }
        XDisplay::keep(x.screenshot(QRect(client->mapToGlobal(QPoint(0, 0)), client->size())),
                       QStringLiteral("managerOnDisplay-disabled-") + QString(style).replace(u' ', u'-'));
    }
};

DORVANE_TEST_ON_X_MAIN(tst_frmOpenFileOnDisplay)
#include "tst_frmOpenFileOnDisplay.moc"
