// The print form: the message text's line breaking, and the printed sheet read back from PDF
// (words and their places with pdftotext, ticks and frame from the rendered page).
#include "common/pdfReader.h"
#include "common/printAnswers.h"
#include "compose/frmPrint.h"
#include "platform/frmMessageBox.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using testSupport::PdfWord;

namespace
{
// Word boxes read back from the PDF are measured from the paper's edge, so every place check
// subtracts this before comparing with the sheet's positions: a word whose box starts 3.2 cm from
// the left edge sits at 2.2 cm on the sheet.
constexpr double marginCm = 1.0; // printable area starts 1 cm from the page's edges
constexpr double placeTolerance = 0.12;
// The resolution the PDF pages are rendered at for the pixel checks. pixels() and fullWidthRules
// convert with it, so one centimetre is about 59.06 pixels.
constexpr int renderDpi = 150;

// Centimetres to pixels at renderDpi, left fractional. Callers truncate with int(), so 1.2 cm
// gives 70.87 and then pixel 70.
double pixels(double cm)
{
    return cm * renderDpi / 2.54;
}

// Dark pixels inside a rectangle given in centimetres from the printable area's corner.
int darkPixels(const QImage &page, const QRectF &cm)
{
    // Only the left and top get the margin added; the width and height are lengths and stay as
    // they are. With the urgent box shrunk to start at 7.43 cm, the left edge is
    // int(pixels(8.43)), which is pixel 497.
    const QRect r(int(pixels(marginCm + cm.left())), int(pixels(marginCm + cm.top())),
                  int(pixels(cm.width())), int(pixels(cm.height())));
    // QRect's bottom() and right() are inclusive, at top+height-1 and left+width-1, so the loops
    // visit exactly width×height pixels. valid() skips any pixel that falls off the rendered
    // image, so a rectangle near the page edge counts only what is on the page.
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (page.valid(x, y) && qGray(page.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

// Rows (centimetres from the printable area's top) where a dark line runs across the whole
// width of the sheet, from 0.2 to 10.3 cm.
QList<double> fullWidthRules(const QImage &page)
{
    // Each pixel row counts as a rule when more than nine tenths of the span is darker than grey
    // 160. This is a looser threshold than darkPixels' 128, so an anti-aliased line still counts.
    QList<double> rows;
    // The span runs from 1.2 to 11.3 cm from the paper's edge, which is pixels 70 to 667. That
    // needs more than 537 dark pixels, the integer result of 597*9/10.
    const int x0 = int(pixels(marginCm + 0.2)), x1 = int(pixels(marginCm + 10.3));
    for (int y = 0; y < page.height(); ++y) {
        int dark = 0;
        for (int x = x0; x <= x1; ++x)
            if (qGray(page.pixel(x, y)) < 160)
                ++dark;
        if (dark > (x1 - x0) * 9 / 10) {
            // This turns the pixel row back into centimetres from the printable area's top: row 59
            // at 150 dpi gives 59*2.54/150 - 1, about -0.001.
            const double cm = y * 2.54 / renderDpi - marginCm;
            // A row within 0.1 cm (about six pixels) after the last recorded one is taken as the
            // same rule. A line several pixels thick is therefore reported once, at its first row.
            if (rows.isEmpty() || cm - rows.last() > 0.1)
                rows.append(cm);
        }
    }
    return rows;
}

// The values of the sheet: the form's field, the label on its line and where it prints.
struct FieldPlace {
    // A pointer to one of frmPrint's string members, so a test can write any listed field through
    // f->*field.
    QString frmPrint::*field;
    const char *label;
    double x, y;
};
// Ten entries, in the order longValuesStayOnThePage's rows name them by index: 1 is To:, 3 is
// Subject:, 5 is Company:. Each x and y is where the value's text starts, in centimetres from the
// printable area's corner.
const FieldPlace fieldPlaces[] = {{&frmPrint::from, "From:", 2.2, 0.35},
                                  {&frmPrint::toName, "To:", 2.2, 0.85},
                                  {&frmPrint::dateTime, "Date/Time:", 3.0, 1.35},
                                  {&frmPrint::subject, "Subject:", 2.6, 2.55},
                                  {&frmPrint::person, "Name:", 2.3, 3.05},
                                  {&frmPrint::company, "Company:", 2.9, 3.55},
                                  {&frmPrint::accountNum, "Account #:", 3.0, 4.05},
                                  {&frmPrint::phoneNum, "Phone:", 2.4, 4.55},
                                  {&frmPrint::ext, "Ext.", 7.5, 4.55},
                                  {&frmPrint::faxNum, "Fax:", 2.4, 5.05}};

// One line of the message text in centimetres. The height is measured at the program's printer's
// resolution, because the printer is the paint device, and divided by its vertical dpi. A height
// of 150 device pixels at 1200 dpi would give 0.3175 cm.
double lineHeight8pt()
{
    // The font the sheet's text is expected to use. Measuring a different family would put the
    // expected line positions off.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8);
    const QFontMetricsF metrics(font, frmPrint::programPrinter());
    return metrics.height() * 2.54 / frmPrint::programPrinter()->logicalDpiY();
}
} // namespace

// Every case prints through the program's one shared printer into the same PDF path under dir,
// then reads that file back. The cases therefore depend on each print removing the old file first
// and on the printer being pointed back at that path.
class tst_frmPrint : public QObject
{
    Q_OBJECT

private:
    // Removed, together with every PDF written into it, when the test object is destroyed.
    QTemporaryDir dir;
    // Set once in initTestCase. Each print overwrites the file at this path.
    QString pdf;

    // The printer is the program's own, so anything set on it lasts into later prints.
    // everyLineInsideItsPage calls this again to return to the usual paper.
    static void printTo(const QString &path) { testSupport::printToPdf(frmPrint::programPrinter(), path); }

    // Fills the form from the caller's side and prints it; true when it printed.
    bool print(const std::function<void(frmPrint *)> &fill)
    {
        // A print that writes nothing must not leave an earlier case's sheet behind for the reads
        // that follow.
        QFile::remove(pdf);
        // The printer is pointed at the file before the form exists, so PrintMessage writes to
        // this case's path.
        printTo(pdf);
        QPointer<frmPrint> form = frmPrint::instance();
        fill(form);
        const bool ok = form->PrintMessage();
        // After PrintMessage the form is only queued for deletion. Running the deferred deletes
        // here destroys it, so the next instance() starts with empty fields, as
        // eachPrintStartsEmpty checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ok;
    }

    // No notice shown (one an earlier case left is closed).
    static void closeNotice()
    {
        // A box an earlier case left open would otherwise keep its text in shownText, and this
        // case's final comparison of shownText would fail for that reason alone.
        if (frmMessageBox *box = Form::existingSingle<frmMessageBox>())
            box->unload(CloseReason::Code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After the unload and the deferred deletes, nothing may still be reported as shown.
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    static void expectAt(const QList<PdfWord> &words, const QString &text, double x, double y)
    {
        // Only the first word with this exact text is checked. A label that prints twice is
        // compared at its first place.
        const QList<PdfWord> found = testSupport::pdfWordsNamed(words, text);
        QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("missing word ") + text));
        // The box is moved into the printable area's coordinates so it can be compared with the
        // sheet's numbers directly.
        const QRectF box = found.first().box.translated(-marginCm, -marginCm);
        QVERIFY2(qAbs(box.left() - x) < placeTolerance,
                 qPrintable(QStringLiteral("%1 starts at x %2, not %3").arg(text).arg(box.left()).arg(x)));
        QVERIFY2(qAbs(box.top() - y) < placeTolerance,
                 qPrintable(QStringLiteral("%1 starts at y %2, not %3").arg(text).arg(box.top()).arg(y)));
    }

private slots:
    void initTestCase()
    {
        // Without the directory no case can print, so the whole run stops here.
        QVERIFY(dir.isValid());
        pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    }

    // A message into the boxes: the subject stand-in, "1" for each set flag, the six check
    // items in the sheet's order (telephoned, came to see you, returned your call, please call,
    // wants to see you, will call again), the manual fax apart.
    void fillFrom_data()
    {
        // Each row gives seven message flags. The printed string has the six sheet boxes, a blank,
        // and then the manual fax, where '1' means set and '_' means empty.
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("urgent");
        QTest::addColumn<QList<bool>>("checks"); // the message's order
        QTest::addColumn<QString>("printedSubject");
        QTest::addColumn<QString>("printedChecks"); // the sheet's six items, then manual fax
        // Seven flags, all clear: the message's six check items and then the manual fax.
        const QList<bool> none(7, false);
        QTest::newRow("nothing set") << "Budget" << false << none << "Budget"
                                     << "______ _";
        // Urgent is compared on its own, in form->urgent. It must leave the six boxes and the
        // manual fax untouched.
        QTest::newRow("urgent") << "Budget" << true << none << "Budget"
                                << "______ _";
        // Message flag 2 lands in the sheet's fifth box. This row and the next one show the
        // message's order and the sheet's order differ at these two items.
        QTest::newRow("wants to see you, not returned your call")
            << "Budget" << false << QList<bool>{false, false, true, false, false, false, false} << "Budget"
            << "____1_ _";
        // Message flag 4 lands in the sheet's third box, the mirror of the row above.
        QTest::newRow("returned your call, not wants to see you")
            << "Budget" << false << QList<bool>{false, false, false, false, true, false, false} << "Budget"
            << "__1___ _";
        // Message flag 3 stays in the sheet's fourth box, and message flag 6 goes to the manual
        // fax after the blank.
        QTest::newRow("please call and manual fax")
            << "Budget" << false << QList<bool>{false, false, false, true, false, false, true} << "Budget"
            << "___1__ 1";
        QTest::newRow("every flag") << "Budget" << false << QList<bool>(7, true) << "Budget"
                                    << "111111 1";
        // An empty subject is printed as the placeholder, not left blank.
        QTest::newRow("empty subject") << "" << false << none << "(no subject)"
                                       << "______ _";
    }
    void fillFrom()
    {
        QFETCH(QString, subject);
        QFETCH(bool, urgent);
        QFETCH(QList<bool>, checks);
        QFETCH(QString, printedSubject);
        QFETCH(QString, printedChecks);
        Message m;
        m.fromName = "Ann";
        m.txtSubject = subject;
        m.chkUrgent = Flag(urgent);
        m.txtName = "Carl";
        m.txtCompany = "Acme";
        m.txtAccountNum = "A-17";
        m.txtPhoneNum = "555-1234";
        m.txtExt = "12";
        m.txtFaxNum = "555-9999";
        // Flags are copied by index, so the message's order reaches fillFrom unchanged, and any
        // reordering seen in the sheet's boxes is fillFrom's.
        for (int k = 0; k < checkCount; ++k)
            m.checks[size_t(k)] = Flag(checks[k]);
        m.txtMessage = "one\ntwo\n";
        QPointer<frmPrint> form = frmPrint::instance();
        form->fillFrom(m);
        QCOMPARE(form->subject, printedSubject);
        // Only "1" or empty is accepted; a "0" for a clear flag would fail here.
        QCOMPARE(form->urgent, urgent ? "1" : "");
        QCOMPARE((QStringList{form->person, form->company, form->accountNum, form->phoneNum, form->ext,
                              form->faxNum}),
                 (QStringList{"Carl", "Acme", "A-17", "555-1234", "12", "555-9999"}));
        // Anything other than "1" or empty shows as '?', so a stray value such as "0" appears in
        // the compared string. Because the whole string is compared, a chk list with other than
        // six boxes fails too.
        QString shown;
        for (const QString &box : form->chk)
            shown += box == "1" ? u'1' : box.isEmpty() ? u'_' : u'?';
        shown += u' ';
        shown += form->manual == "1" ? u'1' : form->manual.isEmpty() ? u'_' : u'?';
        QCOMPARE(shown, printedChecks);
        // The text's bare line feeds reach the form as given. Line breaking happens only when
        // printing.
        QCOMPARE(form->message, "one\ntwo\n");
        // Unloaded and deleted at once, so the next row's fillFrom works on a fresh form.
        form->unload(CloseReason::Code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void textLines_data()
    {
        // Each row's expected lines are what textLines returns when every UTF-16 unit is one unit
        // wide and the limit is 10.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        // Widths below: one unit per character, limit 10.
        QTest::newRow("empty") << QString() << QStringList();
        // Carriage returns are not counted as text, so a paragraph made only of them gives no line
        // at all.
        QTest::newRow("only CRs") << QStringLiteral("\r\r\r") << QStringList();
        // The empty line between two breaks is kept as an empty string.
        QTest::newRow("word, blank line, word")
            << QStringLiteral("one\r\n\r\ntwo")
            << QStringList{QStringLiteral("one"), QString(), QStringLiteral("two")};
        // A break at the very end adds no trailing empty line.
        QTest::newRow("ends with a line break")
            << QStringLiteral("one\r\ntwo\r\n") << QStringList{QStringLiteral("one"), QStringLiteral("two")};
        QTest::newRow("bare LF") << QStringLiteral("one\ntwo")
                                 << QStringList{QStringLiteral("one"), QStringLiteral("two")};
        // Ten units fill the limit exactly; a line is wrapped only when it is wider than the
        // limit.
        QTest::newRow("exactly the width")
            << QStringLiteral("abcde fghi") << QStringList{QStringLiteral("abcde fghi")};
        // The wrap takes "aaaa bbbb " (10 units). The two blanks left at the start of the rest are
        // dropped, so "cccc dddd" starts its own line.
        QTest::newRow("blank run disappears at the wrap")
            << QStringLiteral("aaaa bbbb   cccc dddd")
            << QStringList{QStringLiteral("aaaa bbbb "), QStringLiteral("cccc dddd")};
        // "aaaa bbbbb " would be 11 units with its blank, so only "aaaa " is taken. The trailing
        // blank counts when a later blank-ended prefix is tried.
        QTest::newRow("fits only without its closing blank")
            << QStringLiteral("aaaa bbbbb cc")
            << QStringList{QStringLiteral("aaaa "), QStringLiteral("bbbbb cc")};
        // A word wider than the line is broken at the line's width and goes on on the next
        // line; the text after it starts a line of its own.
        QTest::newRow("long word with text after")
            << QStringLiteral("abcdefghijklmno xy")
            << QStringList{QStringLiteral("abcdefghij"), QStringLiteral("klmno "), QStringLiteral("xy")};
        // A paragraph with no blank at all is cut into pieces of the largest width that fits: 10
        // units and then the remaining 6.
        QTest::newRow("one long word") << QStringLiteral("abcdefghijklmnop")
                                       << QStringList{QStringLiteral("abcdefghij"), QStringLiteral("klmnop")};
        // After the first cut the remaining 10 units fit exactly and are not cut again.
        QTest::newRow("one word twice the width")
            << QStringLiteral("abcdefghijklmnopqrst")
            << QStringList{QStringLiteral("abcdefghij"), QStringLiteral("klmnopqrst")};
        // The word with its first blank is taken whole and then cut into "abcdefghij" and "klmno
        // ". The other blanks leave an empty rest, which is still output as a final empty line.
        QTest::newRow("long word then blanks")
            << QStringLiteral("abcdefghijklmno   ")
            << QStringList{QStringLiteral("abcdefghij"), QStringLiteral("klmno "), QString()};
        // "ab cd " fits. The 25-letter word is then cut 10, 10 and 5, with the last piece ending
        // the paragraph without a blank.
        QTest::newRow("long word after short ones")
            << QStringLiteral("ab cd abcdefghijklmnopqrstuvwxy")
            << QStringList{QStringLiteral("ab cd "), QStringLiteral("abcdefghij"),
                           QStringLiteral("klmnopqrst"), QStringLiteral("uvwxy")};
        // Only its closing blank passes the width: the word is not broken.
        QTest::newRow("word as wide as the line, then its blank")
            << QStringLiteral("abcdefghij xy")
            << QStringList{QStringLiteral("abcdefghij "), QStringLiteral("xy")};
        // A break never parts what reads as one character.
        QTest::newRow("pairs of surrogates stay whole")
            << QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(6)
            << QStringList{QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(4),
                           QStringLiteral("\U0001F600").repeated(2)};
        // Each accented letter is two UTF-16 units. Four of them after "a" make 9 units, and a
        // fifth would split a pair at unit 10, so the line breaks after 9.
        QTest::newRow("accents stay on their letters")
            << QStringLiteral("a") + QStringLiteral("e\u0301").repeated(7)
            << QStringList{QStringLiteral("a") + QStringLiteral("e\u0301").repeated(4),
                           QStringLiteral("e\u0301").repeated(3)};
        // Each line takes the longest blank-ended prefix that fits: "aa bb cc " is 9 units, and
        // adding "dd " would make 12.
        QTest::newRow("three lines") << QStringLiteral("aa bb cc dd ee ff gg hh")
                                     << QStringList{QStringLiteral("aa bb cc "), QStringLiteral("dd ee ff "),
                                                    QStringLiteral("gg hh")};
        // The closing blanks are dropped from the rest once a wrap has happened, so the last line
        // is "cc" with nothing after it.
        QTest::newRow("trailing blanks go after the first wrap")
            << QStringLiteral("aaaa bbbb cc   ")
            << QStringList{QStringLiteral("aaaa bbbb "), QStringLiteral("cc")};
        // Fourteen blanks: the longest blank-ended prefix within 10 is ten blanks. The four left
        // over are stripped, which leaves an empty last line.
        QTest::newRow("blanks only") << QStringLiteral("              ")
                                     << QStringList{QStringLiteral("          "), QString()};
        // Longer than the first measuring step of 64 characters.
        QTest::newRow("a paragraph of 200 characters")
            << QStringLiteral("abcd ").repeated(40)
            << (QStringList(19, QStringLiteral("abcd abcd ")) << QStringLiteral("abcd abcd"));
        // The 100-letter word is taken with its blank as one line and then cut nine times into ten
        // letters. The tenth piece keeps the closing blank, making 11 units, because only the
        // letters are held to the limit.
        QTest::newRow("a word of 100 characters between two")
            << QStringLiteral("ab ") + QString(100, u'x') + QStringLiteral(" cd")
            << (QStringList{QStringLiteral("ab ")} + QStringList(9, QString(10, u'x'))
                << QString(10, u'x') + u' ' << QStringLiteral("cd"));
    }

    void textLines()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        // Width is the count of UTF-16 units. A character outside the basic plane therefore weighs
        // two, which is what the surrogate row relies on.
        const auto width = [](const QString &text) { return double(text.size()); };
        QCOMPARE(frmPrint::textLines(message, 10, width), lines);
    }

    // The wrap gives the lines of the rule as written (measure each blank prefix, shortest
    // first; break a word wider than the line into the longest pieces that fit) for paragraphs
    // of words and blank runs of every length, with letters of unequal widths.
    void wrapFollowsTheRule()
    {
        // Four different widths: 'i' 0.5, 'm' 2.5, a blank 0.75, and any other letter 1.25.
        // Cutting by character count would land in the wrong place against this measure.
        const auto width = [](const QString &text) {
            double w = 0;
            for (QChar c : text)
                w += c == u'i' ? 0.5 : c == u'm' ? 2.5 : c == u' ' ? 0.75 : 1.25;
            return w;
        };
        // The rule, step by step, on one paragraph.
        const auto byTheRule = [&](QString rest, double limit) {
            QStringList lines;
            // A paragraph that fits is returned as it is, closing blanks included.
            if (width(rest) <= limit)
                return QStringList{rest};
            while (width(rest) > limit) {
                qsizetype taken = -1;
                // The longest prefix ending in a blank that fits is remembered. When the very
                // first blank-ended prefix is already too wide, it is taken anyway, and broken()
                // cuts its letters later.
                for (qsizetype blank = rest.indexOf(u' '); blank >= 0;
                     blank = rest.indexOf(u' ', blank + 1)) {
                    if (width(rest.left(blank + 1)) <= limit) {
                        taken = blank + 1;
                    } else {
                        if (taken < 0)
                            taken = blank + 1;
                        break;
                    }
                }
                // No blank left to break at, so the rest becomes the last line however wide it is.
                if (taken < 0)
                    break;
                lines.append(rest.left(taken));
                rest = rest.mid(taken);
                // The run of blanks at the wrap disappears, and so do the rest's closing blanks.
                // This is why "aaaa bbbb cc   " ends in "cc".
                while (rest.startsWith(u' '))
                    rest.remove(0, 1);
                while (rest.endsWith(u' '))
                    rest.chop(1);
            }
            lines.append(rest);
            return lines;
        };
        // A line whose letters (without its closing blanks) are wider than the limit, as the
        // longest pieces that fit, the blanks with the last.
        const auto broken = [&](const QStringList &lines, double limit) {
            QStringList out;
            for (QString line : lines) {
                // Only the letters count against the limit. The closing blanks ride along with the
                // last piece.
                qsizetype letters = line.size();
                while (letters > 0 && line.at(letters - 1) == u' ')
                    --letters;
                while (width(line.left(letters)) > limit) {
                    // Starts from one character and grows while one more still fits. Since the
                    // limit is at least 5 and the widest character is 2.5, every piece holds at
                    // least one character.
                    qsizetype piece = 1;
                    while (width(line.left(piece + 1)) <= limit)
                        ++piece;
                    out.append(line.left(piece));
                    line.remove(0, piece);
                    letters -= piece;
                }
                out.append(line);
            }
            return out;
        };
        // A fixed seed, so each run checks the same 300 paragraphs and a failure can be repeated.
        QRandomGenerator random(7);
        const QString letters = QStringLiteral("aimmxi");
        for (int round = 0; round < 300; ++round) {
            QString paragraph;
            const int words = 1 + int(random.bounded(120));
            for (int w = 0; w < words; ++w) {
                // About one word in ten is up to 199 letters long, so it is usually far wider than
                // the line. Others have 0 to 8 letters, and an empty word leaves two blank runs
                // side by side.
                const int length =
                    random.bounded(10) == 0 ? int(random.bounded(200)) : int(random.bounded(9));
                for (int i = 0; i < length; ++i)
                    paragraph.append(letters.at(random.bounded(letters.size())));
                // About one run in six is 0 to 89 blanks long. A zero-length run glues two words
                // together.
                paragraph.append(QString(random.bounded(6) == 0 ? int(random.bounded(90)) : 1, u' '));
            }
            // The limit is 5 to 64 units.
            const double limit = 5 + random.bounded(60);
            QCOMPARE(frmPrint::textLines(paragraph, limit, width),
                     broken(byTheRule(paragraph, limit), limit));
        }
    }

    // The wrap measures each character of a long paragraph a bounded number of times, however
    // long the paragraph is: its work is linear in the text's length.
    void wrapIsLinear_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::newRow("short words") << QStringLiteral("abcd efg hi ").repeated(4000);
        QTest::newRow("one word in a hundred is long")
            << (QStringLiteral("ab cde f ").repeated(33) + QString(60, u'x') + u' ').repeated(60);
        QTest::newRow("runs of blanks") << (QStringLiteral("word") + QString(30, u' ')).repeated(1500);
        QTest::newRow("one word of 200,000 characters") << QString(200000, u'x');
        QTest::newRow("long words between short ones")
            << (QStringLiteral("ab cde f ") + QString(3000, u'x') + u' ').repeated(20);
    }
    // measured adds up every character passed to width(), so it is the total cost of measuring the
    // paragraph.
    void wrapIsLinear()
    {
        QFETCH(QString, paragraph);
        qint64 measured = 0;
        const auto width = [&](const QString &text) {
            measured += text.size();
            return double(text.size());
        };
        const QStringList lines = frmPrint::textLines(paragraph, 40, width);
        // More than 100 lines, so the paragraph was wrapped many times and not just once.
        QVERIFY(lines.size() > 100);
        // Every line's letters fit (its closing blanks may pass).
        for (QStringView line : lines) {
            while (line.endsWith(u' '))
                line.chop(1);
            QVERIFY2(line.size() <= 40, qPrintable(line.left(80).toString()));
        }
        // The same non-blank characters in the same order: the wrap neither lost nor repeated any.
        QCOMPARE(lines.join(QString()).remove(u' '), QString(paragraph).remove(u' '));
        // Fewer than 40 measured characters per character of text. A wrap that measured the whole
        // rest again for each line would, on the 200,000-letter word, measure about 5,000 lines ×
        // 100,000 characters, far over the 8,000,000 allowed.
        QVERIFY2(
            measured < 40 * paragraph.size(),
            qPrintable(QStringLiteral("%1 characters measured for %2").arg(measured).arg(paragraph.size())));
    }

    void printsTheSheet()
    {
        // Every field of the sheet is set, so each label and each value can be placed. Both rows
        // of text are meant to fit on one page.
        QVERIFY(print([](frmPrint *f) {
            f->from = QStringLiteral("Ann");
            f->toName = QStringLiteral("Bob");
            f->dateTime = QStringLiteral("9/4/2026 - 10:30:15 AM");
            f->subject = QStringLiteral("Budget");
            f->person = QStringLiteral("Carl");
            f->company = QStringLiteral("Acme");
            f->accountNum = QStringLiteral("A-77");
            f->phoneNum = QStringLiteral("555-0101");
            f->ext = QStringLiteral("42");
            f->faxNum = QStringLiteral("555-0199");
            f->message = QStringLiteral("First line\r\nSecond line");
        }));
        QCOMPARE(testSupport::pdfPageCount(pdf), 1);
        const QList<PdfWord> words = testSupport::pdfWords(pdf);
        // Label places. A value and its label sit on one line, with the value starting to the
        // right of the label.
        expectAt(words, QStringLiteral("Urgent"), 8.05, 0.67);
        expectAt(words, QStringLiteral("From:"), 1, 0.3);
        expectAt(words, QStringLiteral("Date/Time:"), 1, 1.3);
        expectAt(words, QStringLiteral("Fax:"), 1, 5.0);
        expectAt(words, QStringLiteral("Ext."), 7.0, 4.66);
        // The values start at fieldPlaces' positions; these are the numbers
        // longValuesStayOnThePage relies on.
        expectAt(words, QStringLiteral("Ann"), 2.2, 0.35);
        expectAt(words, QStringLiteral("Bob"), 2.2, 0.85);
        expectAt(words, QStringLiteral("9/4/2026"), 3.0, 1.35);
        expectAt(words, QStringLiteral("Budget"), 2.6, 2.55);
        expectAt(words, QStringLiteral("Carl"), 2.3, 3.05);
        expectAt(words, QStringLiteral("Acme"), 2.9, 3.55);
        expectAt(words, QStringLiteral("A-77"), 3.0, 4.05);
        expectAt(words, QStringLiteral("555-0101"), 2.4, 4.55);
        expectAt(words, QStringLiteral("42"), 7.5, 4.55);
        expectAt(words, QStringLiteral("555-0199"), 2.4, 5.05);
        expectAt(words, QStringLiteral("Telephoned"), 2.2, 5.75);
        expectAt(words, QStringLiteral("Returned"), 2.2, 6.55);
        expectAt(words, QStringLiteral("Please"), 6, 5.75);
        expectAt(words, QStringLiteral("Will"), 6, 6.55);
        // The text column starts 0.5 cm in and 7.5 cm down. Each later line is one 8-point line
        // height lower.
        expectAt(words, QStringLiteral("First"), 0.5, 7.5);
        expectAt(words, QStringLiteral("Second"), 0.5, 7.5 + lineHeight8pt());
        const QString text = testSupport::pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Dorvane\u2122")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("9/4/2026 - 10:30:15 AM")));
        // manual was never set, so the manual fax note must not be printed.
        QVERIFY(!text.contains(QStringLiteral("(manual fax)")));
    }

    void flags_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("set");
        // Only the exact string "1" sets a flag. Neither "0" nor an empty string does, and neither
        // does a "1" with a blank before or after it, since nothing trims the value.
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank 1") << QStringLiteral(" 1") << false;
        QTest::newRow("1 blank") << QStringLiteral("1 ") << false;
    }

    void flags()
    {
        QFETCH(QString, value);
        QFETCH(bool, set);
        // Each flag alone, so a tick in the wrong box shows too.
        const QRectF urgentBox(7.4, 0.65, 0.3175, 0.344);
        const QRectF tickBoxes[6] = {{5.3, 5.75, 0.3175, 0.344}, {5.3, 6.15, 0.3175, 0.344},
                                     {5.3, 6.55, 0.3175, 0.344}, {9.1, 5.75, 0.3175, 0.344},
                                     {9.1, 6.15, 0.3175, 0.344}, {9.1, 6.55, 0.3175, 0.344}};
        auto ticks = [&](const QImage &page) {
            QList<bool> shown;
            // Each box is shrunk by 0.03 cm on every side, so only its inside is counted. That is
            // about 15×16 pixels at 150 dpi, and more than 4 dark pixels means a tick.
            shown.append(darkPixels(page, urgentBox.adjusted(0.03, 0.03, -0.03, -0.03)) > 4);
            for (const QRectF &box : tickBoxes)
                shown.append(darkPixels(page, box.adjusted(0.03, 0.03, -0.03, -0.03)) > 4);
            return shown;
        };
        // Flag -1 is urgent and 0 to 5 are the chk boxes. Each print gets a fresh form, so only
        // the one field set here can show a tick.
        for (int flag = -1; flag < 6; ++flag) {
            QVERIFY(print([&](frmPrint *f) {
                if (flag < 0)
                    f->urgent = value;
                else
                    f->chk[size_t(flag)] = value;
            }));
            QList<bool> expected(7, false);
            // Slot 0 is the urgent box, so flag k is checked at slot k+1. The expected list is all
            // false when the value is not a set flag.
            expected[flag + 1] = set;
            QCOMPARE(ticks(testSupport::pdfPageImage(pdf, 1, renderDpi)), expected);
        }
        QVERIFY(print([&](frmPrint *f) {
            f->manual = value;
            // The fax number is printed whether or not the manual note is. The note, when set,
            // sits on the fax line at 6 cm.
            f->faxNum = QStringLiteral("555-0199");
        }));
        const QString text = testSupport::pdfText(pdf);
        QCOMPARE(text.contains(QStringLiteral("(manual fax)")), set);
        QVERIFY(text.contains(QStringLiteral("555-0199")));
        if (set)
            expectAt(testSupport::pdfWords(pdf), QStringLiteral("(manual"), 6, 5.05);
    }

    void frameGrowsWithTheText_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("no text") << 0;
        QTest::newRow("short text") << 3;
        QTest::newRow("long text") << 25;
    }

    void frameGrowsWithTheText()
    {
        QFETCH(int, lines);
        QStringList text;
        for (int i = 1; i <= lines; ++i)
            text.append(QStringLiteral("line %1").arg(i));
        QVERIFY(print([&](frmPrint *f) { f->message = text.join(QStringLiteral("\r\n")); }));
        // The bottom rule follows the text once the text passes 13.2 cm. If a line were 0.33 cm
        // high, 25 lines would end at 15.75 and the rule would be expected at 16.25, while 0 or 3
        // lines keep the frame's bottom at 13.5.
        const double y = 7.5 + lines * lineHeight8pt();
        const double bottom = y > 13.2 ? y + 0.5 : 13.5;
        const QList<double> rules = fullWidthRules(testSupport::pdfPageImage(pdf, 1, renderDpi));
        // Exactly two rules span the sheet's width: the top of the frame at 0 and its bottom.
        QCOMPARE(rules.size(), 2);
        QVERIFY2(qAbs(rules.first()) < 0.05, qPrintable(QString::number(rules.first())));
        QVERIFY2(qAbs(rules.last() - bottom) < 0.05,
                 qPrintable(QStringLiteral("bottom at %1, expected %2").arg(rules.last()).arg(bottom)));
    }

    void wrapsAtTheColumnWidth()
    {
        const QString sentence =
            QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running far away.");
        QVERIFY(print([&](frmPrint *f) { f->message = sentence + u' ' + sentence + u' ' + sentence; }));
        const QList<PdfWord> words = testSupport::pdfWords(pdf);
        double right = 0;
        QString joined;
        for (const PdfWord &w : words) {
            // Only words from the text column are checked, which starts at 7.5 cm. The labels and
            // values above it are skipped.
            if (w.box.top() - marginCm < 7.4)
                continue;
            right = qMax(right, w.box.right() - marginCm);
            joined += w.text + u' ';
        }
        // Nothing passes the 10 cm column edge. A right edge past 8 cm shows the lines are filled
        // and not wrapped early.
        QVERIFY2(right <= 10.0 + 0.05, qPrintable(QString::number(right)));
        QVERIFY2(right > 8.0, qPrintable(QString::number(right)));
        // The words read back in order equal the three sentences, so the wrap lost or split no
        // word.
        QCOMPARE(joined.trimmed(), (sentence + u' ' + sentence + u' ' + sentence));
        QVERIFY(testSupport::pdfWordsNamed(words, QStringLiteral("The")).size() == 3);
        // The second sentence's first word is below the first text line, so the text really
        // wrapped before reaching it.
        QVERIFY(testSupport::pdfWordsNamed(words, QStringLiteral("The")).at(1).box.top() >
                7.5 + marginCm + 0.2);
    }

    void longTextRunsOntoFurtherPages()
    {
        QStringList text;
        // 150 rows, one per line, which is more than one page's column holds.
        for (int i = 1; i <= 150; ++i)
            text.append(QStringLiteral("row%1").arg(i));
        QVERIFY(print([&](frmPrint *f) { f->message = text.join(QStringLiteral("\r\n")); }));
        QVERIFY(testSupport::pdfPageCount(pdf) >= 2);
        const QList<PdfWord> words = testSupport::pdfWords(pdf);
        for (const QString &row : std::as_const(text))
            QVERIFY2(testSupport::pdfWordsNamed(words, row).size() == 1, qPrintable(row));
        const PdfWord last = testSupport::pdfWordsNamed(words, QStringLiteral("row150")).first();
        QVERIFY(last.page >= 2);
        // The frame ends at the bottom of the first page's printable area.
        const QList<double> rules = fullWidthRules(testSupport::pdfPageImage(pdf, 1, renderDpi));
        QCOMPARE(rules.size(), 2);
        // The first page's frame runs down to the bottom of its printable area instead of stopping
        // at the text's first-page end.
        QVERIFY(rules.last() > 26.5);
    }

    // A text that runs over several pages, on papers and margins of several sizes: every word's
    // box lies inside the printable area of its own page (a line drawn past a margin still
    // extracts, so finding each word is not enough), and the rows come once each, in order, down
    // each page and on from page to page.
    void everyLineInsideItsPage_data()
    {
        QTest::addColumn<int>("paper"); // QPageSize::PageSizeId
        QTest::addColumn<double>("marginMm");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("wordsPerRow"); // more than a row holds: the row wraps
        QTest::newRow("A4, short rows onto a second page") << int(QPageSize::A4) << 10.0 << 150 << 1;
        QTest::newRow("A4, short rows over four pages") << int(QPageSize::A4) << 10.0 << 400 << 1;
        QTest::newRow("A4, wrapped rows") << int(QPageSize::A4) << 10.0 << 60 << 14;
        QTest::newRow("A5, wide margins") << int(QPageSize::A5) << 15.0 << 120 << 1;
        QTest::newRow("Letter, narrow margins, wrapped") << int(QPageSize::Letter) << 5.0 << 50 << 14;
    }
    void everyLineInsideItsPage()
    {
        // Each row is one word "rowN", or, when wordsPerRow is more than one, words "rNwK" too
        // many for one line.
        QFETCH(int, paper);
        QFETCH(double, marginMm);
        QFETCH(int, rows);
        QFETCH(int, wordsPerRow);
        QStringList text;
        QStringList expected; // every word of the text, in order
        for (int i = 1; i <= rows; ++i) {
            QStringList row;
            for (int k = 1; k <= wordsPerRow; ++k)
                row.append(wordsPerRow == 1 ? QStringLiteral("row%1").arg(i)
                                            : QStringLiteral("r%1w%2").arg(i).arg(k));
            expected += row;
            text.append(row.join(u' '));
        }
        QFile::remove(pdf);
        // This comes first because printTo puts the printer back on the usual paper, which would
        // undo the layout set next.
        printTo(pdf);
        frmPrint::programPrinter()->setPageLayout(
            QPageLayout(QPageSize(QPageSize::PageSizeId(paper)), QPageLayout::Portrait,
                        QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter));
        QPointer<frmPrint> form = frmPrint::instance();
        form->subject = QStringLiteral("Pages");
        form->message = text.join(QStringLiteral("\r\n"));
        // PrintMessage is called directly, not through print(), whose printTo would undo this
        // paper and margin.
        const bool printed = form->PrintMessage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // This runs before the QVERIFY below, so even a failed print leaves the shared printer on
        // the usual paper for the next case.
        printTo(pdf); // the next case starts from the usual paper
        QVERIFY(printed);

        const int pages = testSupport::pdfPageCount(pdf);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        const QList<PdfWord> words = testSupport::pdfWords(pdf);
        // Millimetres to centimetres, the unit of the PDF word boxes.
        const double margin = marginMm / 10;
        // pdftotext's boxes take the font's whole height; a drawn line lies within it.
        constexpr double tolerance = 0.02;
        for (const PdfWord &w : words) {
            // The printable area of the word's own page, built from that page's size, so pages of
            // different sizes are each checked against their own bounds.
            const QRectF area(QPointF(margin, margin), w.pageSize - QSizeF(margin, margin) * 2);
            QVERIFY2(area.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(w.box),
                     qPrintable(QStringLiteral("\"%1\" on page %2 at %3,%4 to %5,%6 cm: outside %7 x %8 cm "
                                               "less %9 cm margins")
                                    .arg(w.text)
                                    .arg(w.page)
                                    .arg(w.box.left())
                                    .arg(w.box.top())
                                    .arg(w.box.right())
                                    .arg(w.box.bottom())
                                    .arg(w.pageSize.width())
                                    .arg(w.pageSize.height())
                                    .arg(margin)));
        }
        QList<PdfWord> textWords;
        // Only the text's own words are kept. Single-word rows start with "row", whose second
        // letter is not a digit. Other rows start with 'r' followed by a digit. Labels and the
        // subject do not match.
        for (const PdfWord &w : words)
            if (w.text.startsWith(wordsPerRow == 1 ? QStringLiteral("row") : QStringLiteral("r")) &&
                w.text.size() > 1 && w.text.at(1).isDigit() == (wordsPerRow != 1))
                textWords.append(w);
        QStringList found;
        for (const PdfWord &w : std::as_const(textWords))
            found.append(w.text);
        QCOMPARE(found, expected);
        for (qsizetype i = 1; i < textWords.size(); ++i) {
            const PdfWord &before = textWords.at(i - 1), &after = textWords.at(i);
            // Two words whose tops are within 0.01 cm of each other on the same page count as one
            // line.
            const bool sameLine =
                after.page == before.page && qAbs(after.box.top() - before.box.top()) < 0.01;
            // A later word must be to the right on the same line, lower on the same page, or on
            // the very next page. A skipped page or a line printed out of order fails here.
            const bool onward =
                sameLine ? after.box.left() > before.box.right()
                         : (after.page == before.page && after.box.top() > before.box.bottom() - 0.01) ||
                               after.page == before.page + 1;
            QVERIFY2(onward,
                     qPrintable(QStringLiteral("%1 does not follow %2").arg(after.text, before.text)));
        }
        // The text ends on the document's last page, so no empty page follows it.
        QCOMPARE(textWords.last().page, pages);
    }

    // A word wider than the text's column is broken at the column's width and goes on on the
    // next lines, over further pages as needed: every character of the text prints, in order,
    // inside the sheet's column on paper.
    void longWordsStayInsideTheColumn_data()
    {
        QTest::addColumn<QString>("message");
        // The address is 29 characters plus a 266-character word, 295 in all, so it is wider than
        // the column.
        QTest::newRow("a web address of 295 characters")
            << QStringLiteral("Please read https://intranet.example.com/") + testSupport::longWord(266, 1) +
                   QStringLiteral(" before Friday.");
        QTest::newRow("a long word after short ones")
            << QStringLiteral("ab cd ef ") + testSupport::longWord(1000, 2);
        QTest::newRow("long words in several paragraphs")
            << testSupport::longWord(400, 3) + QStringLiteral("\r\nA short line\r\n\r\n") +
                   testSupport::longWord(300, 4) + QStringLiteral(" and a tail\r\n");
        // A single word long enough that it must be cut across many pages.
        QTest::newRow("one word of 200,000 characters") << testSupport::longWord(200000, 5);
    }
    void longWordsStayInsideTheColumn()
    {
        QFETCH(QString, message);
        // Filled as the message window fills the form for its Print command.
        Message shown;
        shown.txtSubject = QStringLiteral("Long words");
        shown.txtMessage = message;
        QVERIFY(print([&](frmPrint *f) {
            f->fillFrom(shown);
            f->dateTime = QStringLiteral("9/4/2026 - 10:30:15 AM");
            f->from = QStringLiteral("Ann");
            f->toName = QStringLiteral("Me");
        }));
        // sheetLoses reports what it finds missing from the sheet's text; it is given no field
        // values to check. An empty report passes.
        const QString lost = testSupport::sheetLoses(testSupport::pdfWords(pdf), message, {});
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
    }

    // A value prints whole on its line, past its rule and the frame as far as the paper goes;
    // what would pass the printable area goes on after the message text, behind the value's
    // label, so no character is lost.
    void longValuesStayOnThePage_data()
    {
        QTest::addColumn<QList<int>>("fields"); // indices into fieldPlaces
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("goesOn"); // whether part of the value goes on after the text
        // 29 characters plus 271, which makes 300.
        const QString address =
            QStringLiteral("https://intranet.example.com/") + testSupport::longWord(271, 6);
        // One row per field in fieldPlaces. Each value is too long for the paper, so part of it
        // must go on after the text.
        for (int k = 0; k < int(std::size(fieldPlaces)); ++k)
            QTest::addRow("%s a web address of 300 characters", fieldPlaces[k].label)
                << QList<int>{k} << address << true;
        QStringList names;
        for (int k = 1; k <= 40; ++k)
            names.append(QStringLiteral("Name%1 Surname%1").arg(k));
        // Forty names of two words each, joined with commas, too long for the To: line on paper.
        QTest::newRow("To: 40 names") << QList<int>{1} << names.join(QStringLiteral(", ")) << true;
        // "Figures " ten times with the last blank trimmed: 79 characters, past the frame but
        // still on the paper, so nothing goes on after the text.
        QTest::newRow("Subject: past the frame, on the page")
            << QList<int>{3} << QStringLiteral("Figures ").repeated(10).trimmed() << false;
        QTest::newRow("To:, Subject: and Company: long") << QList<int>{1, 3, 5} << address << true;
    }
    void longValuesStayOnThePage()
    {
        QFETCH(QList<int>, fields);
        QFETCH(QString, value);
        QFETCH(bool, goesOn);
        const QString message = QStringLiteral("Call back.");
        QVERIFY(print([&](frmPrint *f) {
            // Each listed field gets the same value through its member pointer.
            for (int k : fields)
                f->*fieldPlaces[k].field = value;
            f->message = message;
        }));
        const QList<PdfWord> words = testSupport::pdfWords(pdf);
        QList<testSupport::SheetValue> values;
        // The label and the place tell sheetLoses where the value starts on the sheet.
        for (int k : fields)
            values.append(
                {QString::fromLatin1(fieldPlaces[k].label), fieldPlaces[k].x, fieldPlaces[k].y, value});
        const QString lost = testSupport::sheetLoses(words, message, values);
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
        // Whether anything goes on after the text: only what the paper cannot hold.
        QCOMPARE(testSupport::joinedWords(testSupport::sheetTextWords(words)) !=
                     testSupport::printedCharacters(message),
                 goesOn);
    }

    void eachPrintStartsEmpty()
    {
        QPointer<frmPrint> first = frmPrint::instance();
        first->subject = QStringLiteral("Old subject");
        first->urgent = QStringLiteral("1");
        printTo(pdf);
        QVERIFY(first->PrintMessage());
        // As soon as it has printed, the form is no longer among the open forms, though its object
        // lives until the deferred deletes run.
        QVERIFY(!Form::forms().contains(first.data()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        // The new form is not the old one, so the subject and urgent set earlier do not reach it.
        frmPrint *second = frmPrint::instance();
        QVERIFY(second->subject.isEmpty());
        QVERIFY(second->urgent.isEmpty());
        QVERIFY(print([](frmPrint *) {}));
        // The empty form's print carries nothing over from the earlier one.
        QVERIFY(!testSupport::pdfText(pdf).contains(QStringLiteral("Old subject")));
    }

    void printerFailure()
    {
        // A folder that does not exist, so the printer cannot write the file.
        const QString unwritable = dir.filePath(QStringLiteral("missing/folder/sheet.pdf"));
        printTo(unwritable);
        QPointer<frmPrint> form = frmPrint::instance();
        form->subject = QStringLiteral("Lost");
        QVERIFY(!form->PrintMessage());
        QVERIFY(!QFile::exists(unwritable));
        // The failure is reported with the path the printer was given.
        QCOMPARE(frmMessageBox::shownText(),
                 QStringLiteral("Unable to print the message to %1!").arg(unwritable));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A form that failed to print is deleted like one that printed, and the next instance
        // starts empty.
        QVERIFY(form.isNull());
        QVERIFY(frmPrint::instance()->subject.isEmpty());
    }

    // Several messages into one job: one document, each message from a new page, its text
    // running on over as many pages as when it prints alone.
    void jobPrintsEachMessageFromANewPage_data()
    {
        QTest::addColumn<QList<int>>("textRows"); // the rows of text of each message
        QTest::newRow("three short") << QList<int>{1, 1, 1};
        QTest::newRow("a long one between") << QList<int>{1, 150, 2};
        QTest::newRow("a long one last") << QList<int>{2, 150};
    }
    void jobPrintsEachMessageFromANewPage()
    {
        QFETCH(QList<int>, textRows);
        // The case's last comparison of shownText must see only what this case showed.
        closeNotice();
        // Builds the filler for message k, with a subject "Message<k>" and rows "m<k>row<i>", so
        // every word can be traced to its message.
        auto fill = [](qsizetype k, int rows) {
            return [k, rows](frmPrint *f) {
                f->subject = QStringLiteral("Message%1").arg(k);
                QStringList text;
                for (int i = 1; i <= rows; ++i)
                    text.append(QStringLiteral("m%1row%2").arg(k).arg(i));
                f->message = text.join(QStringLiteral("\r\n"));
            };
        };
        // Each message is printed alone first. Its page count is the length its stretch of the job
        // must have.
        QList<int> pagesAlone;
        for (qsizetype k = 0; k < textRows.size(); ++k) {
            QVERIFY(print(fill(k, textRows[k])));
            pagesAlone.append(testSupport::pdfPageCount(pdf));
        }
        QFile::remove(pdf);
        printTo(pdf);
        {
            // One job for all the messages. It is destroyed at the closing brace, before the PDF
            // is read.
            PrintJob job;
            for (qsizetype k = 0; k < textRows.size(); ++k) {
                QPointer<frmPrint> form = frmPrint::instance();
                fill(k, textRows[k])(form);
                QVERIFY(form->PrintMessage(job));
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // Each message in the job is printed by a fresh form, which is deleted once the
                // deferred deletes run.
                QVERIFY(form.isNull()); // the next message starts from empty fields
            }
            QVERIFY(job.finish());
        }
        int total = 0;
        for (int pages : std::as_const(pagesAlone))
            total += pages;
        // The job's document has exactly the pages of the separate prints added together, so each
        // message starts on a new page and no extra page is added.
        QCOMPARE(testSupport::pdfPageCount(pdf), total);
        const QList<PdfWord> words = testSupport::pdfWords(pdf);
        QCOMPARE(testSupport::pdfWordsNamed(words, QStringLiteral("Subject:")).size(), textRows.size());
        // The page where message k starts: 1, then 1 plus the pages of each earlier message.
        int first = 1;
        for (qsizetype k = 0; k < textRows.size(); ++k) {
            const QList<PdfWord> subject =
                testSupport::pdfWordsNamed(words, QStringLiteral("Message%1").arg(k));
            QCOMPARE(subject.size(), 1);
            QCOMPARE(subject.first().page, first);
            for (int i = 1; i <= textRows[k]; ++i) {
                const QList<PdfWord> row =
                    testSupport::pdfWordsNamed(words, QStringLiteral("m%1row%2").arg(k).arg(i));
                QCOMPARE(row.size(), 1);
                // Each row lies within its message's own run of pages.
                QVERIFY(row.first().page >= first && row.first().page < first + pagesAlone[k]);
            }
            first += pagesAlone[k];
        }
        QCOMPARE(frmMessageBox::shownText(), QString());
    }

    void jobFailureReportedOnce()
    {
        // A job that printed nothing writes nothing.
        QFile::remove(pdf);
        printTo(pdf);
        // A job that printed nothing still finishes as a success and creates no file.
        QVERIFY(PrintJob().finish());
        QVERIFY(!QFile::exists(pdf));

        const QString unwritable = dir.filePath(QStringLiteral("missing/folder/job.pdf"));
        printTo(unwritable);
        PrintJob job;
        QPointer<frmPrint> form = frmPrint::instance();
        form->subject = QStringLiteral("Lost");
        // The first failure in a job fails that message and shows the one notice.
        QVERIFY(!form->PrintMessage(job));
        QCOMPARE(frmMessageBox::shownText(),
                 QStringLiteral("Unable to print the message to %1!").arg(unwritable));
        closeNotice();
        // The rest of the job prints nothing and says nothing more.
        QVERIFY(!frmPrint::instance()->PrintMessage(job));
        QVERIFY(!job.finish());
        QCOMPARE(frmMessageBox::shownText(), QString());
        QVERIFY(!QFile::exists(unwritable));
        // No print form is left loaded after the failed job.
        QVERIFY(!Form::existingSingle<frmPrint>() || !Form::existingSingle<frmPrint>()->isLoaded());
    }
};

// Builds the application object and runs the private slots as test cases, each _data slot feeding
// its case one row at a time.
QTEST_MAIN(tst_frmPrint)
#include "tst_frmPrint.moc"
