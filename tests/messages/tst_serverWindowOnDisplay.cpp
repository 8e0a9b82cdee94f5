// The message window's toolbar as an X server shows it, under a window manager: the pointer is
// moved over the buttons with real events, then the screen itself is read back. Between and
// around the pictures only the toolbar's grey band may show, never the message's colour.
#include "common/serverWindowFixture.h"
#include "common/xDisplay.h"
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "platform/WindowPaint.h"
#include "toolbar/ImageToolbar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

using testSupport::ArrivingMessage;
using testSupport::XDisplay;
using testSupport::YourDataLines;

class tst_serverWindowOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bandBehindEveryPicture_data();
    void bandBehindEveryPicture();
    void fixedSizeTakesInTheFrame_data();
    void fixedSizeTakesInTheFrame();

private:
    QTemporaryDir *dir = nullptr;
    std::unique_ptr<ProgramContext> context; // one per test
    QPointer<frmServerWindow> window;
};

void tst_serverWindowOnDisplay::initTestCase()
{
    DORVANE_REQUIRE_X();
}

void tst_serverWindowOnDisplay::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    ProgramOptions options;
    options.mainDir = dir->path();
    context = std::make_unique<ProgramContext>(options);
}

void tst_serverWindowOnDisplay::cleanup()
{
    if (window) {
        window->mustReply = Flag(false);
        window->unload(CloseReason::Code);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    context.reset();
    delete dir;
    dir = nullptr;
}

void tst_serverWindowOnDisplay::bandBehindEveryPicture_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("urgent");
    QTest::addColumn<int>("bandHeight"); // the tallest hover picture's
    for (const char *urgent : {"", "1"}) {
        const QString kind = QString::fromLatin1(*urgent ? "urgent" : "regular");
        QTest::addRow("pictures only, %s", qPrintable(kind)) << "pictures only" << urgent << 25;
        QTest::addRow("text only, %s", qPrintable(kind)) << "text only" << urgent << 25;
        QTest::addRow("pictures and text, %s", qPrintable(kind)) << "pictures and text" << urgent << 36;
        // A settings file that cannot be read (over 1 MiB): the first set-up's colours, never
        // colour 0 on colour 0, and the toolbar of a file without a style.
        QTest::addRow("settings unreadable, %s", qPrintable(kind)) << "unreadable" << urgent << 25;
    }
}

void tst_serverWindowOnDisplay::bandBehindEveryPicture()
{
    QFETCH(QString, style);
    QFETCH(QString, urgent);
    QFETCH(int, bandHeight);
    const XDisplay &x = *XDisplay::current();
    if (style == "unreadable") {
        // Sound first lines, then long lines past the 1 MiB a settings file may hold.
        QVERIFY(YourDataLines()
                    .set(15, QString(600 * 1024, u'x'))
                    .set(14, QString(600 * 1024, u'y'))
                    .writeTo(dir->path()));
        QVERIFY(QFileInfo(QDir(dir->path()).filePath("yourdata.dat")).size() > 1024 * 1024);
    } else {
        QVERIFY(YourDataLines().set(15, style).writeTo(dir->path()));
    }
    window = new frmServerWindow;
    ArrivingMessage m;
    m.urgent = urgent;
    m.fill(window);
    window->move(200, 150);
    window->ShowMessage();
    QVERIFY(XDisplay::waitForManaged(window));
    QWidget *client = window->client;
    const QColor messageColour = urgent.isEmpty() ? QColor(255, 176, 216) : QColor(255, 0, 0);
    QCOMPARE(windowPaint::backgroundOf(client), messageColour);

    // Over every button and off the toolbar again, as a person's pointer goes.
    for (int i = 1; i <= 6; ++i)
        QVERIFY(x.pointerTo(client->mapToGlobal(window->but(i)->geometry().center())));
    QVERIFY(x.pointerTo(client->mapToGlobal(QPoint(client->width() / 2, client->height() - 10))));
    QTRY_VERIFY(!window->butOver(6)->isVisible()); // the poll has ended the last hover

    const QRect toolbar(0, 2, window->but(6)->geometry().right() + 8, bandHeight);
    const QImage shot = x.screenshot(QRect(client->mapToGlobal(QPoint(0, 0)), client->size()));
    XDisplay::keep(shot, QStringLiteral("messageWindowOnDisplay-") +
                             QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QLatin1String(", "), QLatin1String("-"))
                                 .replace(u' ', u'-'));
    QCOMPARE(shot.size(), client->size());
    auto insideAPicture = [&](const QPoint &p) {
        for (int i = 1; i <= 6; ++i)
            if (window->but(i)->geometry().contains(p))
                return true;
        return false;
    };
    // Every button shows its picture.
    for (int i = 1; i <= 6; ++i) {
        const QRect picture = window->but(i)->geometry();
        int drawn = 0;
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int xx = picture.left(); xx <= picture.right(); ++xx)
                drawn += shot.pixelColor(xx, y) != QColor(192, 192, 192);
        QVERIFY2(drawn > picture.width() * picture.height() / 10, qPrintable(QString::number(i)));
    }
    int messageColoured = 0, notGrey = 0;
    QPoint first;
    for (int y = toolbar.top(); y <= toolbar.bottom(); ++y)
        for (int xx = toolbar.left(); xx <= toolbar.right(); ++xx) {
            const QColor c = shot.pixelColor(xx, y);
            if (c == messageColour && messageColoured++ == 0)
                first = QPoint(xx, y);
            if (!insideAPicture(QPoint(xx, y)) && c != QColor(192, 192, 192))
                ++notGrey;
        }
    QVERIFY2(messageColoured == 0,
             qPrintable(QStringLiteral("%1 pixels of the message colour in the toolbar, the "
                                       "first at %2,%3")
                            .arg(messageColoured)
                            .arg(first.x())
                            .arg(first.y())));
    QCOMPARE(notGrey, 0);
}

void tst_serverWindowOnDisplay::fixedSizeTakesInTheFrame_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("pictures only") << "pictures only";
    QTest::newRow("pictures and text") << "pictures and text";
}

// The window manager frames the window after it is shown: its first showing already has the
// fixed outer size, frame included, as every later one has.
void tst_serverWindowOnDisplay::fixedSizeTakesInTheFrame()
{
    QFETCH(QString, style);
    if (style == "unreadable") {
        // Sound first lines, then long lines past the 1 MiB a settings file may hold.
        QVERIFY(YourDataLines()
                    .set(15, QString(600 * 1024, u'x'))
                    .set(14, QString(600 * 1024, u'y'))
                    .writeTo(dir->path()));
        QVERIFY(QFileInfo(QDir(dir->path()).filePath("yourdata.dat")).size() > 1024 * 1024);
    } else {
        QVERIFY(YourDataLines().set(15, style).writeTo(dir->path()));
    }
    window = new frmServerWindow;
    ArrivingMessage().fill(window);
    window->move(200, 150);
    window->ShowMessage();
    QVERIFY(XDisplay::waitForManaged(window));
    QTRY_VERIFY(window->frameGeometry().height() > window->height());
    QTRY_COMPARE(window->frameGeometry().size(), window->fixedOuterSize());
}

DORVANE_TEST_ON_X_MAIN(tst_serverWindowOnDisplay)
#include "tst_serverWindowOnDisplay.moc"
