// What Find and Print read of a listed message: the line match, and the printed fields of a
// stored file and of a queued message (flags, the sheet's order of the check items, the
// subject stand-in, the text).
#include "exchange/queueFile.h"
#include "folders/listedMessage.h"
#include "platform/legacyText.h"

#include <QTest>

using listedMessage::printedMessage;
Q_DECLARE_METATYPE(listedMessage::printedMessage)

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
        QTest::newRow("across lines") << QStringList{"at", "noon"} << "at noon" << false;
        QTest::newRow("empty text, a blank line") << QStringList{"", " "} << "" << true;
        QTest::newRow("empty text, empty lines only") << QStringList{"", ""} << "" << false;
        QTest::newRow("no lines") << QStringList{} << "" << false;
        QTest::newRow("lone LF inside a line") << QStringList{"one\ntwo"} << "one\ntwo" << true;
    }
    void anyLineHolds()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QFETCH(bool, holds);
        QCOMPARE(listedMessage::anyLineHolds(lines, text), holds);
    }

    void printedFromFile_data()
    {
        QTest::addColumn<QStringList>("lines14to20");
        QTest::addColumn<QString>("urgent");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<printedMessage>("expected");
        printedMessage base;
        base.names = "Ann";
        base.dateTime = "9/4/2026 10:30:15 AM";
        base.subject = "Budget";
        base.person = "Carl";
        base.company = "Acme";
        base.accountNum = "A-17";
        base.phoneNum = "555-1234";
        base.ext = "12";
        base.faxNum = "555-9999";
        base.text = "one\ntwo\n";
        const QStringList none{" 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 "};
        QTest::newRow("nothing set") << none << " 0 "
                                     << "Budget" << base;
        printedMessage urgent = base;
        urgent.urgent = true;
        QTest::newRow("urgent \" 1 \"") << none << " 1 "
                                        << "Budget" << urgent;
        QTest::newRow("urgent \"1 0\"") << none << "1 0"
                                        << "Budget" << base;
        printedMessage wants = base;
        wants.checks = {false, false, false, false, true, false};
        QTest::newRow("wants to see you set, returned your call not")
            << QStringList{" 0 ", " 0 ", "1", " 0 ", "0", " 0 ", " 0 "} << ""
            << "Budget" << wants;
        printedMessage all = base;
        all.checks = {true, true, true, true, true, true};
        all.manualFax = true;
        QTest::newRow("every flag") << QStringList(7, " 1 ") << ""
                                    << "Budget" << all;
        printedMessage noSubject = base;
        noSubject.subject = "(no subject)";
        QTest::newRow("empty subject") << none << ""
                                       << "" << noSubject;
    }
    void printedFromFile()
    {
        QFETCH(QStringList, lines14to20);
        QFETCH(QString, urgent);
        QFETCH(QString, subject);
        QFETCH(printedMessage, expected);
        messageFile::fileContent file;
        file.peerNames = "Ann";
        file.peerAddresses = "10.0.0.1";
        file.messageDate = "9/4/2026";
        file.messageTime = "10:30:15 AM";
        file.chkUrgent = urgent;
        file.chkMustReply = " 1 ";
        file.txtSubject = subject;
        file.txtName = "Carl";
        file.txtCompany = "Acme";
        file.txtAccountNum = "A-17";
        file.txtPhoneNum = "555-1234";
        file.txtExt = "12";
        file.txtFaxNum = "555-9999";
        QString *checks[7] = {&file.chkTelephoned, &file.chkCameToSeeYou,     &file.chkWantsToSeeYou,
                              &file.chkPleaseCall, &file.chkReturnedYourCall, &file.chkWillCallAgain,
                              &file.chkManualFax};
        for (int k = 0; k < 7; ++k)
            *checks[k] = lines14to20[k];
        file.textLines = QStringList{"one", "two"};
        QCOMPARE(listedMessage::printedFromFile(file), expected);
    }

    void printedFromEntry()
    {
        queueFile::queueEntry e;
        e.scheduleLine = "9/7/26,1:05:00 PM";
        e.recipientLine = ",10.0.0.5";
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
        e.textLines = QStringList{"first", "", "third"};
        printedMessage p;
        p.names = "Front Desk";
        p.dateTime = "9/7/26,1:05:00 PM";
        p.subject = "(no subject)";
        p.person = "Carl";
        p.company = "Acme";
        p.accountNum = "A-17";
        p.phoneNum = "555-1234";
        p.ext = "12";
        p.faxNum = "555-9999";
        p.urgent = true;
        p.checks = {true, false, true, true, false, false};
        p.text = "first\n\nthird\n";
        QCOMPARE(listedMessage::printedFromEntry(e, "Front Desk"), p);
    }
};

QTEST_APPLESS_MAIN(tst_listedMessage)
#include "tst_listedMessage.moc"
