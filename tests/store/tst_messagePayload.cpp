#include "common/sampleMessage.h"
#include "platform/legacyText.h"
#include "store/messagePayload.h"

#include <QTest>

namespace
{
const QString S = QStringLiteral("`~`");

QStringList fieldList(const payload::Fields &fields)
{
    return QStringList(fields.begin(), fields.end());
}
} // namespace

class tst_messagePayload : public QObject
{
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("fields"); // empty: no message

        const QStringList bob = testSupport::sampleFields();
        QTest::newRow("nineteen fields") << bob.join(S) << bob;

        QStringList withSeparators = bob;
        withSeparators[18] = QStringLiteral("a`~`b`~``~`c") + S;
        QTest::newRow("text holding the separator arrives whole") << withSeparators.join(S) << withSeparators;

        QStringList emptyText = bob;
        emptyText[18] = QString();
        QTest::newRow("ends after the 18th separator") << bob.mid(0, 18).join(S) + S << emptyText;

        QTest::newRow("18 separators only") << S.repeated(18) << QStringList(19, QString());

        QTest::newRow("17 separators") << bob.mid(0, 18).join(S) << QStringList();
        QTest::newRow("no separator") << QStringLiteral("searchNet ") << QStringList();
        QTest::newRow("empty request") << QString() << QStringList();
        QTest::newRow("lone backticks and tildes are no separator")
            << (QStringList{"a`", "~b", "`c~"} + bob.mid(3)).join(S) + QStringLiteral("`~")
            << (QStringList{"a`", "~b", "`c~"} + bob.mid(3, 15) +
                QStringList{bob[18] + QStringLiteral("`~")});
        // "``~`" holds the separator one character in: the field keeps the first backtick.
        QTest::newRow("separator found at its first exact place")
            << QStringLiteral("x``~`") + bob.mid(1).join(S) << (QStringList{"x`"} + bob.mid(1));

