#include "net/admission.h"

#include <QTest>

// The listener's admission policy on its own: which connection gives up its place when all are
// taken, which connection may be read within the bytes it may hold, when paused connections go
// on, and when the line of complete requests takes no more.
//
// A case is a script of what happened to the connections, in order:
//   +ID@A    connection ID accepted from 127.0.0.A (a connection it pushes out is closed)
//   ID:N     connection ID received N bytes
//   pID      connection ID paused (it may not be read)
//   sID      connection ID stopped gathering (its request complete)
//   xID      connection ID closed
//   qN / dN  a complete request of N bytes joined the line / left it
class tst_admission : public QObject
{
    Q_OBJECT

    static Admission::Limits limits(int places = 1000, qint64 maxHeldBytes = 1000)
    {
        Admission::Limits l;
        l.maxBytes = 100;
        l.maxHeldBytes = maxHeldBytes;
        l.maxConnections = places;
        l.maxWaitingBytes = 1000;
        return l;
    }

    static QHostAddress address(const QString &n) { return QHostAddress(QStringLiteral("127.0.0.") + n); }

    // Plays the script; false (with the step) when a step cannot be read or an accepted
    // connection pushed another one out.
    static bool play(Admission &admission, const QString &script, QString *why)
    {
        for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            if (step.startsWith(u'+')) {
                const QStringList parts = step.mid(1).split(u'@');
                const quint64 id = parts.value(0).toULongLong(&ok);
                if (ok && parts.size() == 2) {
                    if (const auto out = admission.admit(id, address(parts[1]))) {
                        *why = step + QStringLiteral(" pushed out %1").arg(*out);
                        return false;
                    }
                    continue;
                }
            } else if (step.contains(u':')) {
                const quint64 id = step.section(u':', 0, 0).toULongLong(&ok);
                bool bytesOk = false;
                const qint64 bytes = step.section(u':', 1).toLongLong(&bytesOk);
                if (ok && bytesOk) {
                    admission.received(id, bytes);
                    continue;
                }
            } else if (!step.isEmpty()) {
                const quint64 id = step.mid(1).toULongLong(&ok);
                if (ok && step[0] == u'p') {
                    admission.pause(id);
                    continue;
                }
                if (ok && step[0] == u's') {
                    admission.stopGathering(id);
                    continue;
                }
                if (ok && step[0] == u'x') {
                    admission.closed(id);
                    continue;
                }
                if (ok && step[0] == u'q') {
                    admission.queued(qint64(id));
                    continue;
                }
                if (ok && step[0] == u'd') {
                    admission.dequeued(qint64(id));
                    continue;
                }
            }
            *why = QStringLiteral("unreadable step ") + step;
            return false;
        }
        return true;
    }

