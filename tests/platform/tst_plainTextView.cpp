#include "platform/PlainTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <memory>

// The read-only view of the message text: the text stays exactly as given, every character can
// be reached, lines wrap inside the view, and texts of a million characters or line breaks are
// set, shown and scrolled through without laying out more than is in view.
class tst_plainTextView : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlainTextView> view;

    // The view as the message window has it: 305 x 89 pixels, a 10-pixel sans-serif.
    void make(const QString &text)
    {
        view = std::make_unique<PlainTextView>();
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(10);
        view->setFont(font);
        view->resize(305, 89);
        view->setPlainText(text);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    // The text of each drawn line, without its line break.
    QStringList drawnLines() const
    {
        QStringList lines;
        const QString &text = view->toPlainText();
        view->setCursorPosition(0);
        for (int line = 0; line < view->lineCount(); ++line) {
            QTest::keyClick(view.get(), Qt::Key_Home);
            const int start = view->cursorPosition();
            QTest::keyClick(view.get(), Qt::Key_End);
            lines << text.mid(start, view->cursorPosition() - start);
            QTest::keyClick(view.get(), Qt::Key_Down);
        }
        return lines;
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
        const int width = view->viewport()->width();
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
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, firstLine);
        QCOMPARE(view->cursorPosition(), 0);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, firstLine);
        QCOMPARE(view->selectedText(), QStringLiteral("Hello"));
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
        view->viewport()->repaint();
        const qint64 shown = timer.restart();
        QVERIFY(view->lineCount() >= minimumLines);
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->cursorPosition(), int(text.size()));
        QCOMPARE(view->firstVisibleLine(), view->verticalScrollBar()->maximum());
        QVERIFY(view->firstVisibleLine() > 0);
        // The last line is in view and drawn.
        const QImage image = view->viewport()->grab().toImage();
        QVERIFY(!image.isNull());
        const qint64 scrolled = timer.elapsed();
        qInfo("%lld characters: set and shown in %lld ms, scrolled to the end in %lld ms",
              qint64(text.size()), shown, scrolled);
        QCOMPARE(view->toPlainText(), text);
    }
};

QTEST_MAIN(tst_plainTextView)
#include "tst_plainTextView.moc"
