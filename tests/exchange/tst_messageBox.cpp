/*
 * Tests the one shared notice box. Mes either shows a new non-modal, always-on-top, parentless box
 * or puts new text into the box already open, and shownText reports what it shows. Closing the box
 * by OK or by its frame unloads it, so the next notice builds a new one. The tests also check that
 * the text is shown as plain text, that the box outlives a window that reports and unloads, and
 * where it opens. cleanup unloads any box left open and runs the deferred deletions, so each test
 * starts with no box.
 */
#include "exchange/frmMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {
// Only visible top-level boxes count; the tests use the size of this list to prove that a single
// box is shown at a time.
QList<frmMessageBox *> shownBoxes()
{
    QList<frmMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<frmMessageBox *>(w); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

// A window of the program that reports and then goes away (as the hidden sender does).
class Caller : public Form {
public:
    // Unloads itself right after reporting, so a test can check that the box does not depend on
    // the window that showed it.
    void report(const QString &text)
    {
        frmMessageBox::Mes(text);
        unload(CloseReason::Code);
    }
};
} // namespace

class tst_messageBox : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Unloading alone leaves the widget waiting for deletion; the next line deletes it so that
        // later tests see an empty shownText and no box.
        if (auto *box = Form::existingSingle<frmMessageBox>())
            box->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void showsOneBoxAboveAllWindows()
    {
        QCOMPARE(frmMessageBox::shownText(), QString());
        frmMessageBox::Mes("Incorrect Password!");
        const auto boxes = shownBoxes();
        QCOMPARE(boxes.size(), 1);
        frmMessageBox *box = boxes.first();
        QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
        QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!box->isModal());
        QCOMPARE(box->parentWidget(), nullptr);
        QCOMPARE(box->cmdOk->text(), QStringLiteral("OK"));
        QCOMPARE(box->lblMessage->text(), QStringLiteral("Incorrect Password!"));
        QCOMPARE(frmMessageBox::shownText(), QStringLiteral("Incorrect Password!"));
        QVERIFY(Form::forms().contains(box));
    }

    void aLaterNoticeReplacesTheText()
    {
        // A second Mes while the box is open must reuse that box: the list still holds only the
        // first pointer, and the text is the latest one.
        frmMessageBox::Mes("Could not connect to Bob at 10.0.0.2");
        frmMessageBox *first = shownBoxes().value(0);
        frmMessageBox::Mes("Could not connect to Carl at 10.0.0.3");
        QCOMPARE(shownBoxes(), QList<frmMessageBox *>{first});
        QCOMPARE(frmMessageBox::shownText(), QStringLiteral("Could not connect to Carl at 10.0.0.3"));

        // One OK closes it; the next notice starts a new box.
        QTest::mouseClick(first->cmdOk, Qt::LeftButton);
        QVERIFY(shownBoxes().isEmpty());
        QCOMPARE(frmMessageBox::shownText(), QString());
        // Deletes the clicked box before "Third", so the new notice has to build a fresh box
        // rather than find the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmMessageBox::Mes("Third");
        QCOMPARE(shownBoxes().size(), 1);
        QCOMPARE(frmMessageBox::shownText(), QStringLiteral("Third"));
    }

    void peerTextIsPlainText()
    {
        // Markup, an ampersand and a line break that a rich-text label would interpret; the label
        // must show them exactly as written.
        const QString text = QStringLiteral("<b>Bob</b> & <a href=\"x\">co</a>\nsecond line");
        frmMessageBox::Mes(text);
        frmMessageBox *box = shownBoxes().value(0);
        QCOMPARE(box->lblMessage->textFormat(), Qt::PlainText);
        QCOMPARE(box->lblMessage->text(), text);
    }

    void outlivesTheWindowThatReported()
    {
        auto *caller = new Caller;
        caller->load();
        caller->report("Host not found");
        // Runs the caller's deletion; shownText must still hold the notice afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(frmMessageBox::shownText(), QStringLiteral("Host not found"));
    }

    // The box opens centred over the window the user works in, or over the screen when the
    // program has no active window; once open, a later notice does not move it.
    void opensCentredOverItsWindow_data()
    {
        QTest::addColumn<bool>("withWindow");
        QTest::newRow("over the active window") << true;
        QTest::newRow("over the screen") << false;
    }
    void opensCentredOverItsWindow()
    {
        QFETCH(bool, withWindow);
        QWidget window;
        // The target is the primary screen's available area by default and becomes the active
        // window's frame when the row asks for one.
        QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        if (withWindow) {
            window.setWindowTitle(QStringLiteral("Dorvane Settings"));
            window.setGeometry(560, 300, 400, 300);
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            area = window.frameGeometry();
        }
        frmMessageBox::Mes("You did not enter your name!");
        frmMessageBox *box = shownBoxes().value(0);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // Compares the two centres; one pixel either way allows for rounding when a size is odd.
        const QPoint off = box->frameGeometry().center() - area.center();
        QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1,
                 qPrintable(QStringLiteral("%1 pixels off the centre").arg(off.manhattanLength())));
        // Moves the open box and sends another notice, to check that an open box keeps its place.
        box->move(box->pos() + QPoint(40, 30));
        const QPoint moved = box->pos();
        frmMessageBox::Mes("Incorrect IP Address!");
        QCOMPARE(box->pos(), moved);
    }

    void closingByTheFrameUnloadsIt()
    {
        frmMessageBox::Mes("One");
        // close() takes the frame's close path instead of cmdOk, and the box must still end up
        // unloaded.
        shownBoxes().value(0)->close();
        QCOMPARE(frmMessageBox::shownText(), QString());
        QCOMPARE(Form::existingSingle<frmMessageBox>(), nullptr);
    }
};

QTEST_MAIN(tst_messageBox)
#include "tst_messageBox.moc"
