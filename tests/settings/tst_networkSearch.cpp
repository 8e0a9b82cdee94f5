// The addresses the network search asks and what it takes from an answer.
#include "settings/networkSearch.h"

#include <QTest>

using namespace networkSearch;

// Checks the pure helpers of the network search: which addresses a search probes, which answers it
// accepts, and how a found user becomes a line.
class tst_networkSearch : public QObject
{
    Q_OBJECT
private slots:
    // The prefix is the own address up to and including its third dot, taken as text without
    // checks. probeAddress then yields an address only when every part of the prefix is a decimal
    // number of at most three digits, from 0 to 255.
    void probeAddresses_data()
    {
        QTest::addColumn<QString>("ownAddress");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("ordinary") << "192.168.1.20"
                                  << "192.168.1."
                                  << "192.168.1.1"
                                  << "192.168.1.254";
        // The host part after the third dot is never read, so even "x" there gives the usual
        // range.
        QTest::newRow("own host number ignored") << "10.77.0.x"
                                                 << "10.77.0."
                                                 << "10.77.0.1"
                                                 << "10.77.0.254";
        QTest::newRow("leading zeros read as decimal") << "010.077.000.5"
                                                       << "010.077.000."
                                                       << "10.77.0.1"
                                                       << "10.77.0.254";
        QTest::newRow("three dots only") << "10.0.0."
                                         << "10.0.0."
                                         << "10.0.0.1"
                                         << "10.0.0.254";
        // Nothing that would be looked up as a name, or is no IPv4 address, is ever asked.
        QTest::newRow("empty box") << "10..0.5"
                                   << "10..0."
                                   << ""
                                   << "";
        // With only two dots there is no third dot to cut after, so the prefix is empty and
        // nothing is probed.
        QTest::newRow("too few dots") << "10.0.5"
                                      << ""
                                      << ""
                                      << "";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
        // 256 is one over the largest part, so the prefix is kept but no address is made from it.
        QTest::newRow("number too big") << "10.256.0.1"
                                        << "10.256.0."
                                        << ""
                                        << "";
        QTest::newRow("name") << "host.example.com.1"
                              << "host.example.com."
                              << ""
                              << "";
        QTest::newRow("blank inside") << "10. 0.0.1"
                                      << "10. 0.0."
                                      << ""
                                      << "";
        QTest::newRow("sign") << "+10.0.0.1"
                              << "+10.0.0."
                              << ""
                              << "";
        // "0010" has four digits and is refused even though its value is 10.
        QTest::newRow("four digits") << "0010.0.0.1"
                                     << "0010.0.0."
                                     << ""
                                     << "";
    }
    // Every row checks both ends of the probed range: firstHost gives host 1 and lastHost gives
    // host 254.
    void probeAddresses()
    {
        QFETCH(QString, ownAddress);
        QFETCH(QString, prefix);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QCOMPARE(searchPrefix(ownAddress), prefix);
        QCOMPARE(probeAddress(prefix, firstHost), first);
        QCOMPARE(probeAddress(prefix, lastHost), last);
    }

    // A row is taken when a '<' is followed later by a '>' and the whole row is at most 200
    // characters long. The name is the text before the first '<', with blanks trimmed, and the
    // address is the text up to the first '>' after it.
    void answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("copy") << "Bob <10.77.0.7>" << true << "Bob"
                              << "10.77.0.7";
        QTest::newRow("blank name") << " <10.0.0.2>" << true << ""
                                    << "10.0.0.2";
        QTest::newRow("no name") << "<10.0.0.2>" << true << ""
                                 << "10.0.0.2";
        // A '>' before the first '<' stays in the name, and everything after the first closing '>'
        // is dropped.
        QTest::newRow("first < and > after it") << "a>b <c> <d>" << true << "a>b"
                                                << "c";
        QTest::newRow("comma in the name") << "Smith, John <10.0.0.3>" << true << "Smith, John"
                                           << "10.0.0.3";
        QTest::newRow("no <") << "Bob 10.0.0.7>" << false << ""
                              << "";
        QTest::newRow("no >") << "Bob <10.0.0.7" << false << ""
                              << "";
        QTest::newRow("> only before <") << "Bob >10.0.0.7<" << false << ""
                                         << "";
        QTest::newRow("HTTP answer") << "HTTP/1.0 400 Bad Request\r\n\r\n"
                                     << false << ""
                                     << "";
        QTest::newRow("200 characters")
            << QString(188, u'n') + " <10.0.0.99>" << true << QString(188, u'n') << "10.0.0.99";
        QTest::newRow("201 characters")
            << QString(189, u'n') + " <10.0.0.99>" << false << QString(189, u'n') << "10.0.0.99";
    }
    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, taken);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QCOMPARE(isAnswerRow(answer), taken);
        const auto user = splitFoundRow(answer);
        // A split result exists exactly when the row expects a name or an address. Rows that fail
        // the '<' and '>' test give no result.
        QCOMPARE(user.has_value(), !name.isEmpty() || !address.isEmpty());
        if (user) {
            QCOMPARE(user->name, name);
            QCOMPARE(user->address, address);
        }
    }

    void foundUsersBecomeBookLines()
    {
        QCOMPARE(foundUserLine({"Bob", "10.77.0.7"}), QStringLiteral("Bob,10.77.0.7,X"));
        // The comma in the name and the CR and LF after the address each become one space, so the
        // fields stay separated by the two commas before the trailing X.
        QCOMPARE(foundUserLine({"Smith, John", "10.0.0.3\r\n"}), QStringLiteral("Smith  John,10.0.0.3  ,X"));
    }
};

QTEST_MAIN(tst_networkSearch)
#include "tst_networkSearch.moc"
