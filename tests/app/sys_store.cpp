#include "common/netns.h"
#include "common/programRunner.h"
#include "common/sampleMessage.h"
#include "common/testSupport.h"
#include "platform/dates.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::tcpExchange;

namespace
{
const QHostAddress loopback(QHostAddress::LocalHost);
const QString S = QStringLiteral("`~`");

void writeSettings(const QString &dir, const QString &notifyStyle)
{
    testSupport::writeAll(QDir(dir).filePath("yourdata.dat"),
                          testSupport::crlfLines({"Ann", "127.0.0.1", "noSound", "noUrgentSound", notifyStyle,
                                                  "noPasswordForUser", "16777215", "0", "255", "16777215",
                                                  "TrashFolder", "NoAdd", "SaveSent", "0", "pictures only"}));
}

using testSupport::sampleFields;

QByteArray payload(const QStringList &fields)
{
    return legacy::toCp1252(fields.join(S));
}

// The message of a request with these fields (as the wire holds them).
Message message(const QStringList &fields)
{
    Message m;
    m.fromName = fields.value(0);
    m.fromAddress = fields.value(1);
    m.setUrgentToManualFax(fields.mid(2, Message::urgentToManualFaxCount), &Flag::fromWire);
    m.txtMessage = fields.value(18);
    return m;
}

QStringList received(const QString &dir, const QString &pattern)
{
    return QDir(QDir(dir).filePath("OldMessages")).entryList({pattern}, QDir::Files, QDir::Name);
}

// Every file below dir (relative names), the test home of the program left out.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(dir).relativeFilePath(it.next());
        if (!name.contains(".home/"))
            out << name;
    }
    out.sort();
    return out;
}

// After the kills: every message is stored once, and every one whose sender saw its connection
// closed (no reset) is among them.
void checkStoredOnceAndDelivered(const QMap<int, int> &stored, const QList<int> &delivered)
{
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QVERIFY2(it.value() == 1,
                 qPrintable(QStringLiteral("message %1 stored %2 times").arg(it.key()).arg(it.value())));
    for (int n : std::as_const(delivered))
        QVERIFY2(stored.contains(n),
                 qPrintable(QStringLiteral("delivered message %1 was not stored").arg(n)));
}
} // namespace

// The real program in a temporary program directory, inside a network namespace of the test's
// own: messages are stored as files, unread ones come back at the next start.
class sys_store : public QObject
{
    Q_OBJECT
    std::unique_ptr<NetnsPair> net;

    // Sends one request from 127.0.0.1 and closes the connection.
    bool deliver(const QByteArray &request)
    {
        const auto sent = tcpExchange(net->here(), loopback, 9001, request, true);
        return sent.connected && sent.closedByPeer;
    }
    // Waits until the program has served everything sent so far (it serves in order of arrival,
    // so the probe's answer comes after them).
    bool served()
    {
        return tcpExchange(net->here(), loopback, 9001, "searchNet", false).answer == "Ann <127.0.0.1>";
    }

private slots:
    void initTestCase()
    {
        net = std::make_unique<NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
    }
    void cleanupTestCase() { net.reset(); }

    void messageIsStoredUnread_data()
    {
        QTest::addColumn<QString>("urgentField");
        QTest::addColumn<QString>("line5");
        QTest::newRow("urgent") << "1"
                                << "1";
        QTest::newRow("not urgent") << "0"
                                    << "";
    }
    void messageIsStoredUnread()
    {
        QFETCH(QString, urgentField);
        QFETCH(QString, line5);
        QTemporaryDir dir;
        writeSettings(dir.path(), "popUp");
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QStringList fields = sampleFields();
        fields[2] = urgentField;
        QVERIFY(deliver(payload(fields)));
        QVERIFY(served());
        const QStringList files = received(dir.path(), "*.unr");
        QCOMPARE(files.size(), 1);
        QStringList lines;
        const Result<QStringList> linesRead =
            legacy::readLines(QDir(dir.path()).filePath("OldMessages/" + files[0]));
        QVERIFY(linesRead);
        lines = *linesRead;
        QVERIFY(lines.size() >= 4);
        // Named after the arrival date and time that it holds and the sender's address.
        QString name = lines[2] + "-" + lines[3] + "-127.0.0.1.unr";
        name.replace(QRegularExpression("[/: ]"), "_");
        QCOMPARE(files[0], name);
        QVERIFY2(QRegularExpression("^\\d{1,2}/\\d{1,2}/\\d{4}$").match(lines[2]).hasMatch(),
                 qPrintable(lines[2]));
        QVERIFY2(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d [AP]M$").match(lines[3]).hasMatch(),
                 qPrintable(lines[3]));
        QCOMPARE(testSupport::readAll(QDir(dir.path()).filePath("OldMessages/" + files[0])),
                 testSupport::crlfLines({"Bob",      "127.0.0.1", lines[2],   lines[3],  line5,      "0",
                                         "Budget",   "Carl",      "Acme",     "A-17",    "555-1234", "12",
                                         "555-9999", " 1 ",       " 0 ",      " 0 ",     " 0 ",      " 0 ",
                                         " 0 ",      " 1 ",       "Line one", "Line two"}));
        QVERIFY(program.isRunning());
    }

