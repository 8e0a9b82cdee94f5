// The message manager's view, splitter and sorting on an X server under a window manager, used
// as a person would: real clicks on rows and column headers, a real drag of the splitter, real
// keys in the view (Delete there never deletes a message), and screenshots kept for a look.
#include "common/managerFixture.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "folders/frmOpenFile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using testSupport::XDisplay;
using testSupport::YourDataLines;

namespace
{
// Builds a stored message's bytes: thirteen header lines with the subject seventh, then seven flag
// lines, then the text, joined by testSupport::crlfLines. Callers vary only the subject and text.
QByteArray stored(const QString &subject, const QStringList &text)
{
    QStringList lines{"Ann",  "10.0.0.1", "9/4/2026", "10:30:15 AM", "0",  "0", subject,
                      "Carl", "Acme",     "",         "555-1212",    "42", ""};
    lines << "1"
          << "0"
          << "0"
          << "1"
          << "0"
          << "0"
          << "0";
    return testSupport::crlfLines(lines + text);
}
} // namespace

class tst_frmOpenFileViewOnDisplay : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    QPointer<frmOpenFile> manager;

    // Point 40 pixels in from the row's left edge, at its vertical centre. It is mapped through
    // the viewport because visualItemRect gives viewport coordinates. The row is assumed to be
    // present.
    static QPoint rowPoint(frmOpenFile *m, int row)
    {
        const QRect r = m->lstMessages->visualItemRect(m->lstMessages->item(row));
        return m->lstMessages->viewport()->mapToGlobal(QPoint(r.left() + 40, r.center().y()));
    }
    // Returns false as soon as the pointer move or the keydown fails. Otherwise it returns the
    // click's own result.
    static bool click(const XDisplay &x, const QPoint &global, const QString &modifier = QString())
    {
        if (!x.pointerTo(global))
            return false;
        if (!modifier.isEmpty() && !x.xdotool({"keydown", modifier}))
            return false;
        const bool done = x.xdotool({"click", "1"});
        // The keyup is sent whether or not the click worked, so a held modifier cannot carry into
        // the next step.
        if (!modifier.isEmpty())
            x.xdotool({"keyup", modifier});
        // Waiting past the double-click interval, plus 50 ms, keeps the next click from pairing
        // with this one into a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        return done;
    }

