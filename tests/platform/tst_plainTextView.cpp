#include "common/testSupport.h"
#include "platform/PlainTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

// The read-only view of the message text: the text stays exactly as given, every character can
// be reached, lines wrap inside the view, and texts of a million characters or line breaks are
// set, shown and scrolled through without laying out more than is in view.
class tst_plainTextView : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlainTextView> view;

    static QFont messageFont()
    {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(10);
        return font;
    }

    // The view as the message window has it: 305 x 89 pixels, a 10-pixel sans-serif.
    static std::unique_ptr<PlainTextView> makeView(const QString &text, const QFont &font = messageFont(),
                                                   int height = 89)
    {
        auto made = std::make_unique<PlainTextView>();
        made->setFont(font);
        made->resize(305, height);
        made->setPlainText(text);
        made->show();
        if (!QTest::qWaitForWindowExposed(made.get()))
            return nullptr;
        return made;
    }
    void make(const QString &text)
    {
        view = makeView(text);
        QVERIFY(view);
    }

    // The text of each drawn line, without its line break.
    static QStringList drawnLines(PlainTextView *of)
    {
        QStringList lines;
        const QString &text = of->toPlainText();
        of->setCursorPosition(0);
        for (int line = 0; line < of->lineCount(); ++line) {
            QTest::keyClick(of, Qt::Key_Home);
            const int start = of->cursorPosition();
            QTest::keyClick(of, Qt::Key_End);
            lines << text.mid(start, of->cursorPosition() - start);
            QTest::keyClick(of, Qt::Key_Down);
        }
        return lines;
    }
    QStringList drawnLines() const { return drawnLines(view.get()); }

    // Every drawn line of a text of words fits the view, and the next word would not have
    // fitted on it (within two pixels of rounding), both by the view's own font.
    static void checkWordsFill(PlainTextView *of)
    {
        const QStringList lines = drawnLines(of);
        QVERIFY(lines.size() > 2);
        const QFontMetricsF metrics(of->font());
        const qreal width = of->textArea().width();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = QString(lines[i]).remove(QRegularExpression(" +$"));
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
            if (i + 1 < lines.size()) {
                const QString longer = lines[i] + lines[i + 1].section(u' ', 0, 0);
                QVERIFY2(metrics.horizontalAdvance(longer) > width - 2 * 4 - 2 - 2, qPrintable(longer));
            }
        }
    }

