/*
 * Tests for frmMessageBox, whose static Mes shows a single notice box with no parent, not modal
 * and kept above other windows. A later notice replaces the text of the box already open instead
 * of opening another, and does not move it. OK, Esc, Enter or closing it by its frame unloads the
 * box and clears shownText. The helpers find the visible boxes among the top-level widgets and
 * describe a box's frame in failure messages. cleanup unloads any box left open and runs pending
 * deferred deletions, so each test starts with no box and an empty shownText.
 */
#include "platform/frmMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace
{
// Uses the frame geometry, the window manager's frame included, since the placement checks compare
// that rectangle with the work area.
QString placeOf(const QWidget *w)
{
    const QRect r = w->frameGeometry();
    return QStringLiteral("the box at %1,%2, %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Only visible boxes count, so a box hidden by OK but not yet deleted is left out and the list is
// empty right after the click.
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
class Caller : public Form
{
public:
    // The box is shown before the caller unloads; having no parent, it is not taken down with the
    // caller.
    void report(const QString &text)
    {
        frmMessageBox::Mes(text);
        unload(CloseReason::Code);
    }
};
} // namespace

class tst_messageBox : public QObject
{
    Q_OBJECT
private slots:
    // Running the posted deferred deletions here makes deleteLater take effect before the next
    // test, which expects no box to exist.
    void cleanup()
    {
        if (auto *box = Form::existingSingle<frmMessageBox>())
            box->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void showsOneBoxAboveAllWindows()
    {
        // Empty before the first notice; this depends on cleanup having removed the box of the
        // test before.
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
        frmMessageBox::Mes("Could not connect to Bob at 10.0.0.2");
        // value(0) gives nullptr instead of failing when no box is shown.
        frmMessageBox *first = shownBoxes().value(0);
        frmMessageBox::Mes("Could not connect to Carl at 10.0.0.3");
        QCOMPARE(shownBoxes(), QList<frmMessageBox *>{first});
        QCOMPARE(frmMessageBox::shownText(), QStringLiteral("Could not connect to Carl at 10.0.0.3"));

        // One OK closes it; the next notice starts a new box.
        QTest::mouseClick(first->cmdOk, Qt::LeftButton);
        QVERIFY(shownBoxes().isEmpty());
        QCOMPARE(frmMessageBox::shownText(), QString());
        // The closed box's pending deletion is carried out before the third notice, so that notice
        // opens a new box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmMessageBox::Mes("Third");
        QCOMPARE(shownBoxes().size(), 1);
        QCOMPARE(frmMessageBox::shownText(), QStringLiteral("Third"));
    }

    void peerTextIsPlainText()
    {
        const QString text = QStringLiteral("<b>Bob</b> & <a href=\"x\">co</a>\nsecond line");
        frmMessageBox::Mes(text);
        frmMessageBox *box = shownBoxes().value(0);
        QCOMPARE(box->lblMessage->textFormat(), Qt::PlainText);
        QCOMPARE(box->lblMessage->text(), text);
    }

    void outlivesTheWindowThatReported()
    {
        // The caller is never deleted here; it unloads itself inside report.
        auto *caller = new Caller;
        caller->load();
        caller->report("Host not found");
        // Pending deletions, such as one that unloading the caller may have posted, run here, so
        // the text is checked after the caller has gone away.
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
        // Without an active window the box is centred on the primary screen's work area.
        QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        if (withWindow) {
            window.setWindowTitle(QStringLiteral("Dorvane Settings"));
            window.setGeometry(200, 300, 400, 300);
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            area = window.frameGeometry();
        }
        frmMessageBox::Mes("You did not enter your name!");
        frmMessageBox *box = shownBoxes().value(0);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // One pixel either way is allowed, since halving an odd width or height rounds.
        const QPoint off = box->frameGeometry().center() - area.center();
        QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1,
                 qPrintable(QStringLiteral("%1 pixels off the centre").arg(off.manhattanLength())));
        // Moved as a user would move it; the next notice must leave it where it is.
        box->move(box->pos() + QPoint(40, 30));
        const QPoint moved = box->pos();
        frmMessageBox::Mes("Incorrect IP Address!");
        QCOMPARE(box->pos(), moved);
    }

    // Wherever the window it belongs to lies, the box opens wholly on the screen, and stays
    // there when a longer notice makes it larger.
    void staysOnTheScreen_data()
    {
        QTest::addColumn<QPoint>("corner"); // of the window, within the work area: 0 or 1 for each side
        QTest::newRow("bottom left corner") << QPoint(0, 1);
        QTest::newRow("top right corner") << QPoint(1, 0);
        QTest::newRow("bottom right corner") << QPoint(1, 1);
    }
    void staysOnTheScreen()
    {
        QFETCH(QPoint, corner);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.setWindowTitle(QStringLiteral("Dorvane"));
        const QSize size(120, 60);
        // right() is left + width - 1, so right() + 1 - width puts the window flush with the edge:
        // for a work area at x 0 that is 1920 wide, right() is 1919 and the window starts at x
        // 1800.
        window.setGeometry(corner.x() ? area.right() + 1 - size.width() : area.left(),
                           corner.y() ? area.bottom() + 1 - size.height() : area.top(), size.width(),
                           size.height());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        frmMessageBox::Mes(QStringLiteral("The address 10.0.0.77 does not exist on your network!"));
        frmMessageBox *box = shownBoxes().value(0);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY2(area.contains(box->frameGeometry()), qPrintable(placeOf(box)));

        // The longer text makes the box larger after it is shown, so QTRY waits for the resize to
        // be handled.
        frmMessageBox::Mes(QString(QStringLiteral("A much longer notice. ")).repeated(30));
        QTRY_VERIFY2(area.contains(box->frameGeometry()), qPrintable(placeOf(box)));
    }

    // A long text wraps at a reasonable width, long words too: every line fits the box, which
    // is never wider than the screen. The text itself is shown and reported unchanged.
    void longTextsWrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a 300-character folder name")
            << QStringLiteral("The folder \"%1\" cannot be made.").arg(QString(300, u'F'));
        QTest::newRow("a long sentence")
            << QString(QStringLiteral("Could not connect to Bob. ")).repeated(40);
        QTest::newRow("a long word of accented letters")
            << QString(QStringLiteral("e\u0301")).repeated(200) + QStringLiteral(" ends here");
        QTest::newRow("lines of their own") << QStringLiteral("First line\nSecond line\n\nFourth line");
    }
    void longTextsWrap()
    {
        QFETCH(QString, text);
        frmMessageBox::Mes(text);
        frmMessageBox *box = shownBoxes().value(0);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(area.contains(box->frameGeometry()), qPrintable(placeOf(box)));
        // The box must stay within a fixed width of 600 pixels, whatever the text.
        QVERIFY2(box->width() <= 600, qPrintable(placeOf(box)));
        QCOMPARE(frmMessageBox::shownText(), text);
        QLabel *label = box->lblMessage;
        // The label may hold zero-width spaces (U+200B) as break points inside long words; with
        // them removed it must equal the text reported.
        QCOMPARE(label->text().remove(QChar(0x200B)), text);
        // Lays the label's text out at the label's width in a very tall rectangle, so the height
        // measured is all the wrapped lines need, without a limit.
        const QRect drawn = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                              Qt::TextWordWrap, label->text());
        QVERIFY2(
            drawn.width() <= label->width(),
            qPrintable(QStringLiteral("lines %1 px wide in %2 px").arg(drawn.width()).arg(label->width())));
        QVERIFY2(
            drawn.height() <= label->height(),
            qPrintable(QStringLiteral("%1 px of lines in %2 px").arg(drawn.height()).arg(label->height())));
    }

    // Esc presses OK, the box's only button, as Enter does.
    void keysPressOk_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void keysPressOk()
    {
        QFETCH(int, key);
        frmMessageBox::Mes(QStringLiteral("Help file not found"));
        frmMessageBox *box = shownBoxes().value(0);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowActive(box));
        // The key goes to whichever widget has the focus in the active box, as a user's key press
        // would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(frmMessageBox::shownText(), QString());
        QVERIFY(shownBoxes().isEmpty());
    }

    void closingByTheFrameUnloadsIt()
    {
        frmMessageBox::Mes("One");
        // close() goes through the same path as the frame's close button; the box must unload
        // itself, so no single instance remains.
        shownBoxes().value(0)->close();
        QCOMPARE(frmMessageBox::shownText(), QString());
        QCOMPARE(Form::existingSingle<frmMessageBox>(), nullptr);
    }
};

QTEST_MAIN(tst_messageBox)
#include "tst_messageBox.moc"
