// What the system tests rely on when they start the real program: the copy that a test starts is
// the one that serves, also right after another copy ended in the same network namespace; and
// nothing that a test started or made outlives the test, however the test process ends.
#include "common/leftovers.h"
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/testSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <csignal>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::tcpExchange;

namespace
{
const QHostAddress loopback(QHostAddress::LocalHost);

void writeSettings(const QString &dir)
{
    testSupport::writeAll(QDir(dir).filePath("yourdata.dat"),
                          testSupport::crlfLines({"Ann", "127.0.0.1", "noSound", "noUrgentSound", "popUp",
                                                  "noPasswordForUser", "16777215", "0", "255", "16777215",
                                                  "TrashFolder", "NoAdd", "SaveSent", "0", "pictures only"}));
}

bool processRuns(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Every process below pid (children first found, then theirs), as /proc shows them now.
QList<qint64> descendants(qint64 pid)
{
    QList<qint64> found{pid};
    for (qsizetype i = 0; i < found.size(); ++i) {
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 candidate = entry.toLongLong(&number);
            if (!number)
                continue;
            // "pid (name) state ppid ...": the name may hold blanks, the rest follows its ')'.
            const QByteArray stat = testSupport::readAll(QStringLiteral("/proc/%1/stat").arg(candidate));
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == found[i] && !found.contains(candidate))
                found << candidate;
        }
    }
    found.removeFirst();
    return found;
}

// A test process that starts a copy in a namespace of its own, reports what it made, then ends
// as it was told: "fatal" as a fatal failure ends it (the test library's watchdog included),
// without any destructor; otherwise it waits until it is killed.
int leaveBehind(const QString &how, const QString &reportPath)
{
    NetnsPair net;
    if (!net.ok())
        return 2;
    QTemporaryDir dir;
    writeSettings(dir.path());
    ProgramRunner program(dir.path(), net.here());
    if (!program.start())
        return 3;
    QSaveFile report(reportPath);
    if (!report.open(QIODevice::WriteOnly))
        return 4;
    report.write(QStringLiteral("%1\n%2\n%3\n%4\n")
                     .arg(program.processId())
                     .arg(dir.path(), net.here(), net.there())
                     .toLocal8Bit());
    if (!report.commit())
        return 4;
    if (how == QLatin1String("fatal"))
        qFatal("the test ends without its destructors");
    for (;;)
        QThread::sleep(1);
}
} // namespace

class sys_programRunner : public QObject
{
    Q_OBJECT

private slots:
    // A copy that ended a moment ago may leave its listener behind for a while (a program that it
    // started holds it until that program is gone). The copy started next is not taken for
    // started by that listener: start() reports the new copy once it is the one that serves.
    void startsOnceAnEarlierListenerHasGone()
    {
        NetnsPair net;
        QVERIFY2(net.ok(), qPrintable(net.error()));
        QTemporaryDir dir;
        writeSettings(dir.path());
        int held = -1;
        testSupport::runInNamespace(net.here(),
                                    [&] { held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
        QVERIFY(held >= 0);
        const int one = 1;
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(9001);
        QCOMPARE(::setsockopt(held, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
        QCOMPARE(::bind(held, reinterpret_cast<const sockaddr *>(&any), sizeof any), 0);
        QCOMPARE(::listen(held, 16), 0);
        std::thread release([held] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ::close(held);
        });
        const auto joined = qScopeGuard([&] { release.join(); });

        ProgramRunner program(dir.path(), net.here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(tcpExchange(net.here(), loopback, 9001, "searchNet", false).answer,
                 QByteArray("Ann <127.0.0.1>"));
        QVERIFY2(program.isRunning(), qPrintable(program.output()));
    }

    // However the test process ends, the copy it started ends, its namespaces are deleted and the
    // copy's program directory is removed.
    void nothingOutlivesTheTest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a fatal failure") << "fatal";
        QTest::newRow("killed") << "kill";
        QTest::newRow("killed with all it started") << "killAll";
    }
    void nothingOutlivesTheTest()
    {
        QFETCH(QString, how);
        QTemporaryDir reports;
        const QString reportPath = reports.filePath(QStringLiteral("report"));
        QProcess test;
        testSupport::endWithTest(test);
        test.setProcessChannelMode(QProcess::MergedChannels);
        test.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--leave-behind"), how, reportPath});
        QVERIFY(test.waitForStarted());
        const auto ended = qScopeGuard([&] {
            test.kill();
            test.waitForFinished();
        });
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(reportPath) || test.state() == QProcess::NotRunning,
                                  qPrintable(QString::fromLocal8Bit(test.readAll())), 60000);
        const QStringList made = QString::fromLocal8Bit(testSupport::readAll(reportPath)).split(u'\n');
        QVERIFY2(made.size() >= 4, qPrintable(QString::fromLocal8Bit(test.readAll())));
        const qint64 copy = made[0].toLongLong();
        const QString programDir = made[1];
        const QStringList namespaces{made[2], made[3]};
        QVERIFY(processRuns(copy));
        QVERIFY(QFileInfo(programDir).isDir());
        for (const QString &ns : namespaces)
            QVERIFY(QFileInfo::exists(QStringLiteral("/var/run/netns/") + ns));

        if (how == QLatin1String("kill")) {
            ::kill(pid_t(test.processId()), SIGKILL);
        } else if (how == QLatin1String("killAll")) {
            // As a test runner ends a test at its time-out: the test held still, then every
            // process below it and the test itself killed.
            ::kill(pid_t(test.processId()), SIGSTOP);
            for (const qint64 pid : descendants(test.processId()))
                ::kill(pid_t(pid), SIGKILL);
            ::kill(pid_t(test.processId()), SIGKILL);
        }
        QVERIFY(test.state() == QProcess::NotRunning || test.waitForFinished(60000));
        QVERIFY(test.exitStatus() == QProcess::CrashExit);

        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(copy), 20000);
        for (const QString &ns : namespaces)
            QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/var/run/netns/") + ns),
                                      qPrintable(ns), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(programDir), qPrintable(programDir), 20000);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--leave-behind")
        return leaveBehind(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    sys_programRunner tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "sys_programRunner.moc"