private slots:
    // All places taken: the address holding the most connections gives up its oldest silent one,
    // but only when it holds more than the newcomer's own address would; else the newcomer goes.
    void placesWhenFull_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("newcomer"); // ID@A
        QTest::addColumn<quint64>("out");      // 0: nobody
        QTest::newRow("a place left") << 3 << "+1@1 +2@2"
                                      << "3@1" << quint64(0);
        QTest::newRow("busiest address gives its oldest silent one") << 3 << "+1@2 +2@2 +3@2"
                                                                     << "4@1" << quint64(1);
        QTest::newRow("one that has sent keeps its place") << 3 << "+1@2 1:10 +2@2 +3@2"
                                                           << "4@1" << quint64(2);
        QTest::newRow("the busiest of several addresses") << 5 << "+1@2 +2@3 +3@3 +4@3 +5@2"
                                                          << "6@1" << quint64(2);
        QTest::newRow("newcomer's own address holds the most") << 3 << "+1@1 +2@1 +3@2"
                                                               << "4@1" << quint64(4);
        QTest::newRow("another address at the newcomer's share") << 3 << "+1@1 +2@2 +3@2"
                                                                 << "4@1" << quint64(4);
        QTest::newRow("no other address has a silent connection") << 2 << "+1@2 1:5 +2@2 2:5"
                                                                  << "3@1" << quint64(3);
        QTest::newRow("a closed connection gave its place back") << 2 << "+1@2 +2@2 x1"
                                                                 << "3@1" << quint64(0);
        QTest::newRow("a served connection keeps its place until closed") << 2 << "+1@1 1:5 s1 +2@1"
                                                                          << "3@1" << quint64(3);
    }
    void placesWhenFull()
    {
        QFETCH(int, places);
        QFETCH(QString, script);
        QFETCH(QString, newcomer);
        QFETCH(quint64, out);
        Admission admission(limits(places));
        QString why;
        QVERIFY2(play(admission, script, &why), qPrintable(why));
        const auto pushedOut =
            admission.admit(newcomer.section(u'@', 0, 0).toULongLong(), address(newcomer.section(u'@', 1)));
        QCOMPARE(pushedOut.value_or(0), out);
    }

    // A gathering connection may be read while the bytes held in all stay below maxHeldBytes and
    // its address holds less than its share (maxHeldBytes among the addresses sending, never
    // less than one whole request of maxBytes + 1 = 101); each address's oldest is always read.
    void readingWithinShare_data()
    {
        QTest::addColumn<qint64>("maxHeldBytes");
        QTest::addColumn<QString>("script");
        QTest::addColumn<quint64>("id");
        QTest::addColumn<bool>("mayRead");
        QTest::newRow("an address's oldest whatever it holds")
            << qint64(1000) << "+1@1 1:5000" << quint64(1) << true;
        QTest::newRow("within the bound") << qint64(1000) << "+1@1 +2@1 2:300" << quint64(2) << true;
        QTest::newRow("the bound reached") << qint64(1000) << "+1@1 1:900 +2@1 2:100" << quint64(2) << false;
        QTest::newRow("bound reached by another address")
            << qint64(1000) << "+1@2 1:1000 +2@1 +3@1 3:5" << quint64(3) << false;
        QTest::newRow("share divided among sending addresses")
            << qint64(1000) << "+1@1 1:10 +2@1 2:500 +3@2 +4@3" << quint64(2) << false;
        QTest::newRow("an address sending alone has the whole bound")
            << qint64(1000) << "+1@1 1:10 +2@1 2:500" << quint64(2) << true;
        QTest::newRow("share never below one request")
            << qint64(200) << "+1@1 +2@1 2:100 +3@2 +4@3" << quint64(2) << true;
        QTest::newRow("one request's share used up")
            << qint64(200) << "+1@1 +2@1 2:101 +3@2 +4@3" << quint64(2) << false;
        QTest::newRow("a complete request frees its bytes")
            << qint64(1000) << "+1@1 +2@1 2:950 +3@1 3:50 s2" << quint64(3) << true;
        QTest::newRow("a closed connection frees its bytes")
            << qint64(1000) << "+1@1 +2@1 2:950 +3@1 3:50 x2" << quint64(3) << true;
    }
    void readingWithinShare()
    {
        QFETCH(qint64, maxHeldBytes);
        QFETCH(QString, script);
        QFETCH(quint64, id);
        QFETCH(bool, mayRead);
        Admission admission(limits(1000, maxHeldBytes));
        QString why;
        QVERIFY2(play(admission, script, &why), qPrintable(why));
        QCOMPARE(admission.mayRead(id), mayRead);
    }

    // Paused connections go on, oldest first, once they may be read again; one that stopped
    // gathering meanwhile is no longer paused; each is handed back once.
    void pausedConnectionsResume_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<quint64>>("resumed");
        QTest::addColumn<QList<quint64>>("stillPaused");
        QTest::newRow("still over the bound")
            << "+1@1 +2@1 2:950 +3@1 3:50 p3" << QList<quint64>{} << QList<quint64>{3};
        QTest::newRow("bytes left") << "+1@1 +2@1 2:950 +3@1 3:50 p3 s2" << QList<quint64>{3}
                                    << QList<quint64>{};
        QTest::newRow("oldest first")
            << "+1@1 +2@1 2:950 +3@1 +4@1 3:30 4:20 p4 p3 x2" << QList<quint64>{3, 4} << QList<quint64>{};
        QTest::newRow("only those within their address's share")
            << "+1@1 +2@1 2:400 +3@1 3:200 p3 +4@2 +5@2 5:100 p5" << QList<quint64>{5} << QList<quint64>{3};
        QTest::newRow("stopped gathering while paused")
            << "+1@1 +2@1 2:950 +3@1 3:50 p3 s3" << QList<quint64>{} << QList<quint64>{};
        QTest::newRow("closed while paused")
            << "+1@1 +2@1 2:950 +3@1 3:50 p3 x3" << QList<quint64>{} << QList<quint64>{};
        QTest::newRow("held back by a full line, which made room")
            << "+1@1 1:50 q1000 p1 d1000" << QList<quint64>{1} << QList<quint64>{};
        QTest::newRow("held back by a line still full")
            << "+1@1 1:50 q1000 q10 p1 d10" << QList<quint64>{} << QList<quint64>{1};
    }
    void pausedConnectionsResume()
    {
        QFETCH(QString, script);
        QFETCH(QList<quint64>, resumed);
        QFETCH(QList<quint64>, stillPaused);
        Admission admission(limits());
        QString why;
        QVERIFY2(play(admission, script, &why), qPrintable(why));
        QCOMPARE(admission.resumable(), resumed);
        for (quint64 id : resumed)
            QVERIFY(!admission.isPaused(id));
        for (quint64 id : stillPaused)
            QVERIFY(admission.isPaused(id));
        QCOMPARE(admission.resumable(), QList<quint64>{}); // nothing handed back twice
    }

    // Whatever the bounds, a connection may be read up to its first bytes (enough to tell a probe
    // or a close request), and no further while they are full; a line full by bytes still takes
    // connections (only its count keeps them in the backlog) but holds every connection, even an
    // address's oldest, at its first bytes. Bounds of 1000 held and 1000 waiting bytes, requests
    // of at most 100 bytes (no limit: 101).
    void firstBytesWhateverTheBounds_data()
    {
        QTest::addColumn<int>("maxWaiting");
        QTest::addColumn<QString>("script");
        QTest::addColumn<quint64>("id");
        QTest::addColumn<qint64>("allowance");
        QTest::addColumn<bool>("mayAccept");
        QTest::newRow("within the bounds") << 256 << "+1@1 +2@1 2:10" << quint64(2) << qint64(101) << true;
        QTest::newRow("held bytes full: a newcomer reads its first bytes")
            << 256 << "+1@1 1:1000 +2@1" << quint64(2) << qint64(12) << true;
        QTest::newRow("held bytes full: the rest of its first bytes")
            << 256 << "+1@1 1:1000 +2@1 2:5" << quint64(2) << qint64(7) << true;
        QTest::newRow("held bytes full: first bytes read, it waits")
            << 256 << "+1@1 1:1000 +2@1 2:12" << quint64(2) << qint64(0) << true;
        QTest::newRow("line full by bytes: a newcomer is taken and reads its first bytes")
            << 256 << "q1000 +1@1" << quint64(1) << qint64(12) << true;
        QTest::newRow("line full by bytes: an address's oldest waits beyond its first bytes")
            << 256 << "+1@1 1:50 q1000" << quint64(1) << qint64(0) << true;
        QTest::newRow("line with room again")
            << 256 << "+1@1 1:50 q1000 d1000" << quint64(1) << qint64(101) << true;
        QTest::newRow("line full by count: no newcomer, reading goes on")
            << 1 << "+1@1 1:50 q10" << quint64(1) << qint64(101) << false;
    }
    void firstBytesWhateverTheBounds()
    {
        QFETCH(int, maxWaiting);
        QFETCH(QString, script);
        QFETCH(quint64, id);
        QFETCH(qint64, allowance);
        QFETCH(bool, mayAccept);
        Admission::Limits l = limits();
        l.maxWaiting = maxWaiting;
        Admission admission(l);
        QString why;
        QVERIFY2(play(admission, script, &why), qPrintable(why));
        QCOMPARE(admission.readAllowance(id), allowance);
        QCOMPARE(admission.mayRead(id), allowance > Admission::firstBytes);
        QCOMPARE(admission.mayAccept(), mayAccept);
    }

    // What the policy counts follows the connections: no bytes, places or sending addresses are
    // left behind by connections that completed or closed.
    void countsFollowTheConnections_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("gathering");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<int>("sending");
        QTest::newRow("gathering") << "+1@1 1:10 +2@2 2:5 +3@2" << 3 << 3 << qint64(15) << 2;
        QTest::newRow("one complete") << "+1@1 1:10 +2@2 2:5 s1" << 2 << 1 << qint64(5) << 1;
        QTest::newRow("completed, then closed") << "+1@1 1:10 s1 x1" << 0 << 0 << qint64(0) << 0;
        QTest::newRow("closed while gathering") << "+1@1 1:10 +2@1 2:7 x1" << 1 << 1 << qint64(7) << 1;
        QTest::newRow("bytes of a complete request are not counted again")
            << "+1@1 1:10 s1 1:10" << 1 << 0 << qint64(0) << 0;
        QTest::newRow("an unknown connection changes nothing")
            << "+1@1 1:10 9:5 s9 x9" << 1 << 1 << qint64(10) << 1;
    }
    void countsFollowTheConnections()
    {
        QFETCH(QString, script);
        QFETCH(int, connections);
        QFETCH(int, gathering);
        QFETCH(qint64, held);
        QFETCH(int, sending);
        Admission admission(limits());
        QString why;
        QVERIFY2(play(admission, script, &why), qPrintable(why));
        QCOMPARE(admission.connectionCount(), connections);
        QCOMPARE(admission.gatheringCount(), gathering);
        QCOMPARE(admission.heldBytes(), held);
        QCOMPARE(admission.sendingAddresses(), sending);
        admission.clear();
        QCOMPARE(admission.connectionCount(), 0);
        QCOMPARE(admission.heldBytes(), qint64(0));
        QVERIFY(admission.mayRead(1));
    }

    // The line takes no new connection while maxWaiting requests or maxWaitingBytes of them
    // wait; a request taken from it makes room again.
    void lineHasRoom_data()
    {
        QTest::addColumn<int>("maxWaiting");
        QTest::addColumn<qint64>("maxWaitingBytes");
        QTest::addColumn<QList<qint64>>("queued");
        QTest::addColumn<int>("taken"); // the first ones of queued, taken again
        QTest::addColumn<bool>("room");
        QTest::newRow("empty") << 2 << qint64(100) << QList<qint64>{} << 0 << true;
        QTest::newRow("one below the count") << 2 << qint64(100) << QList<qint64>{10} << 0 << true;
        QTest::newRow("count reached") << 2 << qint64(100) << QList<qint64>{10, 10} << 0 << false;
        QTest::newRow("one byte below the bytes") << 5 << qint64(100) << QList<qint64>{60, 39} << 0 << true;
        QTest::newRow("bytes reached") << 5 << qint64(100) << QList<qint64>{60, 40} << 0 << false;
        QTest::newRow("room again once one is taken")
            << 2 << qint64(100) << QList<qint64>{10, 10} << 1 << true;
        QTest::newRow("bytes freed when taken") << 5 << qint64(100) << QList<qint64>{90, 20} << 1 << true;
    }
    void lineHasRoom()
    {
        QFETCH(int, maxWaiting);
        QFETCH(qint64, maxWaitingBytes);
        QFETCH(QList<qint64>, queued);
        QFETCH(int, taken);
        QFETCH(bool, room);
        Admission::Limits l = limits();
        l.maxWaiting = maxWaiting;
        l.maxWaitingBytes = maxWaitingBytes;
        Admission admission(l);
        for (qint64 bytes : std::as_const(queued))
            admission.queued(bytes);
        for (int i = 0; i < taken; ++i)
            admission.dequeued(queued[i]);
        QCOMPARE(admission.lineHasRoom(), room);
    }
};

QTEST_GUILESS_MAIN(tst_admission)
#include "tst_admission.moc"
