/*
 * Tests for payload, the 19-field message format whose fields are joined by "`~`". They check
 * splitting a request into fields and back byte for byte, and mapping fields onto Message members.
 * They also check finding fields that would not survive the receiver's split, the notice for such
 * a field, cleaning line breaks, the group-message prefix, and the searchNet and acknowledgement
 * payloads. Each _data slot fills rows that the slot of the same name fetches and checks.
 */
#include "common/sampleMessage.h"
#include "platform/legacyText.h"
#include "store/messagePayload.h"

#include <QTest>

namespace
{
// The separator; 19 fields joined with it hold 18 of them.
const QString S = QStringLiteral("`~`");

// Copies the fixed field array into a QStringList so QCOMPARE can compare it against row data and
// print both sides.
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
        // The sample's 19 fields joined by 18 separators split back into the same list.
        QTest::newRow("nineteen fields") << bob.join(S) << bob;

        QStringList withSeparators = bob;
        // The text is the last field: once 18 separators are found, everything after them,
        // separators and a trailing one included, belongs to the text.
        withSeparators[18] = QStringLiteral("a`~`b`~``~`c") + S;
        QTest::newRow("text holding the separator arrives whole") << withSeparators.join(S) << withSeparators;

        QStringList emptyText = bob;
        emptyText[18] = QString();
        // 18 fields joined give 17 separators; the extra S makes the 18th, so the 19th field, the
        // text, is empty.
        QTest::newRow("ends after the 18th separator") << bob.mid(0, 18).join(S) + S << emptyText;

        // Nothing between any separators: 19 empty fields still count as a message.
        QTest::newRow("18 separators only") << S.repeated(18) << QStringList(19, QString());

