// What Find and Print read of a listed message: the line match, and what a stored file and a
// queued message give the print form (names, date and time, fields, flags, the text).
#include "common/testSupport.h"
#include "folders/listedMessage.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/queueFile.h"

#include <QTemporaryDir>
#include <QTest>

class tst_listedMessage : public QObject
{
    Q_OBJECT

private slots:
    void anyLineHolds_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holds");
        QTest::newRow("other letter case") << QStringList{"Lunch at noon"} << "LUNCH" << true;
        QTest::newRow("accented letters") << QStringList{"Café ÉTÉ"} << "été" << true;
        // Lines are tested one at a time, so a text that spans two lines is not found.
        QTest::newRow("across lines") << QStringList{"at", "noon"} << "at noon" << false;
        // An empty text matches only a line that has some character in it, and a single space is
        // enough. Empty lines, or no lines at all, give false.
        QTest::newRow("empty text, a blank line") << QStringList{"", " "} << "" << true;
        QTest::newRow("empty text, empty lines only") << QStringList{"", ""} << "" << false;
        QTest::newRow("no lines") << QStringList{} << "" << false;
        // An LF inside one list element belongs to that line, so a text containing the LF still
        // matches.
        QTest::newRow("lone LF inside a line") << QStringList{"one\ntwo"} << "one\ntwo" << true;
    }
    void anyLineHolds()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QFETCH(bool, holds);
        QCOMPARE(listedMessage::anyLineHolds(lines, text), holds);
    }

    // A stored message is searched whole, up to the size a stored message may have, which is
    // more than an ordinary data file's; a file beyond that size matches nothing.
    void fileHoldsAWholeStoredMessage_data()
    {
        QTest::addColumn<qint64>("textBytes");
        QTest::addColumn<bool>("holds");
        QTest::newRow("small") << qint64(10) << true;
        // Text just past dataFileLimit must still be searched whole. Text of fileLimit bytes, plus
        // the header, pushes the file past fileLimit, so the file matches nothing.
        QTest::newRow("beyond a data file's size") << legacy::dataFileLimit + 1000 << true;
        QTest::newRow("beyond a stored message's size") << messageFile::fileLimit << false;
    }
    void fileHoldsAWholeStoredMessage()
    {
        QFETCH(qint64, textBytes);
        QFETCH(bool, holds);
        QTemporaryDir dir;
        const QString path = dir.filePath("9_4_2026-10_30_15_AM-10.0.0.1.mes");
        // Seven header lines are padded with empty ones to twenty, so the long text starts where a
        // stored message's text starts.
        QStringList lines{"Ann", "10.0.0.1", "9/4/2026", "10:30:15 AM", "0", "0", "Subject"};
        while (lines.size() < 20)
            lines << "";
        // The sought words come after the long line, so a match shows the whole file was read.
        lines << QString(textBytes, u'x') << "the word is at the end";
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
        // The upper-case WORD IS checks that the file search also ignores letter case.
        QCOMPARE(listedMessage::fileHolds(path, "WORD IS"), holds);
    }

    // A stored file read back as messageFile reads it: the names, the date and time, the flags
    // by the file's rule (set when "1" without the blanks around it), the text with one LF after
    // each line. The sheet's order and the subject stand-in are the print form's (tst_frmPrint).
    void printedFromFile_data()
    {
        QTest::addColumn<QStringList>("lines14to20");
        QTest::addColumn<QString>("urgent");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("urgentSet");
        QTest::addColumn<QList<bool>>("checksSet"); // file order
        // Every flag is written with blanks around it. Under the file's rule, " 0 " is clear, " 1
        // " is set, and "1 0" is clear because it is not "1" once the blanks are gone.
        const QStringList none{" 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 "};
        const QList<bool> noChecks(7, false);
        QTest::newRow("nothing set") << none << " 0 "
                                     << "Budget" << false << noChecks;
        QTest::newRow("urgent \" 1 \"") << none << " 1 "
                                        << "Budget" << true << noChecks;
        QTest::newRow("urgent \"1 0\"") << none << "1 0"
                                        << "Budget" << false << noChecks;
        // A bare "1" is set and a bare "0" is clear. Position 2 in file order is the one set here.
        QTest::newRow("wants to see you set, returned your call not")
            << QStringList{" 0 ", " 0 ", "1", " 0 ", "0", " 0 ", " 0 "} << ""
            << "Budget" << false << QList<bool>{false, false, true, false, false, false, false};
        QTest::newRow("every flag") << QStringList(7, " 1 ") << ""
                                    << "Budget" << false << QList<bool>(7, true);
        QTest::newRow("empty subject") << none << ""
                                       << "" << false << noChecks;
    }
    void printedFromFile()
    {
        QFETCH(QStringList, lines14to20);
        QFETCH(QString, urgent);
        QFETCH(QString, subject);
        QFETCH(bool, urgentSet);
        QFETCH(QList<bool>, checksSet);
        QTemporaryDir dir;
        const QString path = dir.filePath("9_4_2026-10_30_15_AM-10.0.0.1.mes");
        const QStringList lines =
            QStringList{"Ann",  "10.0.0.1", "9/4/2026", "10:30:15 AM", urgent, " 1 ",     subject,
                        "Carl", "Acme",     "A-17",     "555-1234",    "12",   "555-9999"} +
            lines14to20 + QStringList{"one", "two"};
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
        // The file goes through messageFile's reader first, so printedFromFile is tested on what
        // that reader gives.
        const Result<Message> file = messageFile::readMessageFile(path);
        QVERIFY2(file, qPrintable(file.error()));
        const listedMessage::PrintedMessage p = listedMessage::printedFromFile(*file);
        QCOMPARE(p.message.fromName, "Ann");
        // Date and time are joined with one space between them.
        QCOMPARE(p.dateTime, "9/4/2026 10:30:15 AM");
        QCOMPARE(p.message.txtSubject, subject);
        QCOMPARE((QStringList{p.message.txtName, p.message.txtCompany, p.message.txtAccountNum,
                              p.message.txtPhoneNum, p.message.txtExt, p.message.txtFaxNum}),
                 (QStringList{"Carl", "Acme", "A-17", "555-1234", "12", "555-9999"}));
        QCOMPARE(p.message.chkUrgent.isSet(), urgentSet);
        for (int k = 0; k < checkCount; ++k)
            QCOMPARE(p.message.checks[size_t(k)].isSet(), checksSet[k]);
        QCOMPARE(p.message.txtMessage, "one\ntwo\n");
    }

    void printedFromEntry()
    {
        queueFile::queueEntry e;
        // The schedule line is passed through unchanged as the date and time, comma included.
        e.scheduleLine = "9/7/26,1:05:00 PM";
        e.recipientLine = ",10.0.0.5";
        // fieldLines runs: urgent, one more flag, the subject, six contact fields, then seven
        // checks in file order.
        e.fieldLines = {" 1 ",
                        " 0 ",
                        "",
                        "Carl",
                        "Acme",
                        "A-17",
                        "555-1234",
                        "12",
                        "555-9999",
                        /* telephoned */ " 1 ",
                        " 0 ",
                        /* wants */ " 0 ",
                        /* please call */ " 1 ",
                        /* returned */ " 1 ",
                        " 0 ",
                        /* manual */ " 0 "};
        // The empty middle line survives, which gives "first\n\nthird\n".
        e.textLines = QStringList{"first", "", "third"};
        // fromName comes from the name passed in, not from the recipient line.
        const listedMessage::PrintedMessage p = listedMessage::printedFromEntry(e, "Front Desk");
        QCOMPARE(p.message.fromName, "Front Desk");
        QCOMPARE(p.dateTime, "9/7/26,1:05:00 PM");
        QCOMPARE(p.message.txtSubject, "");
        QCOMPARE((QStringList{p.message.txtName, p.message.txtCompany, p.message.txtAccountNum,
                              p.message.txtPhoneNum, p.message.txtExt, p.message.txtFaxNum}),
                 (QStringList{"Carl", "Acme", "A-17", "555-1234", "12", "555-9999"}));
        QVERIFY(p.message.chkUrgent.isSet());
        // The lines marked telephoned, please call and returned are set, so positions 0, 3 and 4
        // are true.
        const QList<bool> set{true, false, false, true, true, false, false}; // file order
        for (int k = 0; k < checkCount; ++k)
            QCOMPARE(p.message.checks[size_t(k)].isSet(), set[k]);
        QCOMPARE(p.message.txtMessage, "first\n\nthird\n");
    }
};

// No QApplication is created, so these functions run without any GUI object.
QTEST_APPLESS_MAIN(tst_listedMessage)
#include "tst_listedMessage.moc"