    // A burst of messages from one address: one file each, none replaced.
    void burstFromOneAddressLosesNothing()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "popUp");
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        const int count = 6;
        for (int i = 0; i < count; ++i) {
            QStringList fields = sampleFields();
            fields[4] = QStringLiteral("message %1").arg(i);
            QVERIFY(deliver(payload(fields)));
        }
        QVERIFY(served());
        const QStringList files = received(dir.path(), "*.unr");
        QCOMPARE(files.size(), count);
        QStringList subjects;
        for (const QString &f : files) {
            QStringList lines;
            const Result<QStringList> linesRead =
                legacy::readLines(QDir(dir.path()).filePath("OldMessages/" + f));
            QVERIFY(linesRead);
            lines = *linesRead;
            subjects << lines.value(6);
        }
        subjects.sort();
        for (int i = 0; i < count; ++i)
            QCOMPARE(subjects[i], QStringLiteral("message %1").arg(i));
    }

    // Sender addresses that look like paths never put a file outside OldMessages/.
    void foreignAddressesStayInTheFolder()
    {
        QTemporaryDir root;
        const QString programDir = root.filePath("a/b");
        QVERIFY(QDir().mkpath(programDir));
        writeSettings(programDir, "popUp");
        ProgramRunner program(programDir, net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QVERIFY2(program.waitForStartUpFiles(), qPrintable(program.output()));
        const QStringList before = filesBelow(root.path());
        const QStringList addresses = {"../../x", "..\\..\\y", QStringLiteral("/tmp/z\x01\x1b\t"),
                                       "../OldMessages/../../w"};
        for (const QString &address : addresses) {
            QStringList fields = sampleFields();
            fields[1] = address;
            QVERIFY(deliver(payload(fields)));
        }
        QVERIFY(served());
        QStringList added = filesBelow(root.path());
        for (const QString &f : before)
            added.removeOne(f);
        QCOMPARE(added.size(), addresses.size());
        for (const QString &f : added)
            QVERIFY2(QRegularExpression("^a/b/OldMessages/[0-9A-Za-z._-]+\\.unr$").match(f).hasMatch(),
                     qPrintable(f));
        QVERIFY(program.isRunning());
    }

    // Names never run out: with the next hour's names of an address taken (a flood under a
    // colleague's address, here files left from before), a message from that address is still
    // stored, also after the program has started again and remembers nothing.
    void namesPastAnHourOfTakenOnes()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "folder");
        const QString claimed = QStringLiteral("10.0.0.77");
        const QDateTime clock = QDateTime::currentDateTime();
        const QDateTime now = clock.addMSecs(-clock.time().msec()); // names go by whole seconds
        const int before = 30, after = 3600 + 120;
        for (int i = -before; i < after; ++i)
            QVERIFY(testSupport::writeAll(
                QDir(dir.path())
                    .filePath("OldMessages/" + messageFile::messageFileName(now.addSecs(i), claimed, false)),
                "taken"));
        for (int round = 0; round < 2; ++round) {
            ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            QStringList fields = sampleFields();
            fields[1] = claimed;
            fields[4] = QStringLiteral("round %1").arg(round);
            QVERIFY(deliver(payload(fields)));
            QVERIFY(served());
            QVERIFY(program.isRunning());
        }
        QStringList subjects;
        const QStringList names = received(dir.path(), "*-" + claimed + ".mes");
        QCOMPARE(names.size(), before + after + 2);
        for (const QString &name : names) {
            const QString path = QDir(dir.path()).filePath("OldMessages/" + name);
            if (testSupport::readAll(path) == "taken")
                continue;
            QVERIFY2(messageFile::dateTimeOfFileName(name).value() >= now.addSecs(after), qPrintable(name));
            subjects << messageFile::readMessageFile(path)->txtSubject;
        }
        QCOMPARE(subjects, (QStringList{"round 0", "round 1"}));
    }

    // A program killed again and again while messages stream in: every message whose sender saw
    // it delivered is stored exactly once, whole; what a kill cut off while it was written is
    // recovered at the next start when it is whole and removed otherwise, and nothing partial or
    // temporary is left. A message the kill caught before it was stored makes its sender see a
    // broken connection, never a delivery.
    void killedWhileReceiving()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "folder");
        std::atomic_bool stop{false};
        std::atomic<int> next{0};
        QList<int> delivered;
        std::mutex deliveredMutex;
        std::thread stream([&] {
            while (!stop) {
                const int n = next++;
                QStringList fields = sampleFields();
                fields[4] = QStringLiteral("stream %1").arg(n);
                // Some long texts, so that a kill finds files being written.
                fields[18] =
                    n % 3 ? QStringLiteral("short %1").arg(n) : QString(300000, QChar(u'a' + n % 26));
                // Delivered: the copy closed the connection once it had stored the message (a copy
                // that ends before resets it).
                const auto sent = tcpExchange(net->here(), loopback, 9001, payload(fields), true);
                if (sent.closedByPeer && !sent.reset) {
                    const std::lock_guard lock(deliveredMutex);
                    delivered << n;
                }
            }
        });
        // Stopped when the kills are over, and on any way out of the test.
        const auto endStream = [&] {
            stop = true;
            if (stream.joinable())
                stream.join();
        };
        const auto end = qScopeGuard(endStream);
        std::mt19937 random(20260915);
        for (int round = 0; round < 6; ++round) {
            ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            QTest::qWait(100 + int(random() % 300));
            program.kill();
        }
        endStream();
        // What a kill between writing a message whole and naming it leaves, and what a kill while
        // writing it leaves: the writer's temporary files.
        QStringList planted = sampleFields();
        planted[4] = QStringLiteral("stream 1000000");
        planted[18] = QStringLiteral("short 1000000");
        const QString plantedName =
            messageFile::messageFileName(QDateTime::currentDateTime(), "127.0.0.1", false);
        {
            QTemporaryDir scratch;
            QVERIFY(QDir().mkpath(scratch.filePath("OldMessages")));
            const auto result = messageFile::lowMemSave(scratch.path(), message(planted));
            QVERIFY2(result.ok(), qPrintable(result.error()));
            const QByteArray whole = testSupport::readAll(*result);
            QVERIFY(testSupport::writeAll(
                dir.filePath("OldMessages/" +
                             messageFile::temporaryName("00000000000000aa", whole.size(), plantedName)),
                whole));
            QVERIFY(testSupport::writeAll(
                dir.filePath("OldMessages/" +
                             messageFile::temporaryName("00000000000000bb", whole.size(), plantedName)),
                whole.left(whole.size() / 2)));
        }
        {
            ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            QVERIFY(served());
        }
        const QStringList left = filesBelow(dir.path()).filter(QRegularExpression("^OldMessages/[^/]*$"));
        QMap<int, int> stored;
        for (const QString &name : left) {
            QVERIFY2(!name.contains(".dorvane-"), qPrintable(name));
            const auto content = messageFile::readMessageFile(QDir(dir.path()).filePath(name));
            QVERIFY2(content, qPrintable(content.error()));
            const int n = content->txtSubject.mid(7).toInt();
            const QString expected =
                n % 3 ? QStringLiteral("short %1").arg(n) : QString(300000, QChar(u'a' + n % 26));
            QCOMPARE(content->txtMessage, expected);
            ++stored[n];
        }
        checkStoredOnceAndDelivered(stored, delivered);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(stored.contains(1000000), "the whole temporary file was not recovered");
        qInfo("%d messages sent, %lld delivered, %lld stored", int(next), qint64(delivered.size()),
              qint64(stored.size()));
        QVERIFY(!delivered.isEmpty());
    }

    // Many senders at once, so that messages are stored together, and a kill at a random moment
    // while each round's 500 messages stream in. After every kill, before anything recovers:
    // every stored file is whole, and every message stored at an earlier kill is still there
    // (a message that was announced never goes missing). At the end every message whose sender
    // saw its connection closed is stored, exactly once.
    void killedWhileManySend_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("folder") << "folder";
        QTest::newRow("counter box") << "countBox";
    }
    void killedWhileManySend()
    {
        QFETCH(QString, style);
        QTemporaryDir dir;
        writeSettings(dir.path(), style);
        const auto textOf = [](int n) {
            return n % 5 ? QStringLiteral("short %1").arg(n) : QString(100000, QChar(u'a' + n % 26));
        };
        // The messages stored now, by number; false when a file is not whole.
        const auto storedNow = [&](QMap<int, int> &stored, QString &fault) {
            stored.clear();
            for (const QString &name : received(dir.path(), "*.*")) {
                if (!name.endsWith(".unr") && !name.endsWith(".mes"))
                    continue;
                const auto content = messageFile::readMessageFile(dir.filePath("OldMessages/" + name));
                if (!content) {
                    fault = content.error();
                    return false;
                }
                const int n = content->txtSubject.mid(7).toInt();
                if (content->txtMessage != textOf(n)) {
                    fault = name + " is not whole";
                    return false;
                }
                ++stored[n];
            }
            return true;
        };
        constexpr int senders = 6, perRound = 500;
        std::atomic<int> next{0};
        QList<int> delivered;
        std::mutex deliveredMutex;
        QMap<int, int> seen;
        std::mt19937 random(20261215);
        for (int round = 0; round < 5; ++round) {
            ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            const int last = next + perRound;
            std::vector<std::thread> streams;
            for (int s = 0; s < senders; ++s) {
                streams.emplace_back([&] {
                    for (int n = next++; n < last; n = next++) {
                        QStringList fields = sampleFields();
                        fields[4] = QStringLiteral("stream %1").arg(n);
                        fields[18] = textOf(n);
                        const auto sent = tcpExchange(net->here(), loopback, 9001, payload(fields), true);
                        if (sent.closedByPeer && !sent.reset) {
                            const std::lock_guard lock(deliveredMutex);
                            delivered << n;
                        }
                    }
                });
            }
            QTest::qWait(50 + int(random() % 400));
            program.kill();
            for (std::thread &stream : streams)
                stream.join();
            next = last;
            QMap<int, int> stored;
            QString fault;
            QVERIFY2(storedNow(stored, fault), qPrintable(fault));
            for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                QVERIFY2(stored.contains(it.key()),
                         qPrintable(QStringLiteral("message %1 went missing after a kill").arg(it.key())));
            seen = stored;
        }
        {
            ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            QVERIFY(served());
        }
        QVERIFY(filesBelow(dir.path()).filter(".dorvane-").isEmpty());
        QMap<int, int> stored;
        QString fault;
        QVERIFY2(storedNow(stored, fault), qPrintable(fault));
        checkStoredOnceAndDelivered(stored, delivered);
        if (QTest::currentTestFailed())
            return;
        qInfo("%d messages sent, %lld delivered, %lld stored", int(next), qint64(delivered.size()),
              qint64(stored.size()));
        QVERIFY(!delivered.isEmpty());
    }

    // Files the program must not read without bound: a yourdata.dat with a hundred megabytes of
    // junk after its lines, an unread message that is a link to /dev/zero, an address book past
    // its limit. The program starts, stays small, stores every message at once and leaves the
    // files as they are.
    void unboundedFilesAreNotRead()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "popUp");
        {
            QFile settings(QDir(dir.path()).filePath("yourdata.dat"));
            QVERIFY(settings.open(QIODevice::ReadWrite));
            QVERIFY(settings.resize(100 * 1024 * 1024)); // the junk reads as zeros
        }
        QVERIFY(QDir().mkpath(dir.filePath("OldMessages")));
        const QString zero = dir.filePath("OldMessages/9_3_2026-10_30_10_AM-10.0.0.5.unr");
        QVERIFY(QFile::link("/dev/zero", zero));
        QVERIFY(testSupport::writeAll(dir.filePath("employee.dat"), QByteArray(2 * 1024 * 1024, 'x')));
        ProgramRunner program(dir.path(), net->here());
        QElapsedTimer startUp;
        startUp.start();
        QVERIFY2(program.start(), qPrintable(program.output()));
        qInfo("start-up took %lld ms", startUp.elapsed());
        for (int i = 0; i < 3; ++i) {
            QStringList fields = sampleFields();
            fields[4] = QStringLiteral("message %1").arg(i);
            QElapsedTimer timer;
            timer.start();
            QVERIFY(deliver(payload(fields)));
            QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        }
        QCOMPARE(received(dir.path(), "*127.0.0.1.unr").size(), 3);
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        QByteArray rss;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = line;
        }
        qInfo("%s", rss.constData());
        QVERIFY2(rss.simplified().split(' ').value(1).toLongLong() < 300 * 1024, rss.constData());
        QVERIFY(QFileInfo(zero).isSymLink());
        QCOMPARE(QFileInfo(dir.filePath("yourdata.dat")).size(), 100 * 1024 * 1024);
        QVERIFY(program.isRunning());
    }

    // Unread messages left at a stop come back at the next start (the "folder" style makes each
    // a read file as it is announced); a damaged one among them is left untouched, and the
    // program runs.
    void unreadMessagesComeBackAtTheNextStart()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "popUp");
        QStringList urgent = sampleFields(), mustAcknowledge = sampleFields();
        urgent[4] = "Re: \"Q3\", budget";
        mustAcknowledge[0] = "Smith, \"Bob\"";
        mustAcknowledge[3] = "1";
        mustAcknowledge[1] = "127.0.0.2";
        {
            ProgramRunner program(dir.path(), net->here());
            QVERIFY2(program.start(), qPrintable(program.output()));
            QVERIFY(deliver(payload(urgent)));
            QVERIFY(deliver(payload(mustAcknowledge)));
            QVERIFY(served());
            program.stop();
        }
        const QStringList unread = received(dir.path(), "*.unr");
        QCOMPARE(unread.size(), 2);
        QMap<QString, QByteArray> contents;
        for (const QString &name : unread)
            contents[name] = testSupport::readAll(QDir(dir.path()).filePath("OldMessages/" + name));
        const QString damaged = QDir(dir.path()).filePath("OldMessages/1_2_2026-9_00_00_AM-10.0.0.9.unr");
        const QByteArray cut = testSupport::crlfLines({"Eve", "10.0.0.9", "1/2/2026", "9:00:00 AM", "", "0"});
        QVERIFY(testSupport::writeAll(damaged, cut));
        const QDateTime damagedTime = QFileInfo(damaged).lastModified();

        writeSettings(dir.path(), "folder");
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QStringList expectedRead;
        for (const QString &name : unread)
            expectedRead << QString(name).replace(".unr", ".mes");
        // The unread messages come back once the copy serves, a few at a time.
        QTRY_COMPARE(received(dir.path(), "*.mes"), expectedRead);
        for (const QString &name : unread)
            QCOMPARE(testSupport::readAll(
                         QDir(dir.path()).filePath("OldMessages/" + QString(name).replace(".unr", ".mes"))),
                     contents[name]);
        QCOMPARE(received(dir.path(), "*.unr"), QStringList{QFileInfo(damaged).fileName()});
        QCOMPARE(testSupport::readAll(damaged), cut);
        QCOMPARE(QFileInfo(damaged).lastModified(), damagedTime);
        QCOMPARE(tcpExchange(net->here(), loopback, 9001, "searchNet", false).answer,
                 QByteArray("Ann <127.0.0.1>"));
        QVERIFY(program.isRunning());
    }
};

QTEST_MAIN(sys_store)
#include "sys_store.moc"