        // A subject holding the separator shifts every later field by one: field 6 gets the
        // rest of the subject and the text begins with the manual-fax flag and a separator.
        QStringList shiftedSent = bob;
        shiftedSent[4] = QStringLiteral("Bud") + S + QStringLiteral("get");
        QStringList shifted = bob.mid(0, 4);
        shifted << "Bud"
                << "get";
        shifted << bob.mid(5, 12); // fields 6..17 of the sender land in 7..18
        shifted << bob[17] + S + bob[18];
        QTest::newRow("subject holding the separator shifts fields") << shiftedSent.join(S) << shifted;
    }
    void split()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, fields);
        const auto got = payload::splitFields(request);
        if (fields.isEmpty()) {
            QVERIFY(!got);
            QVERIFY(!payload::split(request));
            return;
        }
        QVERIFY(got);
        QCOMPARE(fieldList(*got), fields);
        // Joining the fields gives the request back, byte for byte.
        QCOMPARE(payload::joinFields(*got), request);
        const auto message = payload::split(request);
        QVERIFY(message);
        QCOMPARE(message->fromName, fields[0]);
        QCOMPARE(message->txtSubject, fields[4]);
        QCOMPARE(message->check(Check::ManualFax).text(), fields[17]);
        QCOMPARE(message->txtMessage, fields[18]);
        QCOMPARE(payload::join(*message), request);
    }

    void namedFieldsInWireOrder()
    {
        payload::Fields f;
        for (int i = 0; i < payload::fieldCount; ++i)
            f[i] = QString::number(i + 1);
        const Message m = payload::fromFields(f);
        const QStringList named{m.fromName,
                                m.fromAddress,
                                m.chkUrgent.text(),
                                m.chkMustReply.text(),
                                m.txtSubject,
                                m.txtName,
                                m.txtCompany,
                                m.txtAccountNum,
                                m.txtPhoneNum,
                                m.txtExt,
                                m.txtFaxNum,
                                m.check(Check::Telephoned).text(),
                                m.check(Check::CameToSeeYou).text(),
                                m.check(Check::WantsToSeeYou).text(),
                                m.check(Check::PleaseCall).text(),
                                m.check(Check::ReturnedYourCall).text(),
                                m.check(Check::WillCallAgain).text(),
                                m.check(Check::ManualFax).text(),
                                m.txtMessage};
        QCOMPARE(named, fieldList(f));
        QCOMPARE(payload::join(m), fieldList(f).join(S));
        QStringList checks;
        for (const Flag &check : m.checks)
            checks << check.text();
        QCOMPARE(checks, fieldList(f).mid(11, 7));
        // A flag read from the wire is set only when it is exactly "1".
        QVERIFY(m.chkUrgent.text() == QLatin1String("3") && !m.chkUrgent.isSet());
        f[2] = QStringLiteral("1");
        f[3] = QStringLiteral(" 1 ");
        QVERIFY(payload::fromFields(f).chkUrgent.isSet());
        QVERIFY(!payload::fromFields(f).chkMustReply.isSet());
    }

    void lineBreaksInFieldsBecomeBlanks()
    {
        QStringList sent(19, QStringLiteral("v"));
        sent[0] = QStringLiteral("Bo\r\nb");
        sent[4] = QStringLiteral("a\rb\nc");
        sent[17] = QStringLiteral("\n");
        sent[18] = QStringLiteral("keep\r\nthis\n");
        const auto message = payload::split(sent.join(S));
        QVERIFY(message);
        const auto clean = payload::cleaned(*message);
        QCOMPARE(clean.fromName, QStringLiteral("Bo  b"));
        QCOMPARE(clean.txtSubject, QStringLiteral("a b c"));
        QCOMPARE(clean.check(Check::ManualFax).text(), QStringLiteral(" "));
        QCOMPARE(clean.txtMessage, QStringLiteral("keep\r\nthis\n"));
        QCOMPARE(clean.txtName, QStringLiteral("v"));
    }

    void groupMessagePrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("firstLineIsTag");
        QTest::newRow("prefixed") << QStringLiteral("GROUP MESSAGE:\r\n\r\nHello") << true << true;
        QTest::newRow("prefix only") << QStringLiteral("GROUP MESSAGE:\r\n\r\n") << true << true;
        QTest::newRow("one line break") << QStringLiteral("GROUP MESSAGE:\r\nHello") << false << true;
        QTest::newRow("other case") << QStringLiteral("group message:\r\n\r\nHello") << false << false;
        QTest::newRow("later in the text") << QStringLiteral("Hi GROUP MESSAGE:\r\n\r\n") << false << false;
        QTest::newRow("empty") << QString() << false << false;
    }
    void groupMessagePrefix()
    {
        QFETCH(QString, text);
        QFETCH(bool, starts);
        QFETCH(bool, firstLineIsTag);
        QCOMPARE(payload::groupMessagePrefix, QStringLiteral("GROUP MESSAGE:\r\n\r\n"));
        QCOMPARE(payload::groupMessagePrefix.size(), 18);
        QCOMPARE(payload::startsWithGroupMessagePrefix(text), starts);
        const QStringList lines = legacy::splitLines(text);
        QCOMPARE(payload::isGroupMessageLine(lines.value(0)), firstLineIsTag);
    }

    void searchNetAnswer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "Ann"
                               << "127.0.0.1" << QByteArray("Ann <127.0.0.1>");
        QTest::newRow("empty") << ""
                               << "" << QByteArray(" <>");
        QTest::newRow("code page") << QStringLiteral("Zo\u00eb") << "10.0.0.1"
                                   << QByteArray("Zo\xEB <10.0.0.1>");
    }
    void searchNetAnswer()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QByteArray, bytes);
        QCOMPARE(legacy::toCp1252(payload::searchNetAnswer(name, address)), bytes);
    }

    void ackPayload_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("subject") << "Budget"
                                 << QByteArray("Ann`~`10.0.0.1`~`0`~`0`~`Ack: Budget`~``~``~``~``~``~``~`"
                                               "0`~`0`~`0`~`0`~`0`~`0`~`0`~`Message acknowledged.");
        QTest::newRow("empty subject") << ""
                                       << QByteArray("Ann`~`10.0.0.1`~`0`~`0`~`Ack: `~``~``~``~``~``~``~`"
                                                     "0`~`0`~`0`~`0`~`0`~`0`~`0`~`Message acknowledged.");
    }
    void ackPayload()
    {
        QFETCH(QString, subject);
        QFETCH(QByteArray, bytes);
        const QString ack =
            payload::join(payload::ackMessage(QStringLiteral("Ann"), QStringLiteral("10.0.0.1"), subject));
        QCOMPARE(legacy::toCp1252(ack), bytes);
        // It reads back as a message with the subject in field 5.
        const auto message = payload::split(ack);
        QVERIFY(message);
        QCOMPARE(message->txtSubject, QStringLiteral("Ack: ") + subject);
    }
};

QTEST_GUILESS_MAIN(tst_messagePayload)
#include "tst_messagePayload.moc"
