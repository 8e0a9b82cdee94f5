// The About box on an X server with openbox, used from the keyboard as a person would: Tab keeps
// the focus on OK, its only button; Esc closes the box, and so does Enter.
#include "common/serverHarness.h"
#include "common/xDisplay.h"
#include "settings/frmAbout.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using testSupport::XDisplay;

class tst_frmAboutOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }

    void keysClose_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Esc") << "Escape";
        QTest::newRow("Enter") << "Return";
    }
    void keysClose()
    {
        QFETCH(QString, key);
        const XDisplay &x = *XDisplay::current();
        testSupport::ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        QPointer<frmAbout> about = Form::single<frmAbout>();
        about->show();
        QVERIFY(XDisplay::waitForManaged(about));
        QVERIFY(x.key(QStringLiteral("Tab")));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(about->Command1));
        XDisplay::keep(x.screenshot(about->frameGeometry()),
                       QStringLiteral("aboutOnDisplay-before-") + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(x.key(key));
        QTRY_VERIFY(!about || about->isUnloading());
        QVERIFY(x.waitForGone(QStringLiteral("^About Dorvane$")));
    }
};

DORVANE_TEST_ON_X_MAIN(tst_frmAboutOnDisplay)
#include "tst_frmAboutOnDisplay.moc"
