// The look of every window as an X server shows it under a window manager: no caption cut off
// in the window font, the user's colours read back from the screen itself, and the keys of the
// new-message window's text box typed as a person types them. Each window's picture is kept
// beside the build (windowLook-*.png) for a person to look at.
#include "common/everyWindow.h"
#include "common/serverWindowFixture.h"
#include "common/xDisplay.h"
#include "compose/frmNewMessage.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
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

private:
    static QImage pictureOf(QWidget *window, const QString &name);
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
    const QStringList cutOff = testSupport::captionsCutOff(window);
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

DORVANE_TEST_ON_X_MAIN(tst_windowLookOnDisplay)
#include "tst_windowLookOnDisplay.moc"