private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }
    void init()
    {
        QVERIFY(setUpDirectory({.addressBook = false, .startupWindow = false}));
        QStringList text;
        // Forty lines make beta long enough to scroll, which the Down and Next keys need in order
        // to move the caret.
        for (int i = 1; i <= 40; ++i)
            text << QStringLiteral("Line %1 of the message, long enough to read.").arg(i);
        // The dates in the file names run against the subjects: Carol's name carries the earliest
        // date and Alpha's the latest. This way, sorting by subject and sorting by date put
        // different rows on top.
        QVERIFY(testSupport::writeAll(path("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.mes"),
                                      stored("beta", text)));
        QVERIFY(testSupport::writeAll(path("OldMessages/9_5_2026-10_30_15_AM-10.0.0.1.mes"),
                                      stored("Alpha", {"Short one."})));
        QVERIFY(testSupport::writeAll(path("OldMessages/9_3_2026-10_30_15_AM-10.0.0.1.mes"),
                                      stored("Carol", {"Third."})));
    }
    void cleanup() { tearDownDirectory(); }

    void asAPersonUsesIt()
    {
        const XDisplay &x = *XDisplay::current();
        manager = Form::single<frmOpenFile>();
        manager->load();
        frmOpenFile *m = manager;
        QVERIFY(XDisplay::waitForManaged(m));
        m->resize(640, 480);
        // QTRY_COMPARE keeps polling until the window manager has applied the resize, rather than
        // reading the size once.
        QTRY_COMPARE(m->size(), QSize(640, 480));
        QWidget *client = m->client;
        // Captures only the client area, from its global top-left and at its size, and keeps the
        // image under a managerView- name.
        auto shoot = [&](const QString &name) {
            XDisplay::keep(x.screenshot(QRect(client->mapToGlobal(QPoint(0, 0)), client->size())),
                           QStringLiteral("managerView-") + name);
        };

        // Rows clicked: the view follows; Ctrl adds a row and empties it.
        QCOMPARE(m->lstMessages->item(0)->text().section(u'\t', 0, 0), "Alpha");
        // Row 1 is beta, because the load sorted Alpha to the top. A plain click must fill the
        // text view and set the window title from that one message.
        QVERIFY(click(x, rowPoint(m, 1)));
        QTRY_VERIFY(m->txtMessage->toPlainText().contains("Subject: beta"));
        QCOMPARE(m->windowTitle(), "beta - Received - Messages - Dorvane(tm)");
        shoot("one-row");
        // With Ctrl held, row 2 joins the selection. With two rows chosen, the view is emptied and
        // Open Message is turned off.
        QVERIFY(click(x, rowPoint(m, 2), "ctrl"));
        QTRY_COMPARE(m->txtMessage->toPlainText(), QString());
        QVERIFY(!m->mnuOpenMessage->isEnabled());
        // A plain click goes back to a single selection, so the key checks further down read
        // beta's forty-line text.
        QVERIFY(click(x, rowPoint(m, 1)));
        QTRY_VERIFY(m->txtMessage->toPlainText().contains("Subject: beta"));

        // The splitter dragged 10 pixels down with the real pointer.
        const int listBefore = m->lstMessages->height();
        // The grip is the bar's top edge, 100 pixels in. The drag is sent as separate press, move
        // and release, so the splitter sees real pointer motion and not a jump.
        const QPoint grip = m->dragBar->mapToGlobal(QPoint(100, 0));
        QVERIFY(x.pointerTo(grip));
        QVERIFY(x.xdotool({"mousedown", "1"}));
        QVERIFY(x.pointerTo(grip + QPoint(0, 10)));
        QVERIFY(x.xdotool({"mouseup", "1"}));
        // A 10-pixel drag must grow the list by exactly 10. The three checks after it hold the
        // layout: the bar sits one pixel below the list, the text view starts right under the bar,
        // and the view ends at ScaleHeight.
        QTRY_COMPARE(m->lstMessages->height(), listBefore + 10);
        QCOMPARE(m->dragBar->y(), m->lstMessages->y() + m->lstMessages->height() + 1);
        QCOMPARE(m->txtMessage->y(), m->dragBar->y() + m->dragBar->height());
        QCOMPARE(m->txtMessage->y() + m->txtMessage->height(), m->ScaleHeight());
        // Far down: the list stops at 0.65 of the inner height.
        QVERIFY(x.pointerTo(m->dragBar->mapToGlobal(QPoint(100, 0))));
        QVERIFY(x.xdotool({"mousedown", "1"}));
        QVERIFY(x.pointerTo(m->dragBar->mapToGlobal(QPoint(100, 400))));
        QVERIFY(x.xdotool({"mouseup", "1"}));
        // The 400-pixel drag overshoots, and the list is clamped. The limit is the float product
        // truncated to int, so with an inner height of 400 the list stops at 260.
        QTRY_COMPARE(m->lstMessages->height(), int(0.65f * float(m->ScaleHeight())));
        shoot("dragged");

        // Keys in the view: the text stays, Delete deletes no message, arrows move.
        QSignalSpy deletes(m->mnuDeleteMessage, &QAction::triggered);
        // The shown text is kept so that each edit key below can be checked to change nothing.
        const QString shown = m->txtMessage->toPlainText();
        QVERIFY(click(x, m->txtMessage->viewport()->mapToGlobal(QPoint(30, 30))));
        QTRY_VERIFY(m->txtMessage->hasFocus());
        // The caret is read after the focus click. Down and Next must leave it further on.
        const int caret = m->txtMessage->textCursor().position();
        // Delete, BackSpace, typing and paste are each tried. The text must stay as shown, and the
        // spy must count no trigger of Delete Message.
        QVERIFY(x.key("Delete"));
        QVERIFY(x.key("BackSpace"));
        QVERIFY(x.type("typed"));
        QVERIFY(x.key("ctrl+v"));
        QVERIFY(x.key("Down"));
        QVERIFY(x.key("Next"));
        QCOMPARE(m->txtMessage->toPlainText(), shown);
        QCOMPARE(deletes.count(), 0);
        QVERIFY(m->txtMessage->textCursor().position() > caret);

        // Headers: Subject sorts A to Z, again Z to A; Date / Time keeps that direction.
        QVERIFY(click(x, m->cmdSubject->mapToGlobal(m->cmdSubject->rect().center())));
        QTRY_COMPARE(m->lstMessages->item(0)->text().section(u'\t', 0, 0), "Alpha");
        QVERIFY(m->lstMessages->hasFocus());
        // The second click reverses the order. Because letter case is ignored, the order becomes
        // Carol, beta, Alpha. A case-sensitive order would have put beta first.
        QVERIFY(click(x, m->cmdSubject->mapToGlobal(m->cmdSubject->rect().center())));
        QTRY_COMPARE(m->lstMessages->item(0)->text().section(u'\t', 0, 0), "Carol");
        QVERIFY(m->mnuSortDescending->isChecked());
        QVERIFY(click(x, m->cmdDateTime->mapToGlobal(m->cmdDateTime->rect().center())));
        QTRY_COMPARE(m->lstMessages->item(0)->text().section(u'\t', 0, 0), "Carol"); // oldest first
        // After the switch to Date / Time, the top row is also selected, and its text is loaded
        // into the view.
        QVERIFY(m->lstMessages->item(0)->isSelected());
        QTRY_VERIFY(m->txtMessage->toPlainText().contains("Subject: Carol"));
        shoot("sorted");
    }
};

DORVANE_TEST_ON_X_MAIN(tst_frmOpenFileViewOnDisplay)
#include "tst_frmOpenFileViewOnDisplay.moc"
