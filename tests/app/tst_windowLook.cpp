// The look every window shares: one window font in which no caption is cut off or runs into a
// neighbouring control at the windows' design sizes, the agreement's paragraphs wrapped by its
// box, and the user's colours on exactly the window and the captions its settings name.
#include "common/everyWindow.h"
#include "common/serverWindowFixture.h"
#include "platform/Form.h"
#include "settings/frmAgreement.h"

#include <QFontInfo>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <memory>

using testSupport::ColouredWindow;

class tst_windowLook : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void windowFontInstalled();
    void captionsFit_data();
    void captionsFit();
    void agreementParagraphsWrap();
    void userColours_data();
    void userColours();

private:
    testSupport::WindowLookFixture fixture;
};

void tst_windowLook::init()
{
    fixture.restart();
    QVERIFY(fixture.ok());
}

// The face the windows are sized for is the one the text is drawn in, not a wider stand-in.
void tst_windowLook::windowFontInstalled()
{
    const QFont wanted = Form::windowFont();
    const QFontInfo drawn(wanted);
    QCOMPARE(drawn.family(), wanted.family());
    QCOMPARE(drawn.pixelSize(), wanted.pixelSize());
    QVERIFY(drawn.exactMatch());
}

void tst_windowLook::captionsFit_data()
{
    testSupport::addRowPerName(testSupport::everyWindowName());
}

void tst_windowLook::captionsFit()
{
    QFETCH(int, row);
    QPointer<QWidget> window = testSupport::everyWindow()[row].show();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QStringList cutOff =
        testSupport::captionsCutOff(window) + testSupport::captionsOverNeighbours(window);
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join(QStringLiteral("\n"))));
}

// The agreement is one line per paragraph: the box wraps it at its own width, with no break
// of the text's own in the middle of a paragraph.
void tst_windowLook::agreementParagraphsWrap()
{
    auto *agreement = Form::single<frmAgreement>();
    agreement->show();
    const QStringList lines = agreement->txtAgreement->toPlainText().split(u'\n');
    QVERIFY(lines.size() > 3);
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(lines[i - 1].isEmpty() || lines[i].isEmpty(),
                 qPrintable(QStringLiteral("a paragraph broken by hand before \"%1\"").arg(lines[i])));
    QCOMPARE(agreement->txtAgreement->lineWrapMode(), QTextEdit::WidgetWidth);
}

void tst_windowLook::userColours_data()
{
    testSupport::addRowPerName(testSupport::colouredWindowNames());
}

// The user's colours on exactly the window's client area and the captions its settings name,
// as the window paints itself.
void tst_windowLook::userColours()
{
    QFETCH(int, row);
    const ColouredWindow coloured = testSupport::colouredWindows()[row].show();
    QVERIFY(coloured.window);
    QVERIFY(QTest::qWaitForWindowExposed(coloured.window));
    const QImage picture = coloured.window->grab().toImage();
    const QStringList faults = testSupport::colourFaults(picture, coloured);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
}

QTEST_MAIN(tst_windowLook)
#include "tst_windowLook.moc"
