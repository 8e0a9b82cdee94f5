// The message box on a screen of 320 x 240 pixels, on an X server with openbox: a long notice
// wraps, and the box, frame included, stays within the screen, whichever window it opens over.
#include "common/xDisplay.h"
#include "platform/frmMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using testSupport::XDisplay;

namespace
{
QString placeOf(const QRect &r)
{
    return QStringLiteral("%1,%2 %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

class tst_messageBoxSmallScreenOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DORVANE_REQUIRE_X();
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(320, 240));
    }
    void cleanup()
    {
        for (Form *f : Form::forms())
            f->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void longNoticeStaysWithinTheScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overWindow"); // over an active window of the program, or the screen
        const QString folder = QStringLiteral("The folder \"%1\" cannot be made.").arg(QString(300, u'F'));
        const QString sentence = QString(QStringLiteral("Could not connect to Bob. ")).repeated(12);
        const QString many = QString(QStringLiteral("Could not connect to Bob. ")).repeated(60);
        QTest::newRow("a 300-character name, over a window") << folder << true;
        QTest::newRow("a 300-character name, over the screen") << folder << false;
        QTest::newRow("a long sentence, over a window") << sentence << true;
        QTest::newRow("more lines than the screen holds") << many << true;
    }
    void longNoticeStaysWithinTheScreen()
    {
        QFETCH(QString, text);
        QFETCH(bool, overWindow);
        const XDisplay &x = *XDisplay::current();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        if (overWindow) {
            auto *window = new Form;
            window->setWindowTitle(QStringLiteral("Dorvane"));
            window->setGeometry(area.left() + 20, area.top() + 40, 200, 120);
            window->show();
            // The window manager may keep the first window of the display from the focus for a
            // moment: asked again.
            if (!XDisplay::waitForManaged(window)) {
                window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window, 10000));
            }
        }
        frmMessageBox::Mes(text);
        frmMessageBox *box = Form::existingSingle<frmMessageBox>();
        QVERIFY(box && box->isVisible());
        QVERIFY(XDisplay::waitForManaged(box));
        QTest::qWait(200);
        XDisplay::keep(x.screenshot(), QStringLiteral("messageBoxSmallScreen-") +
                                           QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY2(
            area.contains(box->frameGeometry()),
            qPrintable(
                QStringLiteral("the box at %1 on %2").arg(placeOf(box->frameGeometry()), placeOf(area))));
        // The text is all there, wrapped into the box's width, and OK is on the screen.
        QCOMPARE(frmMessageBox::shownText(), text);
        QLabel *label = box->lblMessage;
        const QRect drawn = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                              Qt::TextWordWrap, label->text());
        QVERIFY2(
            drawn.width() <= label->width(),
            qPrintable(QStringLiteral("lines %1 px wide in %2 px").arg(drawn.width()).arg(label->width())));
        QVERIFY(area.contains(QRect(box->cmdOk->mapToGlobal(QPoint(0, 0)), box->cmdOk->size())));
        // Esc closes it.
        QVERIFY(x.key(QStringLiteral("Escape")));
        QTRY_COMPARE(frmMessageBox::shownText(), QString());
    }
};

DORVANE_TEST_ON_X_MAIN_WITH(tst_messageBoxSmallScreenOnDisplay, QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("320x240x24"))
#include "tst_messageBoxSmallScreenOnDisplay.moc"