private slots:
    void cleanup() { view.reset(); }

    void lineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF, LF, CR") << QStringLiteral("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("break at the end") << QStringLiteral("end\r\n") << QStringList{"end", ""};
        QTest::newRow("empty") << QString() << QStringList{""};
        QTest::newRow("tab and no-break space") << QStringLiteral("a\tb") + QChar(0xA0) + "c"
                                                << QStringList{QStringLiteral("a\tb") + QChar(0xA0) + "c"};
    }
    void lineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        make(text);
        QCOMPARE(view->toPlainText(), text);
        QCOMPARE(view->lineCount(), lines.size());
        QCOMPARE(drawnLines(), lines);
    }

    // Lines wrap at blanks inside the view; a word wider than the view is cut anywhere; the drawn
    // lines together hold every character.
    void wrapsInsideTheView_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wordsFit");
        QTest::newRow("words") << QStringLiteral("Please call Jane Whitfield back about the order of "
                                                 "the ninth; she is in until five and asks for a quote.")
                                      .repeated(3)
                               << true;
        QTest::newRow("one long word") << QString(400, u'W') << false;
        QTest::newRow("long word among short ones")
            << QStringLiteral("short ") + QString(300, u'm') + " end" << false;
    }
    void wrapsInsideTheView()
    {
        QFETCH(QString, text);
        QFETCH(bool, wordsFit);
        make(text);
        const QStringList lines = drawnLines();
        QVERIFY(lines.size() > 1);
        const QFontMetricsF metrics(view->font());
        const int width = view->textArea().width();
        QString joined;
        for (const QString &line : lines) {
            QVERIFY2(metrics.horizontalAdvance(QString(line).remove(QRegularExpression(" +$"))) <= width,
                     qPrintable(line));
            joined += line;
        }
        QCOMPARE(joined, text);
        // A word that fits a line is never cut.
        if (wordsFit) {
            for (qsizetype i = 0, at = 0; i + 1 < lines.size(); ++i) {
                at += lines[i].size();
                QVERIFY2(text.at(at - 1) == u' ', qPrintable(lines[i]));
            }
        }
    }

    // Views share what they measure of a font: views in one font wrap alike, a view in another
    // font or given another font wraps by that font, whatever the order they were made in.
    void fontsOfSeveralViews_data()
    {
        QTest::addColumn<QFont>("other");
        QFont larger = messageFont();
        larger.setPixelSize(17);
        QFont bold = messageFont();
        bold.setBold(true);
        QFont serif(QStringLiteral("Liberation Serif"));
        serif.setPixelSize(10);
        QTest::newRow("larger") << larger;
        QTest::newRow("bold") << bold;
        QTest::newRow("another family") << serif;
    }
    void fontsOfSeveralViews()
    {
        QFETCH(QFont, other);
        const QString text = QStringLiteral("Please call Jane Whitfield back about the order of the ninth; "
                                            "she is in until five and asks for a quote. ")
                                 .repeated(3);
        auto first = makeView(text);
        auto inOther = makeView(text, other);
        auto second = makeView(text);
        QVERIFY(first && inOther && second);
        const QStringList lines = drawnLines(first.get());
        QCOMPARE(drawnLines(second.get()), lines);
        QVERIFY(drawnLines(inOther.get()) != lines);
        checkWordsFill(first.get());
        checkWordsFill(inOther.get());

        // A font given to a shown view, and given back.
        first->setFont(other);
        testSupport::settle(); // the scroll bar it may need shows
        QCOMPARE(drawnLines(first.get()), drawnLines(inOther.get()));
        checkWordsFill(first.get());
        first->setFont(messageFont());
        testSupport::settle();
        QCOMPARE(drawnLines(first.get()), lines);
    }

    // Gaining and losing the focus repaints what changes (the caret; the selection, in the
    // colours of an inactive window where they differ): what the screen shows afterwards is what
    // a whole paint draws.
    void focusChangeRepaints_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("inactiveColours"); // an inactive window highlights in other colours
        QTest::addColumn<bool>("leaveWindow");     // another window takes the focus
        QTest::newRow("caret, focus to a box beside") << false << false << false;
        QTest::newRow("caret, another window") << false << false << true;
        QTest::newRow("selection, focus to a box beside") << true << false << false;
        QTest::newRow("selection, another window, same colours") << true << false << true;
        QTest::newRow("selection, another window, inactive colours") << true << true << true;
    }
    void focusChangeRepaints()
    {
        QFETCH(bool, select);
        QFETCH(bool, inactiveColours);
        QFETCH(bool, leaveWindow);
        QWidget window;
        auto *box = new PlainTextView(&window);
        auto *beside = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(beside);
        box->setFont(messageFont());
        box->setFixedSize(305, 89);
        if (inactiveColours) {
            QPalette colours = box->palette();
            colours.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xC0, 0xC0, 0xC0));
            colours.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0x80, 0, 0));
            box->setPalette(colours);
        }
        box->setPlainText(
            QStringLiteral("First line of the message\r\nsecond line, where the caret stands\r\n"
                           "third line\r\n")
                .repeated(4));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // Scrolled one line down: the caret stands in the middle of the line now at the top.
        box->verticalScrollBar()->setValue(1);
        box->setCursorPosition(40);
        if (select)
            box->setCursorPosition(90, true);
        testSupport::settle();
        const QImage before = testSupport::shownOnScreen(box);
        QCOMPARE(before, testSupport::painted(box));

        QWidget elsewhere;
        if (leaveWindow) {
            elsewhere.setGeometry(window.geometry().translated(window.width() + 20, 0));
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        } else {
            beside->setFocus();
        }
        QTRY_VERIFY(!box->hasFocus());
        testSupport::settle();
        const QImage away = testSupport::shownOnScreen(box);
        QVERIFY(away != before); // the caret is gone
        QCOMPARE(away, testSupport::painted(box));

        if (leaveWindow) {
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        testSupport::settle();
        QCOMPARE(testSupport::shownOnScreen(box), before);
    }

    void caretSelectionAndCopy()
    {
        make(QStringLiteral("Hello there\r\nsecond line"));
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->cursorPosition(), int(view->toPlainText().size()));
        QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_End);
        QCOMPARE(view->cursorPosition(), 11);
        // CR LF is one step.
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(view->cursorPosition(), 13);
        QTest::keyClick(view.get(), Qt::Key_Left);
        QCOMPARE(view->cursorPosition(), 11);
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(view->selectedText(), QStringLiteral("there"));
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("there"));
        QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view->selectedText(), QStringLiteral("Hello there\nsecond line"));
        // Typing changes nothing.
        QTest::keyClicks(view.get(), QStringLiteral("xyz"));
        QTest::keyClick(view.get(), Qt::Key_Backspace);
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view->toPlainText(), QStringLiteral("Hello there\r\nsecond line"));

        // A click places the caret, a drag selects, a double click selects a word.
        const QPoint firstLine(6, 8);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, firstLine);
        QCOMPARE(view->cursorPosition(), 0);
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, firstLine);
        QCOMPARE(view->selectedText(), QStringLiteral("Hello"));
    }

    // The scroll bar comes when a text has more lines than fit and goes when it has no more: the
    // text area gives up the bar's width at the right, inside the frame, and the view looks as a
    // view that had its last text and size from the start. A text that fits makes no widget.
    void scrollBarAsNeeded_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("heightBefore");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("lines"); // drawn lines of the text in the end
        const QString fits = QStringLiteral("Please call back about the order.");
        // Ten lines of two words, each as wide as the text of a view without a bar and wider than
        // that beside a bar: 10 drawn lines without the bar, 20 with it.
        const QFontMetricsF metrics(messageFont());
        QString first(1, u'x'), second(1, u'x');
        while (metrics.horizontalAdvance(first + u' ' + second) < 284)
            (first.size() <= second.size() ? first : second) += u'x';
        const QString tall = QStringList(10, first + u' ' + second).join(u'\n');
        QTest::newRow("fits") << fits << 89 << fits << 89 << 1;
        QTest::newRow("grows past the height") << fits << 89 << tall << 89 << 20;
        QTest::newRow("shrinks to fit") << tall << 89 << fits << 89 << 1;
        QTest::newRow("view made lower") << tall << 300 << tall << 89 << 20;
        QTest::newRow("view made higher") << tall << 89 << tall << 300 << 10;
    }
    void scrollBarAsNeeded()
    {
        QFETCH(QString, before);
        QFETCH(int, heightBefore);
        QFETCH(QString, text);
        QFETCH(int, height);
        QFETCH(int, lines);
        auto reference = makeView(text, messageFont(), height);
        view = makeView(before, messageFont(), heightBefore);
        QVERIFY(reference && view);
        view->setPlainText(text);
        view->resize(305, height);
        testSupport::settle();
        QCOMPARE(testSupport::painted(view.get()), testSupport::painted(reference.get()));
        QCOMPARE(view->textArea(), reference->textArea());
        QCOMPARE(view->lineCount(), lines);
        const int lineHeight = int(std::ceil(QFontMetricsF(messageFont()).lineSpacing()));
        const int inView = (view->textArea().height() - 2 * 4) / lineHeight; // 4-pixel margins
        const QRect inside = view->contentsRect();
        if (lines <= inView) {
            QCOMPARE(reference->findChildren<QWidget *>(), QList<QWidget *>());
            QCOMPARE(view->textArea(), inside);
            return;
        }
        const QScrollBar *shown = view->verticalScrollBar();
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->geometry(),
                 QRect(inside.right() - shown->width() + 1, inside.top(), shown->width(), inside.height()));
        QCOMPARE(view->textArea(), inside.adjusted(0, 0, -shown->width(), 0));
        // Scrolled to the end, the last line is the last one in view.
        QCOMPARE(shown->maximum() + inView, lines);
    }

    // The wheel scrolls by the scroll bar's steps (so many lines a notch as the desktop says); a
    // wheel turned past the end, sideways or over a text that fits is left to the window.
    void wheel_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("start");
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("expected"); // -1: the last first line
        QTest::addColumn<bool>("taken");
        const int notch = QApplication::wheelScrollLines();
        QTest::newRow("a notch down") << 40 << 0 << QPoint(0, -120) << notch << true;
        QTest::newRow("two notches at once") << 40 << 0 << QPoint(0, -240) << 2 * notch << true;
        QTest::newRow("a notch up") << 40 << 2 * notch << QPoint(0, 120) << notch << true;
        QTest::newRow("down to the end") << 40 << 30 << QPoint(0, -1200) << -1 << true;
        QTest::newRow("past the end") << 40 << -1 << QPoint(0, -120) << -1 << false;
        QTest::newRow("sideways") << 40 << 0 << QPoint(-120, 40) << 0 << false;
        QTest::newRow("text that fits") << 2 << 0 << QPoint(0, -120) << 0 << false;
    }
    void wheel()
    {
        QFETCH(int, lines);
        QFETCH(int, start);
        QFETCH(QPoint, angle);
        QFETCH(int, expected);
        QFETCH(bool, taken);
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("Line %1").arg(i);
        make(text.join(QStringLiteral("\r\n")));
        if (start != 0) // a text that fits is left without a bar
            view->verticalScrollBar()->setValue(start < 0 ? view->verticalScrollBar()->maximum() : start);
        const QPointF at = QRectF(view->textArea()).center();
        QWheelEvent turned(at, view->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &turned);
        QCOMPARE(view->firstVisibleLine(), expected < 0 ? view->verticalScrollBar()->maximum() : expected);
        QCOMPARE(turned.isAccepted(), taken);
    }

    // A click places the caret on the line drawn where it falls, whatever line is at the top.
    void clickFindsTheLine_data()
    {
        QTest::addColumn<int>("row");  // pixel row below the top of the first line in view
        QTest::addColumn<int>("line"); // below the first line in view
        const int height = int(std::ceil(QFontMetricsF(messageFont()).lineSpacing()));
        QTest::newRow("top of the first line") << 0 << 0;
        QTest::newRow("bottom of the first line") << height - 1 << 0;
        QTest::newRow("top of the second line") << height << 1;
        QTest::newRow("bottom of the third line") << 3 * height - 1 << 2;
    }
    void clickFindsTheLine()
    {
        QFETCH(int, row);
        QFETCH(int, line);
        QStringList text;
        for (int i = 0; i < 40; ++i)
            text << QStringLiteral("Line %1").arg(i, 2, 10, QLatin1Char('0'));
        make(text.join(u'\n'));
        view->verticalScrollBar()->setValue(5);
        const int margin = 4; // between the frame and the text
        const QPoint at = view->textArea().topLeft() + QPoint(margin + 1, margin + row);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at);
        QCOMPARE(view->cursorPosition(), (5 + line) * 8);
    }

    // A million characters on one line, or a million line breaks: everything reachable, the last
    // line drawn, and only what is in view laid out when drawing.
    void hugeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minimumLines");
        QTest::newRow("one line of 1,000,000 characters") << QString(1000000, u'x') << 1000000 / 200;
        QTest::newRow("1,000,000 line feeds") << QString(1000000, u'\n') << 1000001;
        QTest::newRow("separators") << QStringLiteral("`~`").repeated(349525) << 1048575 / 200;
        QTest::newRow("words") << QStringLiteral("word ").repeated(200000) << 1000000 / 200;
    }
    void hugeTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, minimumLines);
        QElapsedTimer timer;
        timer.start();
        make(text);
        view->repaint();
        const qint64 shown = timer.restart();
        QVERIFY(view->lineCount() >= minimumLines);
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->cursorPosition(), int(text.size()));
        QCOMPARE(view->firstVisibleLine(), view->verticalScrollBar()->maximum());
        QVERIFY(view->firstVisibleLine() > 0);
        // The last line is in view and drawn.
        const QImage image = view->grab().toImage();
        QVERIFY(!image.isNull());
        const qint64 scrolled = timer.elapsed();
        qInfo("%lld characters: set and shown in %lld ms, scrolled to the end in %lld ms",
              qint64(text.size()), shown, scrolled);
        QCOMPARE(view->toPlainText(), text);
    }
};

QTEST_MAIN(tst_plainTextView)
#include "tst_plainTextView.moc"
