// The find dialog on an X server under a window manager, used with real keys and clicks as a
// person would: Ctrl+F in the manager, typing, Enter, a click back into the manager (the found
// row stays selected), a text that is nowhere, Tab to Cancel and Enter, Esc.
#include "common/managerFixture.h"
#include "common/xDisplay.h"
#include "folders/frmFind.h"
#include "folders/frmOpenFile.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using testSupport::StoredMessage;
using testSupport::XDisplay;

class tst_frmFindOnDisplay : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    static frmFind *dialog()
    {
        frmFind *d = Form::existingSingle<frmFind>();
        return d && d->isVisible() ? d : nullptr;
    }
    // The window's properties as the window manager set them (xprop).
    static QString windowProperties(QWidget *window)
    {
        QByteArray out;
        XDisplay::current()->runTool(QStringLiteral("xprop"),
                                     {QStringLiteral("-id"), QString::number(window->winId())}, &out);
        return QString::fromUtf8(out);
    }
    static void shot(const QString &name)
    {
        XDisplay::keep(XDisplay::current()->screenshot(), QStringLiteral("findOnDisplay-") + name);
    }

private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }
    void init() { setUpDirectory(); }
    void cleanup() { tearDownDirectory(); }

    void findAsAPersonWould()
    {
        const XDisplay &x = *XDisplay::current();
        QVERIFY(writeReceived({"Lunch at noon", "Budget", "Holiday"}));
        frmOpenFile *m = open();
        QVERIFY(XDisplay::waitForManaged(m));
        QCOMPARE(subjects(m, true), QStringList{"Lunch at noon"});

        // Ctrl+F in the manager opens the dialog in the middle of the screen, the focus in its box.
        QVERIFY(x.key("ctrl+f"));
        QTRY_VERIFY(dialog());
        QPointer<frmFind> d = dialog();
        QVERIFY(XDisplay::waitForManaged(d));
        QTRY_VERIFY(d->txtFind->hasFocus());
        const QPoint centre = QApplication::primaryScreen()->geometry().center();
        QVERIFY2((d->frameGeometry().center() - centre).manhattanLength() <= 24,
                 qPrintable(QStringLiteral("dialog at %1,%2")
                                .arg(d->frameGeometry().center().x())
                                .arg(d->frameGeometry().center().y())));
        // The window manager keeps it above the others and lets nobody resize or maximise it.
        const QString props = windowProperties(d);
        QVERIFY2(props.contains(QRegularExpression("_NET_WM_STATE\\(ATOM\\) = .*_NET_WM_STATE_ABOVE")),
                 qPrintable(props));
        QVERIFY2(!props.contains("_NET_WM_ACTION_RESIZE") && !props.contains("_NET_WM_ACTION_MAXIMIZE"),
                 qPrintable(props));
        QVERIFY(x.type("HOLIDAY"));
        shot("typed");
        QVERIFY(x.key("Return"));
        QTRY_COMPARE(subjects(m, true), QStringList{"Holiday"});
        QVERIFY(d->isVisible());

        // A click into the manager's view: the manager becomes active, the found row stays
        // selected, and the dialog stays above it.
        QVERIFY(x.pointerTo(m->txtMessage->mapToGlobal(QPoint(40, 40))));
        QVERIFY(x.xdotool({"click", "1"}));
        QTRY_VERIFY(m->isActiveWindow());
        QTest::qWait(200);
        QCOMPARE(subjects(m, true), QStringList{"Holiday"});
        shot("backInTheManager");
        const QImage screen = x.screenshot();
        const QPoint onFind = d->cmdFind->mapToGlobal(d->cmdFind->rect().center());
        const QImage button = d->cmdFind->grab().toImage();
        QCOMPARE(screen.pixelColor(onFind), button.pixelColor(button.rect().center()));

        // Back to the dialog: a text that is nowhere selects nothing and says nothing.
        QVERIFY(x.pointerTo(d->txtFind->mapToGlobal(d->txtFind->rect().center())));
        QVERIFY(x.xdotool({"click", "1"}));
        QTRY_VERIFY(d->isActiveWindow());
        QVERIFY(x.key("ctrl+a"));
        QVERIFY(x.type("no such words"));
        QVERIFY(x.key("Return"));
        QTRY_COMPARE(m->lstMessages->selectedItems().size(), 0);
        shot("nothingFound");
        // Tab, Tab: Cancel; Enter there closes the dialog.
        QVERIFY(x.key("Tab"));
        QTRY_VERIFY(d->cmdFind->hasFocus());
        QVERIFY(x.key("Tab"));
        QTRY_VERIFY(d->cmdCancel->hasFocus());
        QVERIFY(x.key("Return"));
        QTRY_VERIFY(!dialog());

        // Ctrl+F again: an empty box; Esc closes it.
        m->activateWindow();
        QTRY_VERIFY(m->isActiveWindow());
        QVERIFY(x.key("ctrl+f"));
        QTRY_VERIFY(dialog());
        d = dialog();
        QVERIFY(XDisplay::waitForManaged(d));
        QCOMPARE(d->txtFind->text(), QString());
        shot("again");
        QVERIFY(x.key("Escape"));
        QTRY_VERIFY(!dialog());
    }
};

DORVANE_TEST_ON_X_MAIN(tst_frmFindOnDisplay)
#include "tst_frmFindOnDisplay.moc"
