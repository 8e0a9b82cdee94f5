// The message manager's view document: its plain-text reading (labels, values, bullets in
// order, paragraphs), which words are bold, flags, the caller block's pieces, the label by
// folder, values that look like markup, and the start only of a very large message. Stored
// messages are read from real files.
#include "common/testSupport.h"
#include "folders/messageView.h"
#include "store/messageFile.h"
#include "store/queueFile.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace
{

// Lines 1 to 20 of a stored message with every field, flags 14..20 as given.
QStringList storedLines(const QStringList &flags = {"1", "0", "1", "0", "0", "1", "1"})
{
    QStringList lines{"Ann Lee",   "10.0.0.5", "9/4/2026", "10:30:15 AM", "1",  "0",       "Lunch",
                      "Carl Cole", "Acme",     "A-17",     "555-1212",    "42", "555-9999"};
    // The seven flags complete the 20 header lines; callers then append text lines, and each text
    // line becomes a paragraph of the view.
    return lines + flags;
}

// Writes the lines CRLF-joined into a temporary file and parses them back, so each test goes
// through the real reader; either failure stops the whole run with qFatal instead of failing one
// test.
Message readBack(const QStringList &lines)
{
    // The directory and its file are removed when this function returns, so only the parsed
    // Message outlives the call.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("m.mes");
    if (!testSupport::writeAll(path, testSupport::crlfLines(lines)))
        qFatal("cannot write the fixture");
    const Result<Message> content = messageFile::readMessageFile(path);
    if (!content)
        qFatal("cannot read the fixture back");
    return *content;
}

// Each call renders into a fresh document, so the plain text holds only this view; the names label
// defaults to "From".
QString viewText(const messageView::Values &v, messageView::NamesLabel label = messageView::NamesLabel::From)
{
    QTextDocument document;
    messageView::write(&document, v, label);
    return document.toPlainText();
}

// The queue entry with its lines 4 to 19 as given (urgent, must-acknowledge, subject, the six
// caller lines, the seven flags).
queueFile::queueEntry entryWith(const QStringList &fields, const QStringList &text)
{
    queueFile::queueEntry e;
    e.scheduleLine = QStringLiteral("9/5/2026,2:05:00 PM");
    e.recipientLine = QStringLiteral(",10.0.0.5,10.0.0.7");
    // QStringList::value returns an empty string past the end, so a shorter list leaves the
    // remaining field lines blank.
    for (int i = 0; i < queueFile::fieldLineCount; ++i)
        e.fieldLines[size_t(i)] = fields.value(i);
    e.textLines = text;
    return e;
}

} // namespace

class tst_messageView : public QObject
{
    Q_OBJECT

private slots:
    void storedMessageWithEveryField()
    {
        const messageView::Values v = messageView::ofStoredMessage(readBack(storedLines() << "Hello"
                                                                                          << "World"));
        // Every printed line except the paragraph breaks ends in a space. The view opens with an
        // empty paragraph and puts phone and extension on one line. A paragraph holding a single
        // space closes the caller block, an empty paragraph comes before the text, and a lone
        // space ends the view.
        QCOMPARE(viewText(v), QStringLiteral("\n"
                                             "\tSubject: Lunch \n"
                                             "\tFrom: \"Ann Lee\" <10.0.0.5> \n"
                                             "\tDate: 9/4/2026 10:30:15 AM \n"
                                             "\n"
                                             "\tName: Carl Cole \n"
                                             "\tCompany: Acme \n"
                                             "\tAccount #: A-17 \n"
                                             "\tPhone #: 555-1212 Ext: 42 \n"
                                             "\tFax #: 555-9999 \n"
                                             " \n"
                                             "\t\u2022Telephoned \n"
                                             "\t\u2022Wants to see you \n"
                                             "\t\u2022Will call again \n"
                                             "\n"
                                             "Hello \n"
                                             "World \n"
                                             " "));
    }

    void subjectAndTextOnly()
    {
        QStringList lines{"Ann", "10.0.0.5", "9/4/2026", "10:30:15 AM", "0", "0", "Lunch"};
        for (int i = 8; i <= 20; ++i)
            lines << (i >= 14 ? "0" : "");
        const messageView::Values v = messageView::ofStoredMessage(readBack(lines << "Hello"));
        // With no caller value and no flag set, the view has no caller block, no single-space
        // paragraph and no bullet, and the date's empty paragraph leads straight to the text.
        QCOMPARE(viewText(v), QStringLiteral("\n\tSubject: Lunch \n\tFrom: \"Ann\" <10.0.0.5> \n"
                                             "\tDate: 9/4/2026 10:30:15 AM \n\nHello \n "));
    }

