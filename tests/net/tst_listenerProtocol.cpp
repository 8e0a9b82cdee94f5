/*
 * Runs fixed cases through the listener's functions and the window cascade, with no sockets:
 * request bytes go to listener::requestKind, a yourdata.dat written into a fresh temporary
 * directory goes to searchNetAnswer, a peer address and a list of own addresses go to
 * isSameComputer, and a payload string goes to receivedMessage and back out through
 * payload::fields. Most checks are data-driven pairs whose _data slot fills the rows that the slot
 * of the same name fetches; no check shares state with another, so their order does not matter.
 */
#include "common/testSupport.h"
#include "net/listenerProtocol.h"
#include "store/messagePayload.h"
#include "store/windowCascade.h"

#include <QTemporaryDir>
#include <QTest>

// The listener's wire rules: which request is which, the probe's answer, the same-computer
// test, the split of a message into its fields, and the window cascade.
class tst_listenerProtocol : public QObject
{
    Q_OBJECT
private slots:
    void requestKind_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("kind");
        // Kinds are stored as int so the data column can hold them and a mismatch prints as a
        // number.
        const int probe = int(listener::RequestKind::Probe);
        const int close = int(listener::RequestKind::CloseRequest);
        const int message = int(listener::RequestKind::Message);
        QTest::newRow("probe") << QByteArray("searchNet") << probe;
        QTest::newRow("close") << QByteArray("closeDorvane") << close;
        // Only the two exact byte strings are special; a change of case, a trailing blank, an
        // extra byte, a line end or an empty request each fall to Message.
        QTest::newRow("probe lower case") << QByteArray("searchnet") << message;
        QTest::newRow("probe and blank") << QByteArray("searchNet ") << message;
        QTest::newRow("probe and more") << QByteArray("searchNetX") << message;
        QTest::newRow("close with line end") << QByteArray("closeDorvane\r\n") << message;
        QTest::newRow("close lower case") << QByteArray("closedorvane") << message;
        QTest::newRow("empty") << QByteArray() << message;
    }
    void requestKind()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, kind);
        QCOMPARE(int(listener::requestKind(request)), kind);
    }

    void searchNetAnswer_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("answer");
        // Expected: the first line trimmed is the name and the second trimmed is the address,
        // giving "name <address>"; a third line is ignored, and fewer than two lines gives no
        // answer.
        QTest::newRow("name and address") << testSupport::crlfLines({"Ann", "127.0.0.1", "noSound"}) << true
                                          << QByteArray("Ann <127.0.0.1>");
        QTest::newRow("blanks around") << testSupport::crlfLines({"  Ann Lee ", " 10.0.0.5 "}) << true
                                       << QByteArray("Ann Lee <10.0.0.5>");
        QTest::newRow("last line without end")
            << QByteArray("Bob\r\n10.0.0.7") << true << QByteArray("Bob <10.0.0.7>");
        // A byte above 0x7F in the name comes back unchanged in the answer.
        QTest::newRow("code page name")
            << QByteArray("Ren\xe9\r\n10.0.0.8\r\n") << true << QByteArray("Ren\xe9 <10.0.0.8>");
        QTest::newRow("one line") << testSupport::crlfLines({"Ann"}) << false << QByteArray();
        QTest::newRow("empty file") << QByteArray() << false << QByteArray();
    }
    void searchNetAnswer()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, answered);
        QFETCH(QByteArray, answer);
        QTemporaryDir dir;
        QVERIFY(testSupport::writeAll(dir.filePath("yourdata.dat"), file));
        const auto got = listener::searchNetAnswer(dir.path());
        QCOMPARE(got.has_value(), answered);
        if (answered)
            QCOMPARE(*got, answer);
    }

    void searchNetAnswerReadsTheFileEveryTime()
    {
        QTemporaryDir dir;
        // With no file there is no answer; each later call reads the file again, so a rewrite
        // between calls shows at once.
        QVERIFY(!listener::searchNetAnswer(dir.path()));
        QVERIFY(
            testSupport::writeAll(dir.filePath("yourdata.dat"), testSupport::crlfLines({"Ann", "10.0.0.1"})));
        QCOMPARE(*listener::searchNetAnswer(dir.path()), QByteArray("Ann <10.0.0.1>"));
        QVERIFY(testSupport::writeAll(dir.filePath("yourdata.dat"),
                                      testSupport::crlfLines({"Anne", "10.0.0.2"})));
        QCOMPARE(*listener::searchNetAnswer(dir.path()), QByteArray("Anne <10.0.0.2>"));
    }

    void sameComputer_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("same");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        // Any 127.x.x.x address, ::1 and the IPv4-mapped forms of loopback and of an own address
        // all count as the same computer.
        QTest::newRow("other loopback") << "127.4.5.6" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << true;
        QTest::newRow("own address") << "10.0.0.1" << true;
        QTest::newRow("mapped own address") << "::ffff:10.0.0.1" << true;
        QTest::newRow("second own address") << "192.168.1.4" << true;
        QTest::newRow("neighbour") << "10.0.0.2" << false;
        // An empty string makes a null QHostAddress, which matches nothing.
        QTest::newRow("no address") << "" << false;
    }
    void sameComputer()
    {
        QFETCH(QString, peer);
        QFETCH(bool, same);
        const QList<QHostAddress> own = {QHostAddress("10.0.0.1"), QHostAddress("192.168.1.4"),
                                         QHostAddress("fe80::1")};
        QCOMPARE(listener::isSameComputer(QHostAddress(peer), own), same);
    }

    void receivedFields_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QStringList>("fields");
        // Expected split: the first 18 fields end at the first 18 separators, and everything after
        // the 18th, separators included, is the text.
        const QString S = QStringLiteral("`~`");
        const QStringList base = {"Bob", "127.0.0.1", "1", "0", "Budget", "Carl", "Acme", "A-17", "555-1234",
                                  "12",  "555-9999",  "1", "0", "0",      "0",    "0",    "0",    "1"};
        QTest::newRow("nineteen fields") << (base.join(S) + S + "Line one\r\nLine two") << true
                                         << (base + QStringList{"Line one\r\nLine two"});
        QTest::newRow("separator in the text")
            << (base.join(S) + S + "a`~`b`~`") << true << (base + QStringList{"a`~`b`~`"});
        QTest::newRow("ends after the 18th separator")
            << (base.join(S) + S) << true << (base + QStringList{""});
        // With only 17 separators there is no message; a trailing "`~" is not a separator.
        QTest::newRow("17 separators") << base.join(S) << false << QStringList();
        QTest::newRow("no separator") << QStringLiteral("searchNetX") << false << QStringList();
        QTest::newRow("half a separator at the end") << (base.join(S) + "`~") << false << QStringList();
        // In the 18 fields each CR and each LF becomes one blank, so "Bo\r\nb" becomes "Bo  b" and
        // "Bud\nget\r" becomes "Bud get ", while the text keeps its line breaks.
        QStringList lines = base;
        lines[0] = "Bo\r\nb";
        lines[4] = "Bud\nget\r";
        QStringList cleaned = base;
        cleaned[0] = "Bo  b";
        cleaned[4] = "Bud get ";
        QTest::newRow("line breaks in fields become blanks")
            << (lines.join(S) + S + "x\r\ny") << true << (cleaned + QStringList{"x\r\ny"});
        // A subject holding the separator moves every later field by one.
        QStringList shifted = base;
        shifted[4] = "Bud`~`get";
        QStringList expected = base;
        expected[4] = "Bud";
        expected[5] = "get";
        // Trace: "Bud" becomes field 4 and "get" field 5, each later field i holds base[i-1], and
        // base[17], "1", is pushed into the text as "1`~`text".
        for (int i = 6; i < 18; ++i)
            expected[i] = base[i - 1];
        QTest::newRow("separator in the subject")
            << (shifted.join(S) + S + "text") << true << (expected + QStringList{"1`~`text"});
    }
    void receivedFields()
    {
        QFETCH(QString, payload);
        QFETCH(bool, message);
        QFETCH(QStringList, fields);
        const auto got = listener::receivedMessage(payload);
        QCOMPARE(got.has_value(), message);
        if (message) {
            const payload::Fields wire = payload::fields(*got);
            QCOMPARE(QStringList(wire.begin(), wire.end()), fields);
        }
    }

    void cascadeSteps()
    {
        // Successive windows on a screen of 12000 x 9000 twips.
        double h = 0, w = 0;
        // Each call adds 300 to h and 130 to w, and the step after 900/390 starts again at 0/0;
        // the fifth call therefore returns 300/130, which the final checks expect.
        const QList<QPair<int, int>> offsets = {{0, 0}, {300, 130}, {600, 260}, {900, 390}, {0, 0}};
        for (const auto &[H, W] : offsets) {
            const CascadePlace place = cascadePlace(h, w, 12000, 9000);
            // At a width of 12000 or more, top is h plus 0.3 of the height and left is w plus 0.56
            // of the width: the first place is 2700 down and 6720 across.
            QCOMPARE(place.top, H + 9000 * 0.3);
            QCOMPARE(place.left, W + 12000 * 0.56);
            h = place.h;
            w = place.w;
        }
        QCOMPARE(h, 300.0);
        QCOMPARE(w, 130.0);
    }

    void cascadeScreenWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("topFactor");
        QTest::addColumn<double>("leftFactor");
        // Below 12000 twips wide the factors are 0.14 and 0.445; exactly 12000 already uses the
        // wide ones.
        QTest::newRow("narrow") << 11999 << 0.14 << 0.445;
        QTest::newRow("exactly 12000") << 12000 << 0.3 << 0.56;
        QTest::newRow("wide") << 19200 << 0.3 << 0.56;
    }
    void cascadeScreenWidth()
    {
        QFETCH(int, width);
        QFETCH(double, topFactor);
        QFETCH(double, leftFactor);
        const CascadePlace place = cascadePlace(600, 260, width, 8000);
        QCOMPARE(place.top, 600 + 8000 * topFactor);
        QCOMPARE(place.left, 260 + width * leftFactor);
        // The next h and w do not depend on the width: from 600/260 they are always 900/390.
        QCOMPARE(place.h, 900.0);
        QCOMPARE(place.w, 390.0);
    }

    void cascadeNumbers()
    {
        const CascadePlace place = cascadePlace(0, 0, 11520, 8640);
        // 11520 is below 12000, so the narrow factors apply: 8640 × 0.14 = 1209.6 and 11520 ×
        // 0.445 = 5126.4.
        QCOMPARE(place.top, 1209.6);
        QCOMPARE(place.left, 5126.4);
        QCOMPARE(place.h, 300.0);
    }
};

// The moc include below is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_listenerProtocol)
#include "tst_listenerProtocol.moc"