        // One separator short of 18: no message at all.
        QTest::newRow("17 separators") << bob.mid(0, 18).join(S) << QStringList();
        QTest::newRow("no separator") << QStringLiteral("searchNet ") << QStringList();
        QTest::newRow("empty request") << QString() << QStringList();
        // The search takes the first exact "`~`": in "a``~`~b" it starts one character in, so
        // field 0 is "a`". The trailing "`~" has no third character and stays in the text.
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
        // Sent with the separator inside the subject, so the receiver sees one separator more than
        // the sender joined.
        shiftedSent[4] = QStringLiteral("Bud") + S + QStringLiteral("get");
        QStringList shifted = bob.mid(0, 4);
        shifted << "Bud"
                << "get";
        shifted << bob.mid(5, 12); // fields 6..17 of the sender land in 7..18
        // Only 18 separators are split, so the sender's manual-fax flag, a separator and its text
        // all end up in field 18.
        shifted << bob[17] + S + bob[18];
        QTest::newRow("subject holding the separator shifts fields") << shiftedSent.join(S) << shifted;
    }
    void split()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, fields);
        // An empty optional means the request had fewer than 18 separators.
        const auto got = payload::splitFields(request);
        // A row that expects no message must fail both the raw field split and the Message split.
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
        // Field 17 is the manual-fax flag's text.
        QCOMPARE(message->check(Check::ManualFax).text(), fields[17]);
        QCOMPARE(message->txtMessage, fields[18]);
        QCOMPARE(payload::join(*message), request);
    }

    // Which of fields 1..18 would not arrive as it stands: exactly those whose value holds the
    // separator or ends with "`~". The receiver's split gives every other message back whole,
    // and a message it names back changed.
    void fieldCutAtSeparator_data()
    {
        QTest::addColumn<QList<int>>("fields"); // indexes given the values below, in order
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("cut"); // -1: none
        // Each row puts one value into one field of the sample.
        const auto row = [](const char *name, int field, const QString &value, int cut) {
            QTest::newRow(name) << QList<int>{field} << QStringList{value} << cut;
        };
        row("the sample", 4, "Budget", -1);
        row("subject holding it", 4, "Price `~` list", 4);
        row("subject starting with it", 4, "`~`Price", 4);
        row("subject that is only it", 4, "`~`", 4);
        // "Price `~" followed by the separator reads "Price `~`~`"; the first "`~`" starts right
        // after "Price ", so the field arrives as "Price ".
        row("subject ending with backtick tilde", 4, "Price `~", 4);
        // "Price `" followed by the separator reads "Price ``~`"; the first "`~`" starts at the
        // second backtick, so the field arrives whole.
        row("subject ending with backtick", 4, "Price `", -1);
        row("subject ending with tilde", 4, "Price ~", -1);
        row("subject starting with tilde backtick", 4, "~`Price", -1);
        row("subject holding backtick backtick tilde", 4, "a``~b", -1);
        row("subject holding a spaced separator", 4, "a` ~`b", -1);
        row("own name", 0, "Ann`~`Lee", 0);
        row("own name ending with backtick tilde", 0, "Ann`~", 0);
        row("own address", 1, "10.0.0.1`~`", 1);
        row("caller's name", 5, "Carl`~`", 5);
        row("company", 6, "Acme `~` Sons", 6);
        row("account", 7, "A`~`17", 7);
        row("phone", 8, "`~`555", 8);
        row("extension", 9, "1`~`2", 9);
        row("fax", 10, "555`~", 10);
        row("a flag's text", 11, "1`~`", 11);
        row("the manual-fax flag's text", 17, "0`~", 17);
        // Field 18 is never cut, whatever it holds.
        row("the text may hold it", 18, "a`~`b`~``~`c`~", -1);
        // Both fields would be cut; the answer is 5, the one that comes first on the wire.
        QTest::newRow("the first of two fields named")
            << QList<int>{10, 5} << QStringList{"`~`", "Carl`~"} << 5;
    }
    void fieldCutAtSeparator()
    {
        QFETCH(QList<int>, fields);
        QFETCH(QStringList, values);
        QFETCH(int, cut);
        payload::Fields sent;
        const QStringList sample = testSupport::sampleFields();
        // Starts from the sample so that only the row's fields differ.
        std::copy(sample.begin(), sample.end(), sent.begin());
        for (int i = 0; i < fields.size(); ++i)
            sent[size_t(fields[i])] = values[i];
        const Message message = payload::fromFields(sent);

        // The lowest field index that would be cut, or nothing.
        const std::optional<int> found = payload::fieldCutAtSeparator(message);
        QCOMPARE(found.value_or(-1), cut);
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i] == cut)
                QVERIFY(payload::cutAtSeparator(values[i]));
        // What the receiver makes of it: the fields as sent exactly when none is named.
        const auto received = payload::splitFields(payload::join(message));
        QVERIFY(received);
        // The round trip through join and splitFields gives back the sent fields exactly when no
        // field was named.
        QCOMPARE(fieldList(*received) == fieldList(sent), cut < 0);
        if (cut >= 0)
            QVERIFY(fieldList(*received).mid(0, cut) == fieldList(sent).mid(0, cut));
    }

    // The notice names the field as the window gives it, or the settings for the sender's name
    // and address, what it holds, and what to do.
    void separatorNotice_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("remedy");
        QTest::addColumn<QString>("notice");
        QTest::newRow("subject holding it")
            << 4 << "Price `~` list" << QString()
            << "The \"Subject\" box holds \"`~`\", which cannot be sent. Remove it and try again.";
        QTest::newRow("subject ending with backtick tilde")
            << 4 << "Price `~" << QString()
            << "The \"Subject\" box ends with \"`~\", which cannot be sent. Remove it and try again.";
        QTest::newRow("subject, a remedy of the window's own")
            << 4 << "`~`"
            << "Reply instead."
            << "The \"Subject\" box holds \"`~`\", which cannot be sent. Reply instead.";
        // Fields 0 and 1 come from the settings: the notice names the setting and says to change
        // it there, ignoring the window's remedy.
        QTest::newRow("own name")
            << 0 << "Ann`~`"
            << "Reply instead."
            << "Your name in the settings holds \"`~`\", which cannot be sent. Change it in "
               "the settings and try again.";
        QTest::newRow("own address")
            << 1 << "`~`" << QString()
            << "Your IP address in the settings holds \"`~`\", which cannot be sent. "
               "Change it in the settings and try again.";
    }
    void separatorNotice()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, remedy);
        QFETCH(QString, notice);
        // Only the named field is set; the others stay empty.
        payload::Fields f;
        f[size_t(field)] = value;
        QCOMPARE(payload::separatorNotice(payload::fromFields(f), field,
                                          QStringLiteral("The \"Subject\" box"), remedy),
                 notice);
    }

    void namedFieldsInWireOrder()
    {
        payload::Fields f;
        // Each field holds its own 1-based position, so a member read from the wrong place shows
        // the wrong number.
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
        // The seven check flags are fields 11 to 17, in order.
        QCOMPARE(checks, fieldList(f).mid(11, 7));
        // A flag read from the wire is set only when it is exactly "1".
        QVERIFY(m.chkUrgent.text() == QLatin1String("3") && !m.chkUrgent.isSet());
        f[2] = QStringLiteral("1");
        // With blanks around it, "1" does not set the flag.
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
        // CR and LF each become one blank, so "\r\n" becomes two.
        QCOMPARE(clean.fromName, QStringLiteral("Bo  b"));
        QCOMPARE(clean.txtSubject, QStringLiteral("a b c"));
        QCOMPARE(clean.check(Check::ManualFax).text(), QStringLiteral(" "));
        // The text keeps its line breaks; only the other fields are cleaned.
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
        // Not the prefix, which needs two line breaks, but its first line is still the tag line.
        QTest::newRow("one line break") << QStringLiteral("GROUP MESSAGE:\r\nHello") << false << true;
        // The prefix and the tag line are matched case-sensitively.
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
        // "GROUP MESSAGE:" is 14 characters, plus CR LF CR LF makes 18.
        QCOMPARE(payload::groupMessagePrefix.size(), 18);
        QCOMPARE(payload::startsWithGroupMessagePrefix(text), starts);
        const QStringList lines = legacy::splitLines(text);
        // lines.value(0) gives an empty string when the text has no lines.
        QCOMPARE(payload::isGroupMessageLine(lines.value(0)), firstLineIsTag);
    }

    void searchNetAnswer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "Ann"
                               << "127.0.0.1" << QByteArray("Ann <127.0.0.1>");
        // Empty name and address still give the blank and the angle brackets.
        QTest::newRow("empty") << ""
                               << "" << QByteArray(" <>");
        // The answer is compared after conversion to CP1252, where "ë" is the single byte 0xEB.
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
        // The ack carries the sender's name and address, two "0" flags, "Ack: " before the
        // subject, six empty fields, seven "0" flags and a fixed text.
        QTest::newRow("subject") << "Budget"
                                 << QByteArray("Ann`~`10.0.0.1`~`0`~`0`~`Ack: Budget`~``~``~``~``~``~``~`"
                                               "0`~`0`~`0`~`0`~`0`~`0`~`0`~`Message acknowledged.");
        // An empty subject still gets the "Ack: " prefix.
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

// The tests need no GUI, so a core application runs them.
QTEST_GUILESS_MAIN(tst_messagePayload)
#include "tst_messagePayload.moc"
