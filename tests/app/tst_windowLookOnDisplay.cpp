// The look of every window as an X server shows it under a window manager: no caption cut off
// in the window font or running into a neighbouring control, the user's colours read back from
// the screen itself, the keys of the new-message window's text box typed as a person types them,
// the message box and the group viewer wholly on the screen and Esc closing the message box.
// Each window's picture is kept beside the build (windowLook-*.png) for a person to look at.
#include "app/frmServer.h"
#include "common/everyWindow.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/settingsWindowSupport.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "compose/frmNewMessage.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "settings/frmGroups.h"
#include "settings/frmSettings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <memory>

using testSupport::ColouredCase;
using testSupport::ColouredWindow;
using testSupport::WindowCase;
using testSupport::XDisplay;

class tst_windowLookOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void captionsFit_data();
    void captionsFit();
    void userColours_data();
    void userColours();
    void typingInTheNewMessage();
    void messageBoxOnScreen_data();
    void messageBoxOnScreen();
    void groupViewerOnScreen_data();
    void groupViewerOnScreen();
    void escClosesTheMessageBox();

private:
    static QImage pictureOf(QWidget *window, const QString &name);
    // Where a window lies on the screen, frame included, when it does not lie wholly in the
    // screen's work area ("" when it does).
    static QString offScreen(const QWidget *window);
    testSupport::WindowLookFixture fixture;
};

void tst_windowLookOnDisplay::initTestCase()
{
    DORVANE_REQUIRE_X();
}

void tst_windowLookOnDisplay::init()
{
    fixture.restart();
    QVERIFY(fixture.ok());
}

// The window's own rectangle as the screen shows it, kept for a person to look at.
QImage tst_windowLookOnDisplay::pictureOf(QWidget *window, const QString &name)
{
    const QImage shot =
        XDisplay::current()->screenshot(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    XDisplay::keep(shot,
                   QStringLiteral("windowLook-") +
                       QString(name).replace(QLatin1String(", "), QLatin1String("-")).replace(u' ', u'-'));
    return shot;
}

QString tst_windowLookOnDisplay::offScreen(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (area.contains(frame))
        return QString();
    return QStringLiteral("%1 at %2,%3, %4 x %5, off the screen's %6 x %7")
        .arg(window->windowTitle())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(area.width())
        .arg(area.height());
}

void tst_windowLookOnDisplay::captionsFit_data()
{
    testSupport::addRowPerName(testSupport::everyWindowName());
}

void tst_windowLookOnDisplay::captionsFit()
{
    QFETCH(int, row);
    const WindowCase windowCase = testSupport::everyWindow()[row];
    QPointer<QWidget> window = windowCase.show();
    QVERIFY(window);
    QVERIFY(XDisplay::waitForManaged(window));
    // On a loaded machine the window manager's frame may arrive while the window is still being
    // laid out: the captions are judged once the layout has settled (a caption that stays cut off
    // or over its neighbour fails after the wait).
    QStringList cutOff;
    QDeadlineTimer settled(5000);
    do {
        cutOff = testSupport::captionsCutOff(window) + testSupport::captionsOverNeighbours(window);
        if (cutOff.isEmpty() || settled.hasExpired())
            break;
        QTest::qWait(250);
    } while (window);
    QVERIFY(window);
    pictureOf(window, windowCase.name);
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join(QStringLiteral("\n"))));
}

void tst_windowLookOnDisplay::userColours_data()
{
    testSupport::addRowPerName(testSupport::colouredWindowNames());
}

void tst_windowLookOnDisplay::userColours()
{
    QFETCH(int, row);
    const ColouredCase colouredCase = testSupport::colouredWindows()[row];
    const ColouredWindow coloured = colouredCase.show();
    QVERIFY(coloured.window);
    QVERIFY(XDisplay::waitForManaged(coloured.window));
    const QImage picture = pictureOf(coloured.window, QStringLiteral("colours-") + colouredCase.name);
    QCOMPARE(picture.size(), coloured.window->size());
    const QStringList faults = testSupport::colourFaults(picture, coloured);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
}

// Enter starts a new line of the message, Tab goes on to the subject and Shift+Tab comes back.
void tst_windowLookOnDisplay::typingInTheNewMessage()
{
    const XDisplay &x = *XDisplay::current();
    frmNewMessage *window = Form::single<frmNewMessage>();
    window->show();
    QVERIFY(XDisplay::waitForManaged(window));
    window->txtMessage->setFocus();
    QTRY_VERIFY(window->txtMessage->hasFocus());
    QVERIFY(x.type(QStringLiteral("Line one")));
    QVERIFY(x.key(QStringLiteral("Return")));
    QVERIFY(x.type(QStringLiteral("Line two")));
    QVERIFY(x.key(QStringLiteral("Tab")));
    QTRY_VERIFY(window->txtSubject->hasFocus());
    QVERIFY(x.type(QStringLiteral("Lunch")));
    QVERIFY(x.key(QStringLiteral("shift+Tab")));
    QTRY_VERIFY(window->txtMessage->hasFocus());
    QVERIFY(x.key(QStringLiteral("Escape")));
    QCOMPARE(window->txtMessage->toPlainText(), QStringLiteral("Line one\nLine two"));
    QCOMPARE(window->txtSubject->text(), QStringLiteral("Lunch"));
    QVERIFY(window->isVisible());
    pictureOf(window, QStringLiteral("typed new message"));
}

