// The network search against a real copy of the program: the search runs at 10.77.0.1 in one
// network namespace, the copy answers at 10.77.0.7 in another. The rest of 10.77.0.0/24 is
// unreachable from the searching side (nothing answers there, at once), and its own address
// refuses (nothing listens there), so the whole range takes no waiting.
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/serverWindowFixture.h"
#include "common/settingsWindowSupport.h"
#include "common/testSupport.h"
#include "platform/ProgramContext.h"
#include "settings/frmSearchNetwork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::YourDataLines;

class sys_searchNetwork : public QObject
{
    Q_OBJECT
    std::unique_ptr<NetnsPair> net;
    std::unique_ptr<QTemporaryDir> copyDir;
    std::unique_ptr<ProgramRunner> copy;
    std::unique_ptr<QTemporaryDir> ownDir;
    std::unique_ptr<ProgramContext> context; // one per test

    const QStringList book{"Alice,10.77.0.2,01", "Carl,10.77.0.9,X", "zed,10.77.0.3,9"};

    QString bookPath() const { return QDir(ownDir->path()).filePath(QStringLiteral("employee.dat")); }

    // Runs the event loop until done() holds or timeoutMs pass.
    static bool runUntil(const std::function<bool()> &done, int timeoutMs = 60000)
    {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        check.start(0); // every pass of the loop
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }

    // Opens the search window as the settings window does (the program's own waits), in the
    // searching namespace, and lets fn work it there.
    void inSearchingNamespace(const std::function<void(frmSearchNetwork *)> &fn)
    {
        QVERIFY(testSupport::runInNamespace(net->here(), [&] {
            QPointer<frmSearchNetwork> w = Form::single<frmSearchNetwork>();
            w->show();
            fn(w);
            if (w)
                w->unload(CloseReason::Code);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }));
    }

    static void addBob(frmSearchNetwork *w)
    {
        const QList<QListWidgetItem *> bob = w->lstFound->findItems("Bob <10.77.0.7>", Qt::MatchExactly);
        QCOMPARE(bob.size(), 1);
        w->lstFound->setCurrentItem(bob.first(), QItemSelectionModel::Select);
        QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        net = std::make_unique<NetnsPair>(QStringLiteral("10.77.0.1/32"), QStringLiteral("10.77.0.7/32"));
        QVERIFY2(net->ok(), qPrintable(net->error()));
        QVERIFY2(net->run({"-n", net->here(), "route", "add", "10.77.0.7/32", "dev", net->hereLink()}) &&
                     net->run({"-n", net->here(), "route", "add", "unreachable", "10.77.0.0/24"}) &&
                     net->run({"-n", net->there(), "route", "add", "10.77.0.1/32", "dev", net->thereLink()}),
                 qPrintable(net->error()));

        copyDir = std::make_unique<QTemporaryDir>();
        QVERIFY(YourDataLines().set(1, "Bob").set(2, "10.77.0.7").writeTo(copyDir->path()));
        copy = std::make_unique<ProgramRunner>(copyDir->path(), net->there());
        QVERIFY2(copy->start(), qPrintable(copy->output()));
    }
    void cleanupTestCase()
    {
        copy.reset();
        copyDir.reset();
        net.reset();
    }
    void init()
    {
        ownDir = std::make_unique<QTemporaryDir>();
        ProgramOptions options;
        options.mainDir = ownDir->path();
        context = std::make_unique<ProgramContext>(options);
        QVERIFY(YourDataLines().set(1, "Me").set(2, "10.77.0.1").writeTo(ownDir->path()));
        QVERIFY(testSupport::writeAll(bookPath(), testSupport::crlfLines(book)));
    }
    void cleanup()
    {
        testSupport::unloadAllForms();
        context.reset();
        ownDir.reset();
        QVERIFY(copy->isRunning());
    }

    void findsTheCopyAndAddsIt()
    {
        inSearchingNamespace([this](frmSearchNetwork *w) {
            QElapsedTimer searching;
            searching.start();
            QVERIFY(runUntil([w] { return !w->isSearching(); }));
            // 254 addresses, none of which waits for its 500 ms: far below the two minutes of a
            // range where every address stays silent.
            qInfo("whole range searched in %lld ms", searching.elapsed());
            QVERIFY(searching.elapsed() < 30000);
            QCOMPARE(w->lstFound->count(), 1);
            QCOMPARE(w->lstFound->item(0)->text(), QStringLiteral("Bob <10.77.0.7>"));
            QCOMPARE(w->Label2->text(), QStringLiteral("finished searching"));
            QVERIFY(!w->cmdStop->isEnabled());
            addBob(w);
            QTest::mouseClick(w->cmdOk, Qt::LeftButton);
            QVERIFY(testSupport::waitForAnswer(w));
            QVERIFY(w->isUnloading());
        });
        QCOMPARE(testSupport::readAll(bookPath()),
                 testSupport::crlfLines(
                     {"Alice,10.77.0.2,01", "Bob,10.77.0.7,X", "Carl,10.77.0.9,X", "zed,10.77.0.3,9"}));
    }

    void cancelChangesNothing()
    {
        inSearchingNamespace([](frmSearchNetwork *w) {
            QVERIFY(runUntil([w] { return !w->isSearching(); }));
            addBob(w);
            QCOMPARE(w->lstUsers->count(), 4);
            QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
            QVERIFY(w->isUnloading());
        });
        QCOMPARE(testSupport::readAll(bookPath()), testSupport::crlfLines(book));
    }

    void stopStopsWithinOneProbe()
    {
        // Stopped while the copy is being asked: its answer is not taken, nobody else is asked.
        inSearchingNamespace([](frmSearchNetwork *w) {
            QVERIFY(runUntil([w] { return w->Label2->text() == QStringLiteral("searching 10.77.0.7"); }));
            QTest::mouseClick(w->cmdStop, Qt::LeftButton);
            QCOMPARE(w->Label2->text(), QStringLiteral("stopped search"));
            QVERIFY(!w->cmdStop->isEnabled());
            QTest::qWait(300);
            QCOMPARE(w->hostNumber, 7);
            QCOMPARE(w->lstFound->count(), 0);
            QCOMPARE(w->Label2->text(), QStringLiteral("stopped search"));
        });
    }
};

QTEST_MAIN(sys_searchNetwork)
#include "sys_searchNetwork.moc"