    void boldWordsOnly()
    {
        QTextDocument document;
        // The label is "To" here, so the second bold label shows that the chosen names label is
        // what gets bolded.
        messageView::write(&document, messageView::ofStoredMessage(readBack(storedLines() << "Hi")),
                           messageView::NamesLabel::To);
        QStringList bold, plain;
        // Each fragment is one run of a single character format, so a label and its value fall
        // into different fragments and can be sorted by weight.
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                (f.charFormat().fontWeight() == QFont::Bold ? bold : plain) << f.text();
            }
        // This is an exact list: caller labels such as "Name: " and the bullets stay plain, and
        // only the three header labels are bold.
        QCOMPARE(bold, (QStringList{"Subject: ", "To: ", "Date: "}));
        QVERIFY(plain.contains("Lunch "));
        // After write, the document's default font must be 12 points.
        QCOMPARE(document.defaultFont().pointSize(), 12);
    }

    // Flags: set when the trimmed line is "1"; the stored message's line 16 shows as the fifth
    // bullet and line 18 as the third; a queued message's lines 15 and 17 alike.
    void bullets_data()
    {
        QTest::addColumn<int>("flagIndex"); // 0..5: telephoned .. will call again, in file order
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("bullet"); // "" for none
        QTest::newRow("1") << 0 << "1"
                           << "Telephoned";
        QTest::newRow("blank 1 blank") << 0 << " 1 "
                                       << "Telephoned";
        QTest::newRow("0") << 0 << "0"
                           << "";
        QTest::newRow("blank 0 blank") << 0 << " 0 "
                                       << "";
        QTest::newRow("empty") << 0 << ""
                               << "";
        // "11" trims to "11", not "1", so it gives no bullet: the flag must equal "1", and a value
        // that only starts with "1" does not count.
        QTest::newRow("11") << 0 << "11"
                            << "";
        // Trimming removes a tab as well as spaces.
        QTest::newRow("tab before 1") << 0 << "\t1"
                                      << "Telephoned";
        QTest::newRow("came to see you") << 1 << "1"
                                         << "Came to see you";
        QTest::newRow("wants to see you (line 16)") << 2 << "1"
                                                    << "Wants to see you";
        QTest::newRow("please call") << 3 << "1"
                                     << "Please call";
        QTest::newRow("returned your call (line 18)") << 4 << "1"
                                                      << "Returned your call";
        QTest::newRow("will call again") << 5 << "1"
                                         << "Will call again";
    }
    void bullets()
    {
        QFETCH(int, flagIndex);
        QFETCH(QString, flag);
        QFETCH(QString, bullet);
        // Index 6 is the manual-fax line. It is set to "1" in every row to show that it never adds
        // a bullet.
        QStringList flags{"0", "0", "0", "0", "0", "0", "1"}; // manual fax never shows
        flags[flagIndex] = flag;
        // The first three are urgent, must-acknowledge and the subject, followed by six empty
        // caller values; with the seven flags appended they make the 16 field lines of a queue
        // entry.
        QStringList queueFields{" 0 ", " 0 ", "S", "", "", "", "", "", ""};
        queueFields << flags;
        const QString stored = viewText(messageView::ofStoredMessage(readBack(storedLines(flags) << "T")));
        const QString queued = viewText(messageView::ofQueueEntry(entryWith(queueFields, {"T"}), "Ann"));
        // Both readings must give the same bullet, so the queue entry keeps the stored message's
        // flag rules.
        for (const QString &text : {stored, queued}) {
            // Keeping only the lines with the bullet sign gives an empty list when no flag is set,
            // which is why an empty bullet expects QStringList().
            const QStringList bulletLines = text.split(u'\n').filter(QStringLiteral("\u2022"));
            QCOMPARE(bulletLines, bullet.isEmpty() ? QStringList() : QStringList{"\t\u2022" + bullet + " "});
        }
        // The order of all six when all are set: telephoned, came, returned, please call, wants, will call.
        const QStringList all{"1", "1", "1", "1", "1", "1", "0"};
        // "Returned your call" (file index 4) comes third and "Wants to see you" (index 2) fifth,
        // so the view order differs from the file order.
        QCOMPARE(viewText(messageView::ofStoredMessage(readBack(storedLines(all) << "T")))
                     .split(u'\n')
                     .filter(QStringLiteral("\u2022"))
                     .join(u'|'),
                 QStringLiteral("\t\u2022Telephoned |\t\u2022Came to see you |\t\u2022Returned your call |"
                                "\t\u2022Please call |\t\u2022Wants to see you |\t\u2022Will call again "));
    }

    // Phone and extension share a line; an extension alone stands without a tab.
    void callerBlock_data()
    {
        QTest::addColumn<QStringList>("caller"); // name, company, account, phone, ext, fax
        QTest::addColumn<QString>("block");      // the lines between the date's empty paragraph and the text
        QTest::newRow("phone and extension")
            << QStringList{"", "", "", "555", "12", ""} << "\tPhone #: 555 Ext: 12 \n \n";
        QTest::newRow("phone only") << QStringList{"", "", "", "555", "", ""} << "\tPhone #: 555 \n \n";
        QTest::newRow("extension only") << QStringList{"", "", "", "", "12", ""} << " Ext: 12 \n \n";
        QTest::newRow("fax only") << QStringList{"", "", "", "", "", "9"} << "\tFax #: 9 \n \n";
        // A name of one space does not count as missing. Its line shows the label, the space value
        // and the trailing space, three spaces after the colon, and the block's closing paragraph
        // follows.
        QTest::newRow("blanks are a value") << QStringList{" ", "", "", "", "", ""} << "\tName:   \n \n";
        // When every caller value is empty, the block and its single-space paragraph are both left
        // out, so the text follows the date's empty paragraph directly.
        QTest::newRow("nothing") << QStringList{"", "", "", "", "", ""} << "";
    }
    void callerBlock()
    {
        QFETCH(QStringList, caller);
        QFETCH(QString, block);
        QStringList lines{"Ann", "10.0.0.5", "9/4/2026", "10:30:15 AM", "0", "0", "S"};
        // Six caller values are followed by seven "0" flags, so no bullet line falls between the
        // block and the text.
        lines << caller << QStringList(7, "0") << "Text";
        const QString text = viewText(messageView::ofStoredMessage(readBack(lines)));
        const QString head = "\tDate: 9/4/2026 10:30:15 AM \n\n";
        // The block runs from just after the date line and its empty paragraph up to the first
        // text paragraph, "Text ".
        const qsizetype from = text.indexOf(head) + head.size();
        QCOMPARE(text.mid(from, text.indexOf("Text ") - from), block);
    }

    void labelByFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("line");
        QTest::newRow("Received") << "Received"
                                  << "\tFrom: \"Ann\" <10.0.0.5> ";
        QTest::newRow("user folder") << "Clients"
                                     << "\tFrom: \"Ann\" <10.0.0.5> ";
        QTest::newRow("Sent") << "Sent"
                              << "\tTo: \"Ann\" <10.0.0.5> ";
        QTest::newRow("Unsent Messages") << "Unsent Messages"
                                         << "\tTo: \"Ann\" <10.0.0.5> ";
        QTest::newRow("Trash") << "Trash"
                               << "\t\"Ann\" <10.0.0.5> ";
        // The folder name is matched with its case, so "trash" is treated like any user folder and
        // gets "From".
        QTest::newRow("trash in lower case") << "trash"
                                             << "\tFrom: \"Ann\" <10.0.0.5> ";
    }
    void labelByFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, line);
        messageView::Values v;
        v.names = "Ann";
        v.addresses = "10.0.0.5";
        QCOMPARE(viewText(v, messageView::labelFor(folder)).split(u'\n').at(2), line);
    }

    // Values go in as text: markup, backslashes and braces show as typed; an empty subject
    // shows "(no subject)"; a lone LF splits a stored text line into paragraphs and nothing else.
    void valuesAsText()
    {
        // The name holds a backslash, an "n" and braces, and the subject holds an HTML tag; the
        // text lines hold a lone LF and control words in braces.
        QStringList lines{"A\\n{x}", "10.0.0.5", "9/4/2026", "10:30:15 AM", "0", "0", "<b>x</b>"};
        lines << QStringList(6, "") << QStringList(7, "0") << "one\ntwo"
              << "{\\rtf \\par}";
        const QString text = viewText(messageView::ofStoredMessage(readBack(lines)));
        // The tag shows as its characters and is not read as markup.
        QVERIFY(text.contains("\tSubject: <b>x</b> \n"));
        QVERIFY(text.contains("\"A\\n{x}\""));
        // The LF inside the first stored text line splits it into "one" and "two", each with its
        // own trailing space, and nothing is dropped.
        QVERIFY(text.endsWith("\none \ntwo \n{\\rtf \\par} \n "));

        lines[6] = "";
        QVERIFY(
            viewText(messageView::ofStoredMessage(readBack(lines))).contains("\tSubject: (no subject) \n"));
    }

    void queuedMessage()
    {
        // Urgent is " 0 " and must-acknowledge " 1 ". After the subject come the caller name
        // "Carl" and five empty caller values, then seven flags in which only the second, came to
        // see you, is "1" after trimming.
        QStringList fields{" 0 ", " 1 ", "Lunch", "Carl", "",    "",    "",    "",
                           "",    " 0 ", " 1 ",   " 0 ",  " 0 ", " 0 ", " 0 ", " 0 "};
        const QString text = viewText(
            messageView::ofQueueEntry(entryWith(fields, {"Bring a\nfriend", "Bye"}), "Front Desk, Cid"),
            messageView::NamesLabel::To);
        // Unlike a stored text line, a queued text line drops an inner LF instead of splitting:
        // "Bring a\nfriend" shows as "Bring afriend". The names string is quoted whole, comma
        // included, and the caller block holds only the name because the other five values are
        // empty.
        QCOMPARE(text, QStringLiteral("\n"
                                      "\tSubject: Lunch \n"
                                      "\tTo: \"Front Desk, Cid\" <,10.0.0.5,10.0.0.7> \n"
                                      "\tDate: 9/5/2026,2:05:00 PM \n"
                                      "\n"
                                      "\tName: Carl \n"
                                      " \n"
                                      "\t\u2022Came to see you \n"
                                      "\n"
                                      "Bring afriend \n"
                                      "Bye \n"
                                      " "));
    }

    // Every value of the view is shown whole up to its limit and cut only beyond it; a line feed
    // inside it counts for nothing, and a character of two halves that ends at the limit stays.
    void valueAtItsLimit_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        const qsizetype limit = 1000; // characters of a value the view shows whole
        const QString whole(limit, u'v');
        QTest::newRow("one short of the limit") << QString(limit - 1, u'v') << QString(limit - 1, u'v');
        QTest::newRow("exactly the limit") << whole << whole;
        // With 1001 characters, the first 1000 are kept and "..." is added, so the shown value is
        // 1003 characters long.
        QTest::newRow("one over the limit") << whole + u'w' << whole + "...";
        QTest::newRow("the limit and a line feed inside")
            << QString(limit / 2, u'v') + u'\n' + QString(limit / 2, u'v') << whole;
        const QString pairAtTheEnd = QString(limit - 2, u'v') + QString::fromUtf8("\U0001F600");
        // 998 "v" plus the two UTF-16 units of one character make exactly 1000 units, so nothing
        // is cut.
        QTest::newRow("a pair of surrogates ending at the limit") << pairAtTheEnd << pairAtTheEnd;
        // 999 plus the pair is 1001 units, and a cut at 1000 would split the pair. The whole
        // character is dropped instead, so the value ends after 999 "v" with "...".
        QTest::newRow("a pair of surrogates across the limit")
            << QString(limit - 1, u'v') + QString::fromUtf8("\U0001F600") << QString(limit - 1, u'v') + "...";
    }
    void valueAtItsLimit()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        Message message;
        // Every value gets the same text, so one row tests every limit at once; the message text
        // stays short, so only the values are cut.
        message.txtSubject = value;
        message.fromName = value;
        message.fromAddress = value;
        message.txtName = value;
        message.txtCompany = value;
        message.txtAccountNum = value;
        message.txtPhoneNum = value;
        message.txtExt = value;
        message.txtFaxNum = value;
        message.txtMessage = QStringLiteral("T");
        const messageView::Values v = messageView::ofStoredMessage(message);
        QCOMPARE(v.subject, shown);
        QCOMPARE(v.names, shown);
        QCOMPARE(v.addresses, shown);
        // Every caller entry must be cut the same way, however many there are.
        for (const QString &caller : v.caller)
            QCOMPARE(caller, shown);
        // What the view shows.
        const QString text = viewText(v);
        QVERIFY(text.contains(QStringLiteral("\tSubject: ") + shown + QStringLiteral(" \n")));
        // Checks the quoted names and the bracketed address on one line.
        QVERIFY(text.contains(u'"' + shown + QStringLiteral("\" <") + shown + QStringLiteral("> \n")));
        QVERIFY(text.contains(QStringLiteral("\tName: ") + shown + QStringLiteral(" \n")));
    }

    // A very large message shows its start, cut with "...", and is laid out at once: the whole
    // of a line of a million characters, or of a million lines, held the windows for minutes.
    void veryLargeMessage_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownSubject");
        QTest::addColumn<QStringList>("shownText");
        // This is textLimit characters, the longest text shown whole.
        const QString lineOf16k(messageView::textLimit, u'x');
        QTest::newRow("a line of a million characters")
            << "S" << QString(1000000, u'x') << "S" << QStringList{lineOf16k + "..."};
        QTest::newRow("the text at its limit in characters")
            << "S" << lineOf16k << "S" << QStringList{lineOf16k};
        QTest::newRow("a pair of surrogates at the cut")
            << "S" << QString(messageView::textLimit - 1, u'x') + QString::fromUtf8("\U0001F600") << "S"
            << QStringList{QString(messageView::textLimit - 1, u'x') + "..."};
        // There are two lines of 9000 "y". The first is shown whole; the second keeps textLimit -
        // 9000 characters, so the limit counts characters across all paragraphs and does not count
        // the LF between them.
        QTest::newRow("many lines, the last one cut")
            << "S" << (QStringList(2, QString(9000, u'y')).join(u'\n')) << "S"
            << QStringList{QString(9000, u'y'), QString(messageView::textLimit - 9000, u'y') + "..."};
        // These are lineLimit one-letter lines, which are shown whole.
        QStringList thousands(messageView::lineLimit, QStringLiteral("a"));
        QTest::newRow("the text at its limit in lines") << "S" << thousands.join(u'\n') << "S" << thousands;
        QStringList cut = thousands;
        cut.last() += "...";
        // A million LFs give lineLimit - 1 empty paragraphs and a last one holding only "...",
        // lineLimit paragraphs in all.
        QTest::newRow("a million line feeds")
            << "S" << QString(1000000, u'\n') << "S"
            << QStringList(messageView::lineLimit - 1, QString()) + QStringList{"..."};
        // With lineLimit + 1 lines, the extra line "b" is dropped and the last kept line gets
        // "...".
        QTest::newRow("one line more than the limit")
            << "S" << (thousands + QStringList{"b"}).join(u'\n') << "S" << cut;
        // The subject is cut at valueLimit like any other value, and the text "T" is untouched.
        QTest::newRow("a subject of a million characters")
            << QString(1000000, u'z') << "T" << QString(messageView::valueLimit, u'z') + "..."
            << QStringList{"T"};
    }
    void veryLargeMessage()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, shownSubject);
        QFETCH(QStringList, shownText);
        Message message;
        message.txtSubject = subject;
        message.txtMessage = text;
        const messageView::Values v = messageView::ofStoredMessage(message);
        QCOMPARE(v.subject, shownSubject);
        // Sizes are compared first, so a mismatch reports counts; the lists themselves are
        // compared with QVERIFY.
        QCOMPARE(v.paragraphs.size(), shownText.size());
        QVERIFY(v.paragraphs == shownText);

        // Laid out at the view's width; the bound only guards against the minutes of before.
        QTextDocument document;
        // A fixed width of 600 makes the layout wrap lines. Asking the layout for its size
        // afterwards, and requiring a positive height, checks that the document really was laid
        // out within the timed span.
        document.setTextWidth(600);
        QElapsedTimer took;
        took.start();
        messageView::write(&document, v, messageView::NamesLabel::From);
        QVERIFY(document.documentLayout()->documentSize().height() > 0);
        // The elapsed milliseconds are printed on failure; the bound is 20 seconds.
        QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
    }
};

QTEST_MAIN(tst_messageView)
#include "tst_messageView.moc"
