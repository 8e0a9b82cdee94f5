// Ann's copy and the network: she searches it from the settings window and adds the copies of
// Bob and Cid to her address book; then close requests reach her copy, one from Bob's computer
// (ignored) and one from her own (obeyed: the copy ends and starts update.exe).
#include "common/netns.h"
#include "common/testSupport.h"
#include "e2e/computer.h"
#include "e2e/officeNetwork.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace e2e;

class e2e_network : public QObject
{
    Q_OBJECT
    // Ann, Bob and Cid at 10.231.0.1 to .3; the test itself listens at .254, the last address
    // a search asks, so it knows when the search has come to its end.
    std::unique_ptr<OfficeNetwork> network;
    std::unique_ptr<Computer> ann, bob, cid;

private slots:
    void initTestCase()
    {
        network = std::make_unique<OfficeNetwork>(QList<int>{1, 2, 3, 254});
        if (!network->ok())
            QSKIP(qPrintable(QStringLiteral("no network namespaces: ") + network->error()));
        ann = std::make_unique<Computer>(QStringLiteral("Ann"), *network, 0);
        bob = std::make_unique<Computer>(QStringLiteral("Bob"), *network, 1);
        cid = std::make_unique<Computer>(QStringLiteral("Cid"), *network, 2);
        if (!ann->ok() || !bob->ok() || !cid->ok())
            QSKIP(qPrintable(QStringLiteral("no X display with a window manager: ") + ann->error()));
        QVERIFY(ann->prepare({QStringLiteral("Dan,10.231.0.9,X")}));
        QVERIFY(bob->prepare({}));
        QVERIFY(cid->prepare({}));
        // Started by the copy when a close request from its own computer ends it.
        QVERIFY(testSupport::writeAll(ann->path(QStringLiteral("update.exe")),
                                      "#!/bin/sh\necho started > update-ran\n"));
        QVERIFY(QFile::setPermissions(ann->path(QStringLiteral("update.exe")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (Computer *computer : {ann.get(), bob.get(), cid.get()})
            QVERIFY2(computer->start(), qPrintable(computer->output()));
    }
    void cleanupTestCase()
    {
        ann.reset();
        bob.reset();
        cid.reset();
        network.reset();
    }

    // Settings..., the General page (Ctrl+Tab), "Search Network For Users": the search finds
    // the copies of the range; Ann picks Bob and Cid, adds them, and OK in both windows keeps
    // them in her address book beside the entry she had.
    void searchFindsAndAdds()
    {
        QTcpServer lastAddress;
        bool listening = false;
        QVERIFY(testSupport::runInNamespace(
            network->ns(3), [&] { listening = lastAddress.listen(network->address(3), 9001); }));
        QVERIFY(listening);

        QVERIFY(ann->trayCommand(2));
        const QString settings = ann->waitForWindow(QStringLiteral("^Dorvane Settings$"));
        QVERIFY(!settings.isEmpty());
        QStringList toSearch(6, QStringLiteral("ctrl+Tab"));
        toSearch << QStringList(6, QStringLiteral("Tab")) << QStringLiteral("space");
        QVERIFY(ann->keys(settings, toSearch));
        const QString search = ann->waitForWindow(QStringLiteral("^Searching Network...$"));
        QVERIFY(!search.isEmpty());

        // The search has come to its end when it asks the last address; it is told nothing.
        QVERIFY(QTest::qWaitFor([&] { return lastAddress.hasPendingConnections(); }, 60000));
        QTcpSocket *last = lastAddress.nextPendingConnection();
        last->close();
        QTest::qWait(500);
        ann->keepScreen(QStringLiteral("found"));

        // Found: Ann (her own copy answers too), Bob, Cid. Bob and then Cid, "Add >>", "OK".
        QVERIFY(
            ann->keys(search, {QStringLiteral("Home"), QStringLiteral("Down"), QStringLiteral("shift+Down"),
                               QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
        ann->keepScreen(QStringLiteral("added"));
        QVERIFY(ann->keys(search, {QStringLiteral("Tab"), QStringLiteral("space")}));
        QVERIFY(ann->waitForGone(QStringLiteral("^Searching Network...$")));
        const QByteArray book =
            testSupport::crlfLines({bob->bookLine(), cid->bookLine(), QStringLiteral("Dan,10.231.0.9,X")});
        QCOMPARE(testSupport::readAll(ann->path(QStringLiteral("employee.dat"))), book);

        // The settings window reads the book again; its OK (after the search button) writes the
        // settings again and keeps the new entries.
        const QDateTime searchSaved = QFileInfo(ann->path(QStringLiteral("yourdata.dat"))).lastModified();
        QVERIFY(ann->keys(settings, {QStringLiteral("Tab")}));
        ann->keepScreen(QStringLiteral("settings-ok"));
        QVERIFY(ann->keys(settings, {QStringLiteral("space")}));
        QVERIFY(ann->waitForGone(QStringLiteral("^Dorvane Settings$")));
        QVERIFY(QFileInfo(ann->path(QStringLiteral("yourdata.dat"))).lastModified() > searchSaved);
        QCOMPARE(testSupport::readAll(ann->path(QStringLiteral("employee.dat"))), book);
    }

    // "closeDorvane" from Bob's computer changes nothing (a probe sent after it is answered);
    // from Ann's own address it ends her copy at once, which starts update.exe.
    void closeRequestOnlyFromOwnComputer()
    {
        const auto ignored =
            testSupport::tcpExchange(bob->ns(), ann->address(), 9001, "closeDorvane", true, 5000);
        QVERIFY(ignored.connected);
        const auto probe =
            testSupport::tcpExchange(bob->ns(), ann->address(), 9001, "searchNet", false, 10000);
        QCOMPARE(probe.answer, QByteArray("Ann <10.231.0.1>"));
        QVERIFY(ann->isRunning());
        QVERIFY(!ann->waitForWindow(QStringLiteral("^Dorvane$")).isEmpty());
        ann->keepScreen(QStringLiteral("still-running"));

        const auto obeyed = testSupport::tcpExchange(ann->ns(), ann->address(), 9001, "closeDorvane", true,
                                                     5000, ann->address());
        QVERIFY(obeyed.connected);
        QVERIFY2(ann->waitForEnd(), qPrintable(ann->output()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ann->path(QStringLiteral("update-ran"))), 10000);
        QVERIFY(ann->windows(QStringLiteral(".")).isEmpty());
        ann->keepScreen(QStringLiteral("closed"));
        QVERIFY(bob->isRunning() && cid->isRunning());
    }
};

QTEST_GUILESS_MAIN(e2e_network)
#include "e2e_network.moc"
