#include "common/sampleMessage.h"
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

// Names only, sorted by name, so lists compare in a fixed order.
QStringList received(const QString &dir, const QString &pattern)
{
    return QDir(QDir(dir).filePath("OldMessages")).entryList({pattern}, QDir::Files, QDir::Name);
}

// Every file below dir (relative names), the test home of the program left out.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    // Hidden and System are included so that a dotfile written anywhere below dir also shows up in
    // the before/after difference.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(dir).relativeFilePath(it.next());
        if (!name.contains(".home/"))
            out << name;
    }
    out.sort();
    return out;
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
        // Counts as delivered only when the program accepted the connection and then closed it
        // itself.
        const auto sent = tcpExchange(net->here(), loopback, 9001, request, true);
        return sent.connected && sent.closedByPeer;
    }
    // Waits until the program has served everything sent so far (it serves in order of arrival,
    // so the probe's answer comes after them).
    bool served()
    {
        // Any other answer, or none, counts as not served.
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
        // Field 2 of the payload is the urgent flag.
        fields[2] = urgentField;
        QVERIFY(deliver(payload(fields)));
        // Without this wait the file may not exist yet when the folder is listed.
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
        // Twenty-two lines, the date and time taken from the file itself because they depend on
        // the moment of arrival.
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
        // Six messages from one address usually arrive within the same second, so a name made only
        // of date, time and address would collide; the count below checks that none was replaced.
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
        // Two levels deep so that a name climbing out of OldMessages with "../.." still lands
        // below root, where filesBelow would see it.
        const QString programDir = root.filePath("a/b");
        QVERIFY(QDir().mkpath(programDir));
        writeSettings(programDir, "popUp");
        ProgramRunner program(programDir, net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        const QStringList before = filesBelow(root.path());
        // Parent steps, backslashes, an absolute path and control characters.
        const QStringList addresses = {"../../x", "..\\..\\y", QStringLiteral("/tmp/z\x01\x1b\t"),
                                       "../OldMessages/../../w"};
        for (const QString &address : addresses) {
            QStringList fields = sampleFields();
            fields[1] = address;
            QVERIFY(deliver(payload(fields)));
        }
        QVERIFY(served());
        QStringList added = filesBelow(root.path());
        // Removing the earlier files leaves only what the deliveries added.
        for (const QString &f : before)
            added.removeOne(f);
        QCOMPARE(added.size(), addresses.size());
        for (const QString &f : added)
            QVERIFY2(QRegularExpression("^a/b/OldMessages/[0-9A-Za-z._-]+\\.unr$").match(f).hasMatch(),
                     qPrintable(f));
        QVERIFY(program.isRunning());
    }

    // Unread messages left at a stop come back at the next start (the "folder" style makes each
    // a read file as it is announced); a damaged one among them is left untouched, and the
    // program runs.
    void unreadMessagesComeBackAtTheNextStart()
    {
        QTemporaryDir dir;
        writeSettings(dir.path(), "popUp");
        // Quotes and commas in the subject and name check that the text comes back byte for byte;
        // field 3 set marks the second as needing an acknowledgement.
        QStringList urgent = sampleFields(), mustAcknowledge = sampleFields();
        urgent[4] = "Re: \"Q3\", budget";
        mustAcknowledge[0] = "Smith, \"Bob\"";
        mustAcknowledge[3] = "1";
        mustAcknowledge[1] = "127.0.0.2";
        {
            // Scoped so this copy has stopped and its runner is gone before the next start.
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
        // A hand-made file of only six lines and no text, named in the program's own scheme.
        const QString damaged = QDir(dir.path()).filePath("OldMessages/1_2_2026-9_00_00_AM-10.0.0.9.unr");
        const QByteArray cut = testSupport::crlfLines({"Eve", "10.0.0.9", "1/2/2026", "9:00:00 AM", "", "0"});
        QVERIFY(testSupport::writeAll(damaged, cut));
        // Its modification time proves below that the restart did not rewrite it.
        const QDateTime damagedTime = QFileInfo(damaged).lastModified();

        writeSettings(dir.path(), "folder");
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QStringList expectedRead;
        for (const QString &name : unread)
            expectedRead << QString(name).replace(".unr", ".mes");
        QCOMPARE(received(dir.path(), "*.mes"), expectedRead);
        // The rename keeps the contents byte for byte.
        for (const QString &name : unread)
            QCOMPARE(testSupport::readAll(
                         QDir(dir.path()).filePath("OldMessages/" + QString(name).replace(".unr", ".mes"))),
                     contents[name]);
        QCOMPARE(received(dir.path(), "*.unr"), QStringList{QFileInfo(damaged).fileName()});
        QCOMPARE(testSupport::readAll(damaged), cut);
        QCOMPARE(QFileInfo(damaged).lastModified(), damagedTime);
        // The program still answers the probe after starting with the damaged file in the folder.
        QCOMPARE(tcpExchange(net->here(), loopback, 9001, "searchNet", false).answer,
                 QByteArray("Ann <127.0.0.1>"));
        QVERIFY(program.isRunning());
    }
};

QTEST_MAIN(sys_store)
#include "sys_store.moc"