void tst_windowLookOnDisplay::messageBoxOnScreen_data()
{
    QTest::addColumn<QPoint>("corner"); // of the window that reports: 0 or 1 for each side
    QTest::addColumn<QString>("text");
    const QString notice = QStringLiteral("The address 10.0.0.77 does not exist on your network!");
    QTest::newRow("from the bottom left corner") << QPoint(0, 1) << notice;
    QTest::newRow("from the top right corner") << QPoint(1, 0) << notice;
    QTest::newRow("a 300-character folder name")
        << QPoint(0, 1) << QStringLiteral("The folder \"%1\" cannot be made.").arg(QString(300, u'F'));
}

// A notice raised from a small window in a corner of the screen (as the stand-in for the
// notification area is) opens wholly on the screen, however long its text.
void tst_windowLookOnDisplay::messageBoxOnScreen()
{
    QFETCH(QPoint, corner);
    QFETCH(QString, text);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget standIn;
    standIn.setWindowTitle(QStringLiteral("Dorvane"));
    standIn.resize(120, 40);
    standIn.show();
    QVERIFY(XDisplay::waitForManaged(&standIn));
    const QSize frame = standIn.frameGeometry().size();
    standIn.move(corner.x() ? area.right() + 1 - frame.width() : area.left(),
                 corner.y() ? area.bottom() + 1 - frame.height() : area.top());
    QTRY_VERIFY(area.contains(standIn.frameGeometry()));
    QTRY_COMPARE(standIn.frameGeometry().x(), corner.x() ? area.right() + 1 - frame.width() : area.left());

    frmMessageBox::Mes(text);
    QPointer<frmMessageBox> box = Form::existingSingle<frmMessageBox>();
    QVERIFY(box);
    QVERIFY(XDisplay::waitForManaged(box));
    XDisplay::keep(XDisplay::current()->screenshot(),
                   QStringLiteral("windowLook-message-box-") +
                       QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY2(offScreen(box).isEmpty(), qPrintable(offScreen(box)));
    QVERIFY(box->frameGeometry().width() <= area.width());
}

void tst_windowLookOnDisplay::groupViewerOnScreen_data()
{
    QTest::addColumn<QPoint>("corner"); // of the settings window: 0 or 1 for each side
    QTest::newRow("settings in the top left corner") << QPoint(0, 0);
    QTest::newRow("settings in the bottom left corner") << QPoint(0, 1);
    QTest::newRow("settings in the bottom right corner") << QPoint(1, 1);
}

// "View All Groups" opens the group viewer, with ten long group names, wholly on the screen,
// from wherever the settings window stands.
void tst_windowLookOnDisplay::groupViewerOnScreen()
{
    QFETCH(QPoint, corner);
    const XDisplay &x = *XDisplay::current();
    QStringList lines = {QStringLiteral("Ann Arbor,10.0.0.1,0123456789")};
    for (int i = 2; i <= 40; ++i)
        lines << QStringLiteral("Colleague %1,10.0.0.%1,%2").arg(i).arg(i % 10);
    QVERIFY(testSupport::writeAll(program().mainDir() + QStringLiteral("/employee.dat"),
                                  testSupport::crlfLines(lines)));
    QStringList groups;
    for (int k = 1; k <= 10; ++k)
        groups << QStringLiteral("Group number %1 of the office").arg(k);
    QVERIFY(testSupport::writeAll(program().mainDir() + QStringLiteral("/groups.dat"),
                                  testSupport::crlfLines(groups)));

    testSupport::startupWindow()->startSettings = true;
    frmSettings *settings = frmSettings::instance();
    settings->load(); // shows itself: no password is set
    QVERIFY(XDisplay::waitForManaged(settings));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize frame = settings->frameGeometry().size();
    const QPoint at(corner.x() ? area.right() + 1 - frame.width() : area.left(),
                    corner.y() ? area.bottom() + 1 - frame.height() : area.top());
    settings->move(at);
    QTRY_COMPARE(settings->frameGeometry().topLeft(), at);
    settings->tabs->setCurrentIndex(frmSettings::PageGroups);
    QVERIFY(QTest::qWaitForWindowExposed(settings->cmdViewGroups));
    QVERIFY(x.pointerTo(settings->cmdViewGroups->mapToGlobal(settings->cmdViewGroups->rect().center())));
    QVERIFY(x.xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QPointer<frmGroups> viewer;
    QTRY_VERIFY((viewer = Form::existingSingle<frmGroups>()) && viewer->isVisible());
    QVERIFY(XDisplay::waitForManaged(viewer));
    QTest::qWait(300); // whatever the window manager or the window does after it first shows
    XDisplay::keep(x.screenshot(), QStringLiteral("windowLook-group-viewer-") +
                                       QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY2(offScreen(viewer).isEmpty(), qPrintable(offScreen(viewer)));
}

// Esc presses OK, the only button of the "Error" box.
void tst_windowLookOnDisplay::escClosesTheMessageBox()
{
    frmMessageBox::Mes(QStringLiteral("Dorvane.hlp was not found."));
    QPointer<frmMessageBox> box = Form::existingSingle<frmMessageBox>();
    QVERIFY(box);
    QVERIFY(XDisplay::waitForManaged(box));
    QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
    QVERIFY(XDisplay::current()->key(QStringLiteral("Escape")));
    QTRY_COMPARE(frmMessageBox::shownText(), QString());
    QVERIFY(XDisplay::current()->waitForGone(QStringLiteral("^Error$")));
}

DORVANE_TEST_ON_X_MAIN(tst_windowLookOnDisplay)
#include "tst_windowLookOnDisplay.moc"
