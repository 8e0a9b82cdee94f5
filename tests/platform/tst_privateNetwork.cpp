/*
 * Sets up a private network with two extra addresses once, before any test runs, and fails the
 * whole run with the returned error text if that cannot be done. One test connects between the two
 * addresses and checks that the source address survives; the other expects a connection to an
 * address outside that set to fail.
 */
#include "common/privateNetwork.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The private network that the other tests rely on: extra loopback addresses are reachable,
// and nothing else is.
class tst_privateNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(testSupport::enterPrivateNetwork({"10.0.0.1", "10.0.0.12"}, &error), qPrintable(error));
    }
    void extraAddressesAreReachable()
    {
        QTcpServer server;
        // Port 0 lets the system pick a free port, which is read back with serverPort() below.
        QVERIFY(server.listen(QHostAddress("10.0.0.12"), 0));
        QTcpSocket socket;
        // Binding fixes the source address, so the peer check can tell which address the
        // connection came from.
        socket.bind(QHostAddress("10.0.0.1"));
        socket.connectToHost(QHostAddress("10.0.0.12"), server.serverPort());
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *peer = server.nextPendingConnection();
        QCOMPARE(peer->peerAddress(), QHostAddress("10.0.0.1"));
    }
    void otherAddressesAreUnreachable()
    {
        QTcpSocket socket;
        // This address is not among those given in initTestCase.
        socket.connectToHost(QHostAddress("10.0.0.99"), 9);
        QVERIFY(!socket.waitForConnected(5000));
    }
};

QTEST_GUILESS_MAIN(tst_privateNetwork)
#include "tst_privateNetwork.moc"
