#include "common/netns.h"
#include "common/programRunner.h"
#include "common/sampleMessage.h"
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "platform/ProgramContext.h"
#include "platform/legacyText.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::tcpExchange;

namespace
{
const QHostAddress loopback(QHostAddress::LocalHost);

void writeSettings(const QString &dir, const QString &name, const QString &address,
                   const QString &style = QStringLiteral("popUp"))
{
    testSupport::writeAll(QDir(dir).filePath("yourdata.dat"),
                          testSupport::crlfLines({name, address, "noSound", "noUrgentSound", style,
                                                  "noPasswordForUser", "16777215", "0", "255", "16777215",
                                                  "TrashFolder", "NoAdd", "SaveSent", "0", "pictures only"}));
}

void writeUpdate(const QString &dir, const QString &mark)
{
    QFile update(QDir(dir).filePath("update.exe"));
    update.open(QIODevice::WriteOnly);
    update.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(mark).toUtf8());
    update.close();
    update.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Every file below dir with its size, time and content.
QStringList snapshot(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (path.contains("/.home"))
            continue;
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QDir(dir).relativeFilePath(path))
                   .arg(info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(testSupport::readAll(path).toHex()));
    }
    out.sort();
    return out;
}
} // namespace

// The real program in a temporary program directory, in a network namespace of the test's own
// (so port 9001 and every address exist only there), with a second namespace as another
// computer.
class sys_server : public QObject
{
    Q_OBJECT
    std::unique_ptr<NetnsPair> net;

private slots:
    void initTestCase()
    {
        net = std::make_unique<NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
    }
    void cleanupTestCase() { net.reset(); }

    void startsAndAnswersTheProbe()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", "127.0.0.1");
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        for (const char *folder : {"OldMessages", "OldMessages/Sent", "OldMessages/Trash", "Sounds"})
            QVERIFY2(QFileInfo(dir.filePath(folder)).isDir(), folder);
        for (const char *sound : {"NewMailF.wav", "Urgent1.wav", "about.wav"}) {
            const QString shipped = QStringLiteral(DORVANE_SOURCE_DIR "/resources/sounds/") + sound;
            if (QFile::exists(shipped)) // written while the program already serves
                QTRY_COMPARE(testSupport::readAll(dir.filePath(QStringLiteral("Sounds/") + sound)),
                             testSupport::readAll(shipped));
        }
        const auto probe = tcpExchange(net->here(), loopback, 9001, "searchNet", false);
        QVERIFY(probe.connected);
        QCOMPARE(probe.answer, QByteArray("Ann <127.0.0.1>"));
        QVERIFY(probe.closedByPeer);
        QVERIFY(program.isRunning());
    }

    // Nothing the program shows at start-up draws text (the stand-in for the notification area
    // shows the icon, its name is the window's title): no font is loaded until a window that
    // shows text opens.
    void startUpLoadsNoFont()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", "127.0.0.1");
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QTest::qWait(300);
        const QByteArray maps =
            testSupport::readAll(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        QVERIFY(!maps.isEmpty());
        for (const QByteArray &line : maps.split('\n'))
            for (const char *font : {".ttf", ".otf", ".pfb", ".pcf", "/fontconfig/"})
                QVERIFY2(!line.contains(font), line.constData());
    }

    void otherRequestsGetNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("lower case") << QByteArray("searchnet");
        QTest::newRow("trailing blank") << QByteArray("searchNet ");
        QTest::newRow("more after it") << QByteArray("searchNetX");
    }
    void otherRequestsGetNothing()
    {
        QFETCH(QByteArray, request);
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", "127.0.0.1");
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        const auto got = tcpExchange(net->here(), loopback, 9001, request, true);
        QVERIFY(got.connected);
        QVERIFY(got.closedByPeer);
        QCOMPARE(got.answer, QByteArray());
        QCOMPARE(tcpExchange(net->here(), loopback, 9001, "searchNet", false).answer,
                 QByteArray("Ann <127.0.0.1>"));
        QCOMPARE(QDir(dir.filePath("OldMessages")).entryList(QDir::Files), QStringList());
        QVERIFY(program.isRunning());
    }

    void closeRequestStartsTheUpdate()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", "127.0.0.1");
        const QString mark = dir.filePath("updated");
        writeUpdate(dir.path(), mark);
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        tcpExchange(net->here(), loopback, 9001, "closeDorvane", false, 5000);
        QVERIFY2(program.waitForEnd(), qPrintable(program.output()));
        QCOMPARE(program.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(testSupport::readAll(mark), QByteArray("0\n"), 10000);
        QVERIFY(!testSupport::isListening(net->here(), loopback, 9001));
    }

    void closeRequestWithoutUpdateKeepsListening()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", "127.0.0.1");
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        tcpExchange(net->here(), loopback, 9001, "closeDorvane", false, 5000);
        QCOMPARE(tcpExchange(net->here(), loopback, 9001, "searchNet", false).answer,
                 QByteArray("Ann <127.0.0.1>"));
        QVERIFY(program.isRunning());
    }

    // A close request while messages wait in the counter box: the program ends, or, when one of
    // them is still to be acknowledged and its window refuses, goes on listening. It never stays
    // without listening.
    void closeRequestWhileMessagesWait_data()
    {
        QTest::addColumn<bool>("mustAcknowledge");
        QTest::addColumn<bool>("ends");
        QTest::newRow("nothing to acknowledge") << false << true;
        QTest::newRow("a message to acknowledge") << true << false;
    }
    void closeRequestWhileMessagesWait()
    {
        QFETCH(bool, mustAcknowledge);
        QFETCH(bool, ends);
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", "127.0.0.1", "countBox");
        const QString mark = dir.filePath("updated");
        writeUpdate(dir.path(), mark);
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QStringList fields = testSupport::sampleFields();
        fields[3] = mustAcknowledge ? "1" : "0";
        for (int k = 0; k < 2; ++k) {
            const auto sent =
                tcpExchange(net->here(), loopback, 9001, legacy::toCp1252(fields.join("`~`")), true);
            QVERIFY(sent.connected && sent.closedByPeer);
        }
        tcpExchange(net->here(), loopback, 9001, "closeDorvane", false, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(testSupport::readAll(mark), QByteArray("0\n"), 10000);
        // Samples over a few seconds: whatever the moment, ended or listening.
        for (int k = 0; k < 10; ++k) {
            QVERIFY2(program.goneOrAnswering(), qPrintable(program.output()));
            QTest::qWait(300);
        }
        if (ends) {
            QVERIFY2(program.waitForEnd(), qPrintable(program.output()));
            QCOMPARE(program.exitCode(), 0);
            return;
        }
        QVERIFY(program.isRunning());
        QCOMPARE(tcpExchange(net->here(), loopback, 9001, "searchNet", false).answer,
                 QByteArray("Ann <127.0.0.1>"));
        // The messages are still there to be seen, unread.
        QCOMPARE(QDir(dir.filePath("OldMessages")).entryList({"*.unr"}, QDir::Files).size(), 2);
    }

    void closeRequestFromAnotherComputerIsIgnored()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", net->hereAddress().toString());
        const QString mark = dir.filePath("updated");
        writeUpdate(dir.path(), mark);
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        const auto refused = tcpExchange(net->there(), net->hereAddress(), 9001, "closeDorvane", false);
        QVERIFY(refused.connected);
        QVERIFY(refused.closedByPeer);
        QCOMPARE(refused.answer, QByteArray());
        const auto probe = tcpExchange(net->there(), net->hereAddress(), 9001, "searchNet", false);
        QCOMPARE(probe.answer, QByteArray("Ann <10.203.1.1>"));
        QVERIFY(program.isRunning());
        QVERIFY(!QFileInfo::exists(mark));
        // From the computer's own address it is obeyed.
        tcpExchange(net->here(), net->hereAddress(), 9001, "closeDorvane", false, 5000, net->hereAddress());
        QVERIFY2(program.waitForEnd(), qPrintable(program.output()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mark), 10000);
    }

    void silentPeerDoesNotHoldTheListener()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", net->hereAddress().toString());
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        // A peer that connects and says nothing, kept open while others are served.
        bool probeAnswered = false;
        QByteArray answer;
        auto exchangeWhileSilent = [&]() {
            const auto got = tcpExchange(net->there(), net->hereAddress(), 9001, "searchNet", false);
            answer = got.answer;
            probeAnswered = got.closedByPeer;
        };
        int silentFd = -1;
        testSupport::runInNamespace(net->there(), [&]() {
            silentFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(9001);
            to.sin_addr.s_addr = htonl(net->hereAddress().toIPv4Address());
            QCOMPARE(::connect(silentFd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        });
        exchangeWhileSilent();
        QVERIFY(probeAnswered);
        QCOMPARE(answer, QByteArray("Ann <10.203.1.1>"));
        // The silent connection is still open: nothing had to wait for it.
        pollfd p{silentFd, POLLIN, 0};
        QCOMPARE(::poll(&p, 1, 0), 0);
        ::close(silentFd);
    }

    // A second copy in the same directory, or in a fresh one where it would start with the
    // agreement, on the same computer: it finds the port taken before it shows anything or
    // touches any file, says so and ends.
    void secondCopyTouchesNothing_data()
    {
        QTest::addColumn<bool>("fresh");
        QTest::newRow("same directory") << false;
        QTest::newRow("fresh directory") << true;
    }
    void secondCopyTouchesNothing()
    {
        QFETCH(bool, fresh);
        QTemporaryDir dir;
        writeSettings(dir.path(), "Ann", "127.0.0.1");
        testSupport::writeAll(
            dir.filePath("OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.unr"),
            testSupport::crlfLines({"Bob", "10.0.0.5", "9/4/2026", "10:30:15 AM", "", "0"}));
        ProgramRunner first(dir.path(), net->here());
        QVERIFY2(first.start(), qPrintable(first.output()));
        // The first copy writes its default sounds while it already serves: the directory is
        // taken as it stands once they are there.
        QVERIFY2(first.waitForStartUpFiles(), qPrintable(first.output()));
        QTemporaryDir freshDir;
        const QString secondDir = fresh ? freshDir.path() : dir.path();
        const QStringList before = snapshot(dir.path());
        const QStringList freshBefore = snapshot(freshDir.path());
        bool ended = false;
        QList<testSupport::ShownDialog> shown;
        testSupport::runInNamespace(net->here(), [&]() {
            testSupport::ServerHarness second(secondDir);
            second.options.port = 9001;
            second.start();
            ended = program().programEnded();
            shown = second.runner.shown;
        });
        QVERIFY(ended);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QString("Program Error"));
        QCOMPARE(shown[0].text, QString("Dorvane is already running!"));
        QCOMPARE(snapshot(dir.path()), before);
        QCOMPARE(snapshot(freshDir.path()), freshBefore);
        QCOMPARE(tcpExchange(net->here(), loopback, 9001, "searchNet", false).answer,
                 QByteArray("Ann <127.0.0.1>"));
        QVERIFY(first.isRunning());
    }

    // While start-up waits on a box (its failure, or the agreement of a first start), the port is
    // taken but nothing is accepted: a sender is refused, and so reports the recipient as not
    // running, instead of handing over a message that nobody will store.
    void sendersAreRefusedWhileStartUpWaits_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::newRow("OldMessages is a file") << "OldMessages is a file";
        QTest::newRow("first start: the agreement") << "first start";
    }
    void sendersAreRefusedWhileStartUpWaits()
    {
        QFETCH(QString, trouble);
        QTemporaryDir dir;
        if (trouble == "OldMessages is a file") {
            writeSettings(dir.path(), "Ann", "127.0.0.1");
            QVERIFY(testSupport::writeAll(dir.filePath("OldMessages"), "a file where the folder belongs"));
        }
        ProgramRunner program(dir.path(), net->here());
        QVERIFY(program.launch());
        // The port is taken as soon as the program runs ...
        QTRY_VERIFY_WITH_TIMEOUT(!portIsFree(), 20000);
        // ... and for as long as start-up waits, every sender is refused.
        for (int i = 0; i < 10; ++i) {
            const auto sent =
                tcpExchange(net->here(), loopback, 9001,
                            legacy::toCp1252(testSupport::sampleFields().join("`~`")), true, 2000);
            QVERIFY(!sent.connected);
            QTest::qWait(100);
        }
        QVERIFY(program.isRunning());
        QVERIFY(!portIsFree());
        QVERIFY(QDir(dir.filePath("OldMessages")).entryList(QDir::Files).isEmpty());
    }

    // A link in Sounds/ (one that leads nowhere, outside the program directory) is left alone:
    // start-up writes nothing through it.
    void soundLinkIsNotFollowed()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        writeSettings(dir.path(), "Ann", "127.0.0.1");
        const QString target = outside.filePath("NewMailF.wav");
        QVERIFY(QDir().mkpath(dir.filePath("Sounds")));
        QVERIFY(QFile::link(target, dir.filePath("Sounds/NewMailF.wav")));
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QTRY_VERIFY(QFileInfo(dir.filePath("Sounds/Urgent1.wav")).isFile()); // written while it serves
        QTRY_VERIFY(QFileInfo(dir.filePath("Sounds/about.wav")).isFile());
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo(dir.filePath("Sounds/NewMailF.wav")).isSymLink());
        QVERIFY(
            QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

private:
    // Whether port 9001 of the program's computer can be taken.
    bool portIsFree()
    {
        bool free = false;
        testSupport::runInNamespace(net->here(), [&]() {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(9001);
            free = ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0;
            ::close(fd);
        });
        return free;
    }
};

QTEST_MAIN(sys_server)
#include "sys_server.moc"
