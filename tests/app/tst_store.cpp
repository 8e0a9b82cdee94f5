#include "app/frmServer.h"
#include "common/addressCases.h"
#include "common/sampleMessage.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/waitingSender.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "net/receiver.h"
#include "platform/Form.h"
#include "platform/PlainTextView.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"
#include "store/windowCascade.h"
#include "store/windowTextBudget.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cerrno>
#include <future>
#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<legacy::SyncKind>)

using testSupport::WaitingSender;

namespace
{
const QString S = QStringLiteral("`~`");
// The name every message of the harness's fixed clock (9/4/2026 10:30:15 AM) gets first.
const QString firstStem = QStringLiteral("OldMessages/9_4_2026-10_30_15_AM-");
const QString secondStem = QStringLiteral("OldMessages/9_4_2026-10_30_16_AM-");

QByteArray payload(const QStringList &fields)
{
    return legacy::toCp1252(fields.join(S));
}

using testSupport::sampleFields;
using testSupport::YourDataLines;

// Lines 3 and 4 of every message the harness's clock dates.
const QStringList arrival = {"9/4/2026", "10:30:15 AM"};

QList<frmServerWindow *> messageWindows()
{
    QList<frmServerWindow *> out;
    for (Form *f : Form::formsWithTag(QStringLiteral("ServerWindow")))
        out.append(qobject_cast<frmServerWindow *>(f));
    return out;
}

int messageBoxes()
{
    int n = 0;
    for (Form *f : Form::forms())
        n += qobject_cast<frmMessageBox *>(f) != nullptr;
    return n;
}

// Every file below dir (relative names), hidden ones included.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The message files of OldMessages/ (not its subfolders).
QStringList receivedFiles(const QString &dir)
{
    return QDir(QDir(dir).filePath("OldMessages")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A stored message file: lines 1-20 and the text lines.
QByteArray storedFile(const QStringList &lines1to20, const QStringList &text)
{
    return testSupport::crlfLines(lines1to20 + text);
}

QStringList standardLines(const QString &name, const QString &subject, const QString &time = "10:30:15 AM",
                          const QString &mustReply = "0")
{
    return {name, "10.0.0.5", "9/3/2026", time,  "",    mustReply, subject, "",    "",    "",
            "",   "",         "",         " 0 ", " 0 ", " 0 ",     " 0 ",   " 0 ", " 0 ", " 0 "};
}

bool setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Lets every message window go (a must-acknowledge window refuses to close otherwise).
void releaseWindows()
{
    for (frmServerWindow *w : messageWindows())
        w->mustReply = Flag(false);
}

// The start-up window in a program directory; every message window is let go before the
// shut-down, so none stays behind for the next test.
class Harness : public testSupport::ServerHarness
{
public:
    using ServerHarness::ServerHarness;
    ~Harness() { releaseWindows(); }
};

// Replaces the folder with a plain file of that name, so that nothing can be written in it.
bool blockFolder(const QString &path)
{
    return QDir(path).removeRecursively() && testSupport::writeAll(path, "in the way");
}
} // namespace

// Storing received messages and reopening unread ones, with the start-up window running in the
// test process in a temporary program directory and messages coming over real TCP.
class tst_store : public QObject
{
    Q_OBJECT
private slots:

    // --- SaveNewMessage ----------------------------------------------------------------------

    void savesTheWindowsFields_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("expected");
        const QStringList sample = sampleFields();
        QTest::newRow("urgent, telephoned and manual fax")
            << sample
            << testSupport::crlfLines({"Bob",      "127.0.0.1", "9/4/2026", "10:30:15 AM", "1",        "0",
                                       "Budget",   "Carl",      "Acme",     "A-17",        "555-1234", "12",
                                       "555-9999", " 1 ",       " 0 ",      " 0 ",         " 0 ",      " 0 ",
                                       " 0 ",      " 1 ",       "Line one", "Line two"});

        QStringList f = sample;
        f[2] = "0";
        f[3] = "1";
        f[11] = "0";
        f[12] = "1";
        f[17] = "x";
        f[18] = "";
        QTest::newRow("not urgent, must acknowledge, empty text")
            << f
            << testSupport::crlfLines({"Bob",      "127.0.0.1", "9/4/2026", "10:30:15 AM", "",         "1",
                                       "Budget",   "Carl",      "Acme",     "A-17",        "555-1234", "12",
                                       "555-9999", " 0 ",       " 1 ",      " 0 ",         " 0 ",      " 0 ",
                                       " 0 ",      " 0 ",       ""});

        f = sample;
        f[0] = "Smith, \"Bob\"";
        f[2] = "";
        f[3] = "yes";
        f[4] = "Re: \"Q3\", budget";
        f[18] = "GROUP MESSAGE:\r\n\r\nA `~` B, \"C\"\r\n";
        QTest::newRow("commas, quotes, separator in the text, group prefix")
            << f
            << testSupport::crlfLines({"Smith, \"Bob\"",
                                       "127.0.0.1",
                                       "9/4/2026",
                                       "10:30:15 AM",
                                       "",
                                       "yes",
                                       "Re: \"Q3\", budget",
                                       "Carl",
                                       "Acme",
                                       "A-17",
                                       "555-1234",
                                       "12",
                                       "555-9999",
                                       " 1 ",
                                       " 0 ",
                                       " 0 ",
                                       " 0 ",
                                       " 0 ",
                                       " 0 ",
                                       " 1 ",
                                       "GROUP MESSAGE:",
                                       "",
                                       "A `~` B, \"C\"",
                                       ""});

        // The text is stored exactly as it came: a lone line feed or carriage return stays inside
        // the line, and so does the no-break space (0xA0).
        f = sample;
        f[18] = QStringLiteral("one\ntwo\rthree") + QChar(0xA0) + QStringLiteral("end");
        QTest::newRow("line feeds, carriage returns, no-break space")
            << f
            << testSupport::crlfLines(
                   {"Bob",         "127.0.0.1", "9/4/2026",
                    "10:30:15 AM", "1",         "0",
                    "Budget",      "Carl",      "Acme",
                    "A-17",        "555-1234",  "12",
                    "555-9999",    " 1 ",       " 0 ",
                    " 0 ",         " 0 ",       " 0 ",
                    " 0 ",         " 1 ",       QStringLiteral("one\ntwo\rthree") + QChar(0xA0) + "end"});

        // Line breaks inside a field would move every later line: they become blanks.
        f = sample;
        f[0] = "Bob\r\nEvil";
        f[4] = "Sub\nject";
        QTest::newRow("line breaks inside fields")
            << f
            << testSupport::crlfLines({"Bob  Evil", "127.0.0.1", "9/4/2026", "10:30:15 AM", "1",        "0",
                                       "Sub ject",  "Carl",      "Acme",     "A-17",        "555-1234", "12",
                                       "555-9999",  " 1 ",       " 0 ",      " 0 ",         " 0 ",      " 0 ",
                                       " 0 ",       " 1 ",       "Line one", "Line two"});
    }
    void savesTheWindowsFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, expected);
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        harness.send(payload(fields));
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
        const QString path = harness.path(firstStem + "127.0.0.1.unr");
        QCOMPARE(receivedFiles(harness.dir()), QStringList{QFileInfo(path).fileName()});
        QCOMPARE(testSupport::readAll(path), expected);
        QCOMPARE(messageWindows().first()->outfile, path);
    }

    // A window that is only stored and counted never makes its controls; with or without them the
    // text is stored byte for byte as it was given.
    void storedTextWithOrWithoutControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF, LF, CR") << QStringLiteral("a\r\nb\nc\rd");
        QTest::newRow("LF CR, CR CR LF") << QStringLiteral("a\n\rb\r\r\nc");
        QTest::newRow("ends in CR") << QStringLiteral("end\r");
        QTest::newRow("only breaks") << QStringLiteral("\r\n\r\n\n");
        QTest::newRow("Unicode line and paragraph marks")
            << QStringLiteral("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c";
        QTest::newRow("frame marks") << QStringLiteral("a") + QChar(0xfdd0) + "b" + QChar(0xfdd1) + "c";
        QTest::newRow("NUL, tab, no-break space, object mark")
            << QStringLiteral("a") + QChar(0) + "\tb" + QChar(0xA0) + QChar(0xfffc) + "c";
        QTest::newRow("empty") << QString();
    }
    void storedTextWithOrWithoutControls()
    {
        QFETCH(QString, text);
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        QByteArray stored[2];
        for (int built = 0; built < 2; ++built) {
            QPointer<frmServerWindow> w = new frmServerWindow();
            if (built)
                w->ensureControls();
            Message content;
            content.txtSubject = QStringLiteral("Budget");
            content.messageDate = QStringLiteral("9/4/2026");
            content.messageTime = QStringLiteral("10:30:15 AM");
            content.check(Check::WantsToSeeYou) = Flag(true);
            content.txtMessage = text;
            w->fillMessage(content);
            w->SaveNewMessage();
            QCOMPARE(w->hasControls(), bool(built));
            QVERIFY(!w->outfile.isEmpty());
            stored[built] = testSupport::readAll(w->outfile);
            // Line 21 on holds the text exactly as it was given, then CR LF.
            QVERIFY(stored[built].endsWith(" 0 \r\n" + legacy::toCp1252(text) + "\r\n"));
            // Making the controls afterwards shows what was filled in.
            QCOMPARE(w->lblSubject->text(), QStringLiteral("Budget"));
            QCOMPARE(w->lblTimeReceived->text(), QStringLiteral("10:30:15 AM"));
            QVERIFY(!w->wantsToSeeYouChecked->isHidden());
            QVERIFY(w->telephonedChecked->isHidden());
            w->unload(CloseReason::Code);
        }
        QCOMPARE(stored[0], stored[1]);
    }

    // Two messages from one address within one second: the second takes the next second's name.
    void sameSecondGivesTwoFiles()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        QStringList first = sampleFields(), second = sampleFields();
        first[4] = "first";
        second[4] = "second";
        harness.send(payload(first));
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
        harness.send(payload(second));
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 2, 10000);
        const QString a = harness.path(firstStem + "127.0.0.1.unr");
        const QString b = harness.path("OldMessages/9_4_2026-10_30_16_AM-127.0.0.1.unr");
        QCOMPARE(receivedFiles(harness.dir()),
                 (QStringList{QFileInfo(a).fileName(), QFileInfo(b).fileName()}));
        const Result<QStringList> firstLines = legacy::readLines(a);
        QVERIFY(firstLines);
        QCOMPARE(firstLines->value(6), QString("first"));
        const Result<QStringList> secondLines = legacy::readLines(b);
        QVERIFY(secondLines);
        const QStringList &lines = *secondLines;
        QCOMPARE(lines.value(6), QString("second"));
        QCOMPARE(lines.value(3), QString("10:30:15 AM")); // the arrival time itself is kept
        QCOMPARE(messageWindows()[1]->outfile, b);
    }

    // The sender's address comes from outside: it never leads a file out of OldMessages/.
    void foreignAddressStaysInTheFolder_data() { addressCases::addRows(); }
    void foreignAddressStaysInTheFolder()
    {
        QFETCH(QString, address);
        QFETCH(QString, part);
        QTemporaryDir root;
        const QString programDir = root.filePath("program/inner");
        QVERIFY(QDir().mkpath(programDir));
        {
            Harness harness(programDir);
            harness.writeSettings("Ann", "127.0.0.1");
            harness.start();
            const QStringList before = filesBelow(root.path());
            QStringList fields = sampleFields();
            fields[1] = address;
            harness.send(payload(fields));
            QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
            QStringList added = filesBelow(root.path());
            for (const QString &f : before)
                added.removeOne(f);
            QCOMPARE(added, QStringList{"program/inner/" + firstStem + part + ".unr"});
            QStringList lines;
            const Result<QStringList> linesRead =
                legacy::readLines(harness.path(added.first().mid(QStringLiteral("program/inner/").size())));
            QVERIFY(linesRead);
            lines = *linesRead;
            // The address itself is kept, as the wire delivered it: the listener takes line
            // breaks out of every field (each becomes a blank) before anything is stored.
            QString delivered = address;
            delivered.replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            QCOMPARE(lines.value(1), delivered);
        }
    }

    // A message that cannot be stored is reported once and shown in its window whatever the
    // style (its window holds the only copy); no partial file stays.
    void writeFailureIsReported_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("popUp") << "popUp";
        QTest::newRow("min") << "min";
        QTest::newRow("countBox") << "countBox";
        QTest::newRow("folder") << "folder";
    }
    void writeFailureIsReported()
    {
        QFETCH(QString, style);
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1", style);
        harness.start();
        QVERIFY(blockFolder(harness.path("OldMessages")));
        harness.send(payload(sampleFields()));
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
        frmServerWindow *window = messageWindows().first();
        QVERIFY(window->outfile.isEmpty());
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        QCOMPARE(window->txtMessage->toPlainText(), QStringLiteral("Line one\r\nLine two"));
        // Not counted: the counter box is for messages that are stored.
        QVERIFY(!Form::existingSingle<frmCounterBox>());
        QVERIFY2(frmMessageBox::shownText().startsWith("The message from Bob could not be saved.\n"),
                 qPrintable(frmMessageBox::shownText()));
        QCOMPARE(messageBoxes(), 1);
        QCOMPARE(testSupport::readAll(harness.path("OldMessages")), QByteArray("in the way"));
        // The listener goes on.
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
    }

    // Messages whose data or folder entry does not reach the disk are not stored: each is shown in
    // its window whatever the style (the only copy), not counted, and its sender, who waits for
    // the end of the connection, sees it reset instead of closed, so that it does not take the
    // message for stored. Messages that are stored end with an orderly close.
    void failedSyncIsNotTakenForStored_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<std::optional<legacy::SyncKind>>("failing");
        QTest::newRow("folder, stored") << "folder" << std::optional<legacy::SyncKind>();
        QTest::newRow("folder, data sync fails") << "folder" << std::optional(legacy::SyncKind::Data);
        QTest::newRow("popUp, data sync fails") << "popUp" << std::optional(legacy::SyncKind::Data);
        QTest::newRow("folder, folder sync fails") << "folder" << std::optional(legacy::SyncKind::Folder);
        QTest::newRow("countBox, folder sync fails") << "countBox" << std::optional(legacy::SyncKind::Folder);
    }
    void failedSyncIsNotTakenForStored()
    {
        QFETCH(QString, style);
        QFETCH(std::optional<legacy::SyncKind>, failing);
        const bool syncFails = failing.has_value();
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1", style);
        harness.start();
        std::optional<testSupport::FailingSyncs> failingSyncs;
        if (failing)
            failingSyncs.emplace(*failing);
        // Two senders at once: their messages are stored together.
        const QStringList first = sampleFields();
        QStringList second = sampleFields();
        second.last() = "The second";
        const WaitingSender one(harness.port(), payload(first));
        const WaitingSender two(harness.port(), payload(second));
        const QString expectedEnd = syncFails ? "reset" : "closed";
        QTRY_COMPARE_WITH_TIMEOUT(one.end(), expectedEnd, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(two.end(), expectedEnd, 10000);
        const QStringList stored = filesBelow(harness.path("OldMessages"));
        if (!syncFails) {
            QCOMPARE(stored.size(), 2);
            // Counted when the windows' thread comes to them, which may be a moment after the close.
            QTRY_VERIFY_WITH_TIMEOUT(Form::existingSingle<frmCounterBox>(), 10000);
            QVERIFY(messageWindows().isEmpty());
            return;
        }
        QCOMPARE(stored, QStringList());
        QVERIFY(!Form::existingSingle<frmCounterBox>());
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 2, 10000);
        QStringList texts;
        for (frmServerWindow *window : messageWindows()) {
            QVERIFY(window->outfile.isEmpty());
            QVERIFY(window->isVisible());
            texts << window->txtMessage->toPlainText();
        }
        texts.sort();
        QCOMPARE(texts, (QStringList{"Line one\r\nLine two", "The second"}));
        QVERIFY2(frmMessageBox::shownText().startsWith("The message from Bob could not be saved.\n"),
                 qPrintable(frmMessageBox::shownText()));
        QCOMPARE(messageBoxes(), 1);
        // The listener goes on.
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
    }

    // --- LowMemSave --------------------------------------------------------------------------

    // A message that gets no window is stored again as a read message; on a slow disk that never
    // holds up the windows.
    void lowMemoryStoresTheRequestAsRead_data()
    {
        QTest::addColumn<int>("syncMs"); // 0: the disk as it is
        QTest::newRow("healthy disk") << 0;
        QTest::newRow("slow disk") << 1500;
    }
    void lowMemoryStoresTheRequestAsRead()
    {
        QFETCH(int, syncMs);
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        std::optional<testSupport::SlowSyncs> slow;
        if (syncMs)
            slow.emplace(syncMs);
        const testSupport::Ticker ticker;
        program().failNextWindowSetUps(1);
        QStringList fields = sampleFields();
        fields[2] = "0";
        fields[4] = "Sub\r\nject";
        harness.send(payload(fields));
        // Stored unread first, then stored again as read (a second later in its name, the first
        // second being taken) once no window could be set up, and the unread file removed.
        const QString path = harness.path(secondStem + "127.0.0.1.mes");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 30000);
        QCOMPARE(testSupport::readAll(path),
                 testSupport::crlfLines(
                     {"Bob",  "127.0.0.1", "9/4/2026", "10:30:15 AM", "0", "0", "Sub  ject", "Carl", "Acme",
                      "A-17", "555-1234",  "12",       "555-9999",    "1", "0", "0",         "0",    "0",
                      "0",    "1",         "Line one", "Line two"}));
        QTRY_COMPARE(receivedFiles(harness.dir()), QStringList{QFileInfo(path).fileName()});
        QVERIFY(messageWindows().isEmpty());
        QVERIFY2(ticker.longestGap() < 700, qPrintable(QString::number(ticker.longestGap())));
    }

    // Until a message that got no window is stored again, its text counts against the listener's
    // bound of messages handed over: a disk slower than the network holds up the storing of the
    // next messages instead of piling them up in memory.
    void lowMemoryTextCountsUntilStored()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        std::promise<void> diskBack;
        programState().fileWork.run([done = diskBack.get_future().share()] { done.wait(); }); // a slow disk
        auto release = qScopeGuard([&] { diskBack.set_value(); });
        const qint64 before = server->winsock->handedOver();
        Message received;
        received.fromName = QStringLiteral("Bob");
        received.fromAddress = QStringLiteral("127.0.0.1");
        received.txtMessage = QString(100000, u'x');
        server->LowMemSave(received);
        QCOMPARE(server->winsock->handedOver() - before, WindowTextBudget::cost(received));
        release.dismiss();
        diskBack.set_value();
        QTRY_COMPARE(server->winsock->handedOver(), before);
        QCOMPARE(frmMessageBox::shownText(), QString());
        QCOMPARE(receivedFiles(harness.dir()).size(), 1);
    }

    // A message stored again as read that cannot be stored is reported. One that came over the
    // network and got no window keeps its unread file, the only copy on the disk, as it was: it
    // comes back at the next start.
    void lowMemorySaveFailureIsReported_data()
    {
        QTest::addColumn<QString>("failure"); // "folder in the way", or the sync that fails
        QTest::newRow("folder in the way, nothing stored before") << "folder in the way";
        QTest::newRow("stored unread, data sync fails") << "data";
        QTest::newRow("stored unread, folder sync fails") << "folder";
    }
    void lowMemorySaveFailureIsReported()
    {
        QFETCH(QString, failure);
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        frmServer *server = harness.start();
        if (failure == QStringLiteral("folder in the way")) {
            QVERIFY(blockFolder(harness.path("OldMessages")));
            Message received;
            received.fromName = QStringLiteral("Bob");
            received.fromAddress = QStringLiteral("127.0.0.1");
            received.txtMessage = QStringLiteral("Hello");
            server->LowMemSave(received);
            QTRY_VERIFY2(frmMessageBox::shownText().startsWith("A received message could not be saved.\n"),
                         qPrintable(frmMessageBox::shownText()));
            QCOMPARE(testSupport::readAll(harness.path("OldMessages")), QByteArray("in the way"));
            return;
        }
        // The windows' disk thread is held until the message is stored unread and its sender has
        // seen the orderly close; only its storing again as read then meets the failing disk.
        std::promise<void> diskBack;
        programState().fileWork.run([done = diskBack.get_future().share()] { done.wait(); });
        auto release = qScopeGuard([&] { diskBack.set_value(); });
        program().failNextWindowSetUps(1);
        const WaitingSender sender(harness.port(), payload(sampleFields()));
        QTRY_COMPARE_WITH_TIMEOUT(sender.end(), QStringLiteral("closed"), 10000);
        const QStringList unread = testSupport::unreadStored(harness.dir());
        QCOMPARE(unread.size(), 1);
        const QString unreadFile = harness.path(QStringLiteral("OldMessages/") + unread.first());
        const QByteArray unreadBytes = testSupport::readAll(unreadFile);
        QVERIFY(unreadBytes.endsWith("Line one\r\nLine two\r\n"));
        std::optional<testSupport::FailingSyncs> failingSyncs(std::in_place, failure == QStringLiteral("data")
                                                                                 ? legacy::SyncKind::Data
                                                                                 : legacy::SyncKind::Folder);
        release.dismiss();
        diskBack.set_value();
        QTRY_VERIFY2_WITH_TIMEOUT(
            frmMessageBox::shownText().startsWith("A received message could not be saved.\n"),
            qPrintable(frmMessageBox::shownText()), 10000);
        programState().fileWork.finish();
        failingSyncs.reset();
        QVERIFY(messageWindows().isEmpty());
        // The unread file alone, as it was; no read copy was left behind.
        QCOMPARE(receivedFiles(harness.dir()), unread);
        QCOMPARE(testSupport::readAll(unreadFile), unreadBytes);
    }

    // --- openMessage at start-up -------------------------------------------------------------

    void reopensWithFieldsTicksAndText_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("urgent");
        QTest::addColumn<QString>("mustReply");
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<QString>("text");

        QStringList lines = {"Smith, \"Bob\"",
                             "10.0.0.5",
                             "9/3/2026",
                             "4:05:09 PM",
                             "1",
                             "0",
                             "Re: \"Q3\", budget",
                             "Carl, Jr.",
                             "\"Acme\"",
                             "A-17",
                             "555-1234",
                             "12",
                             "555-9999",
                             " 1 ",
                             " 0 ",
                             " 0 ",
                             " 0 ",
                             " 0 ",
                             " 0 ",
                             " 1 "};
        QTest::newRow("commas and quotes, three text lines")
            << storedFile(lines, {"Line one", "Line, \"two\"", "three"}) << "1"
            << "0" << QList<bool>{true, false, false, false, false, false, true}
            << "Line one\nLine, \"two\"\nthree";

        lines[4] = "";
        lines[5] = " 1 ";
        QTest::newRow("must acknowledge, empty text")
            << storedFile(lines, {""}) << ""
            << "1" << QList<bool>{true, false, false, false, false, false, true} << "";

        lines[4] = "0";
        lines[5] = "";
        lines[13] = "1";
        lines[14] = "yes";
        lines[15] = " 1";
        lines[16] = "";
        lines[17] = "2";
        lines[18] = " 1 ";
        lines[19] = "0";
        QTest::newRow("flags in every written form")
            << storedFile(lines, {"x"}) << ""
            << "" << QList<bool>{true, false, true, false, false, true, false} << "x";

        QTest::newRow("group message")
            << storedFile(lines, {"GROUP MESSAGE:", "", "Hello"}) << ""
            << "" << QList<bool>{true, false, true, false, false, true, false} << "GROUP MESSAGE:\n\nHello";

        // A lone line feed stays inside its line; the window shows it as a line break too.
        QTest::newRow("line feed inside a line")
            << storedFile(lines, {"a\nb", "c"}) << ""
            << "" << QList<bool>{true, false, true, false, false, true, false} << "a\nb\nc";
    }
    void reopensWithFieldsTicksAndText()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, urgent);
        QFETCH(QString, mustReply);
        QFETCH(QList<bool>, ticks);
        QFETCH(QString, text);
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        const QString path = harness.path("OldMessages/9_3_2026-4_05_09_PM-10.0.0.5.unr");
        QVERIFY(testSupport::writeAll(path, file));
        frmServer *server = harness.startAndReopen();
        QVERIFY(!program().programEnded());
        QCOMPARE(messageWindows().size(), 1);
        frmServerWindow *window = messageWindows().first();
        QStringList lines;
        const Result<QStringList> linesRead = legacy::readLines(path);
        QVERIFY(linesRead);
        lines = *linesRead;
        QCOMPARE(server->curFile, path);
        QCOMPARE(window->outfile, path);
        QCOMPARE(window->fromName, lines[0]);
        QCOMPARE(window->fromAddress, lines[1]);
        QVERIFY2(window->windowTitle().startsWith("From: " + lines[0] + " - " + lines[3]),
                 qPrintable(window->windowTitle()));
        QCOMPARE(window->lblDateReceived->text(), lines[2]);
        QCOMPARE(window->lblTimeReceived->text(), lines[3]);
        QCOMPARE(window->urgent, urgent == QLatin1String("1"));
        QCOMPARE(window->mustReply.text(), mustReply);
        QCOMPARE(window->mustAcknowledgeChecked->isVisibleTo(window), mustReply == "1");
        QCOMPARE(window->mustAcknowledgeLabel->isVisibleTo(window), mustReply == "1");
        const QList<DrawnControl *> captions = {
            window->lblSubject,  window->lblName, window->lblCompany, window->lblAccountNum,
            window->lblPhoneNum, window->lblExt,  window->lblFaxNum};
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(captions[i]->text(), lines[6 + i]);
        const auto pictures = window->checkedPictures();
        for (size_t i = 0; i < pictures.size(); ++i)
            QCOMPARE(pictures[i]->isVisibleTo(window), ticks[qsizetype(i)]);
        QCOMPARE(window->txtMessage->toPlainText(), text);
        // Announced in the pop-up way, placed by the cascade, and the file is left as it was.
        QVERIFY(window->isVisible());
        const int SW = legacy::screenWidthTwips(), SH = legacy::screenHeightTwips();
        QCOMPARE(window->t, SH * (SW < 12000 ? 0.14 : 0.3));
        QCOMPARE(window->l, SW * (SW < 12000 ? 0.445 : 0.56));
        QCOMPARE(programState().cascade.h, 300.0);
        QCOMPARE(testSupport::readAll(path), file);
        QCOMPARE(receivedFiles(harness.dir()), QStringList{QFileInfo(path).fileName()});
    }

    // A reopened must-acknowledge message refuses its close box until it is acknowledged; then
    // the close box makes it a read file.
    void reopenedMustAcknowledgeRefusesToClose()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        const QString path = harness.path("OldMessages/9_3_2026-10_30_15_AM-10.0.0.5.unr");
        const QByteArray bytes = storedFile(standardLines("Bob", "ack me", "10:30:15 AM", "1"), {"text"});
        QVERIFY(testSupport::writeAll(path, bytes));
        harness.startAndReopen();
        QCOMPARE(messageWindows().size(), 1);
        QPointer<frmServerWindow> window = messageWindows().first();
        QVERIFY(window->isVisible());
        QVERIFY(!window->unload(CloseReason::User));
        QCOMPARE(frmMessageBox::shownText(), QString("You must acknowledge or reply to this message!"));
        QVERIFY(!window->unload(CloseReason::Code));
        QCOMPARE(testSupport::readAll(path), bytes);
        window->mustReply = Flag(false); // what Acknowledge and Reply do
        QVERIFY(window->unload(CloseReason::User));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(testSupport::readAll(harness.path("OldMessages/9_3_2026-10_30_15_AM-10.0.0.5.mes")), bytes);
    }

    // In the "folder" style every reopened message becomes a read file at once, unchanged.
    void folderStyleReadsReopenedFilesAtOnce()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1", "folder");
        const QStringList names = {"9_3_2026-10_30_10_AM-10.0.0.5", "9_3_2026-10_30_11_AM-10.0.0.6"};
        QList<QByteArray> contents;
        for (const QString &name : names) {
            contents << storedFile(standardLines("Bob", name, "10:30:15 AM", "1"), {"text"});
            QVERIFY(testSupport::writeAll(harness.path("OldMessages/" + name + ".unr"), contents.last()));
        }
        harness.startAndReopen();
        QVERIFY(!program().programEnded());
        QCOMPARE(receivedFiles(harness.dir()), (QStringList{names[0] + ".mes", names[1] + ".mes"}));
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(testSupport::readAll(harness.path("OldMessages/" + names[i] + ".mes")), contents[i]);
        // Filed and counted, with no window.
        QVERIFY(messageWindows().isEmpty());
        QVERIFY(Form::existingSingle<frmCounterBox>());
        QCOMPARE(Form::existingSingle<frmCounterBox>()->messages->text(), QString("2"));
    }

    // A message left unread at a stop comes back with what its first window showed.
    void unreadMessageComesBackAfterAStop()
    {
        QTemporaryDir dir;
        QStringList fields = sampleFields();
        fields[0] = "Smith, \"Bob\"";
        fields[3] = "1";
        fields[4] = "Re: \"Q3\", budget";
        fields[6] = "\"Acme\", Inc.";
        fields[18] = "First, \"line\"\r\n\r\nthird";
        struct Seen {
            QString title, fromName, fromAddress;
            bool urgent;
            QString mustReply, date, time, subject, company, text;
            QList<bool> ticks;
        } first;
        auto seen = [](frmServerWindow *w) {
            Seen s{w->windowTitle(),
                   w->fromName,
                   w->fromAddress,
                   w->urgent,
                   w->mustReply.text(),
                   w->lblDateReceived->text(),
                   w->lblTimeReceived->text(),
                   w->lblSubject->text(),
                   w->lblCompany->text(),
                   w->txtMessage->toPlainText(),
                   {}};
            for (DrawnControl *p : w->checkedPictures())
                s.ticks << p->isVisibleTo(w);
            return s;
        };
        {
            Harness harness(dir.path());
            harness.writeSettings("Ann", "127.0.0.1");
            harness.startAndReopen();
            harness.send(payload(fields));
            QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
            first = seen(messageWindows().first());
        } // the program stops; the message stays unread
        const QString path = QDir(dir.path()).filePath(firstStem + "127.0.0.1.unr");
        QVERIFY(QFileInfo::exists(path));
        Harness harness(dir.path());
        harness.clock.at = harness.clock.at.addDays(1);
        harness.startAndReopen();
        QCOMPARE(messageWindows().size(), 1);
        const Seen again = seen(messageWindows().first());
        QCOMPARE(again.title, first.title);
        QCOMPARE(again.fromName, first.fromName);
        QCOMPARE(again.fromAddress, first.fromAddress);
        QCOMPARE(again.urgent, first.urgent);
        QCOMPARE(again.mustReply, first.mustReply);
        QCOMPARE(again.date, first.date);
        QCOMPARE(again.time, first.time);
        QCOMPARE(again.subject, first.subject);
        QCOMPARE(again.company, first.company);
        // Reopened, the text's lines are joined by line feeds.
        QCOMPARE(again.text, QString(first.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(again.ticks, first.ticks);
        QCOMPARE(receivedFiles(harness.dir()), QStringList{QFileInfo(path).fileName()});
    }

    // Oldest first, the name deciding between equal times.
    void unreadFilesInFixedOrder()
    {
        QTemporaryDir dir;
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const QList<QPair<QString, int>> files = {{"b.unr", 10}, {"a.unr", 10}, {"c.unr", 5},
                                                  {"d.unr", 20}, {"e.mes", 1},  {"f.unr.tmp", 1}};
        for (const auto &[name, seconds] : files) {
            const QString path = QDir(dir.path()).filePath("OldMessages/" + name);
            QVERIFY(testSupport::writeAll(path, "x"));
            QVERIFY(setModified(path, base.addSecs(seconds)));
        }
        QVERIFY(QDir().mkpath(QDir(dir.path()).filePath("OldMessages/folder.unr")));
        QCOMPARE(frmServer::unreadMessageFiles(dir.path()),
                 (QStringList{"c.unr", "a.unr", "b.unr", "d.unr"}));
        QVERIFY(frmServer::unreadMessageFiles(QDir(dir.path()).filePath("missing")).isEmpty());
    }

    // Start-up reopens them oldest first and stacks them by the cascade; the first message
    // that arrives afterwards goes on from there.
    void startUpReopensOldestFirst()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const QStringList subjects = {"newest", "oldest", "middle"};
        const QList<int> ages = {0, 20, 10};
        for (int i = 0; i < subjects.size(); ++i) {
            const QString path =
                harness.path(QStringLiteral("OldMessages/9_3_2026-10_30_1%1_AM-10.0.0.5.unr").arg(i));
            QVERIFY(testSupport::writeAll(path, storedFile(standardLines("Bob", subjects[i]), {"text"})));
            QVERIFY(setModified(path, base.addSecs(-ages[i])));
        }
        harness.startAndReopen();
        const auto windows = messageWindows();
        QCOMPARE(windows.size(), 3);
        QCOMPARE(windows[0]->lblSubject->text(), QString("oldest"));
        QCOMPARE(windows[1]->lblSubject->text(), QString("middle"));
        QCOMPARE(windows[2]->lblSubject->text(), QString("newest"));
        const int SH = legacy::screenHeightTwips(), SW = legacy::screenWidthTwips();
        const double topFactor = SW < 12000 ? 0.14 : 0.3;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(windows[i]->t, 300 * i + SH * topFactor);
        QCOMPARE(programState().cascade.h, 900.0);
        harness.send(payload(sampleFields()));
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 4, 10000);
        QCOMPARE(messageWindows().last()->t, 900 + SH * topFactor);
    }

    // The listener serves before the unread messages come back: when start-up is over no
    // unread window is open yet, a probe is answered and a message stored while they are being
    // reopened, and in the end every unread message and the new one have one window each.
    void startUpServesBeforeReopening()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        constexpr int unread = 200;
        for (int i = 0; i < unread; ++i) {
            const QString path = harness.path(QStringLiteral("OldMessages/9_3_2026-10_%1_%2_AM-10.0.0.5.unr")
                                                  .arg(10 + i / 60)
                                                  .arg(i % 60, 2, 10, QChar(u'0')));
            QVERIFY(testSupport::writeAll(
                path, storedFile(standardLines("Bob", QStringLiteral("old %1").arg(i)), {"text"})));
        }
        frmServer *server = harness.start();
        QVERIFY(server->reopeningUnread());
        QVERIFY(messageWindows().isEmpty());
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
        QStringList fields = sampleFields();
        fields[4] = "new";
        harness.send(payload(fields));
        QTRY_VERIFY_WITH_TIMEOUT(!server->reopeningUnread(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), unread + 1, 10000);
        QStringList subjects;
        for (frmServerWindow *w : messageWindows())
            subjects << w->lblSubject->text();
        subjects.sort();
        subjects.removeDuplicates();
        QCOMPARE(subjects.size(), unread + 1);
        QVERIFY(subjects.contains("new"));
        QCOMPARE(receivedFiles(harness.path(".")).filter(".unr").size(), unread + 1);
    }

    // Damaged unread files stay as they are, one notice names them all, and start-up goes on.
    void damagedFilesAreLeftAndReportedOnce()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const QStringList names = {"9_3_2026-10_30_10_AM-10.0.0.5.unr", "9_3_2026-10_30_11_AM-10.0.0.6.unr",
                                   "9_3_2026-10_30_12_AM-10.0.0.7.unr", "9_3_2026-10_30_13_AM-10.0.0.8.unr"};
        const QList<QByteArray> contents = {
            storedFile(standardLines("Bob", "good one"), {"text"}),
            storedFile(standardLines("Eve", "cut").mid(0, 12), {}),
            QByteArray(),
            storedFile(standardLines("Carl", "good two"), {"text"}),
        };
        QList<QDateTime> times;
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(testSupport::writeAll(harness.path("OldMessages/" + names[i]), contents[i]));
            times << base.addSecs(i);
            QVERIFY(setModified(harness.path("OldMessages/" + names[i]), times.last()));
        }
        frmServer *server = harness.startAndReopen();
        QVERIFY(!program().programEnded());
        QVERIFY(server->winsock->isListening());
        QVERIFY(server->startSettings);
        const auto windows = messageWindows();
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[0]->lblSubject->text(), QString("good one"));
        QCOMPARE(windows[1]->lblSubject->text(), QString("good two"));
        QCOMPARE(programState().cascade.h, 600.0);
        QTRY_COMPARE(messageBoxes(), 1);
        const QString notice = frmMessageBox::shownText();
        QVERIFY2(notice.contains(names[1]) && notice.contains(names[2]), qPrintable(notice));
        QVERIFY(!notice.contains(names[0]) && !notice.contains(names[3]));
        QCOMPARE(notice.count('\n'), 2);
        for (int i = 1; i <= 2; ++i) {
            const QString path = harness.path("OldMessages/" + names[i]);
            QCOMPARE(testSupport::readAll(path), contents[i]);
            QCOMPARE(QFileInfo(path).lastModified(), times[i]);
        }
        QCOMPARE(receivedFiles(harness.dir()), names);
        // No dialog held up start-up, and the program serves messages.
        QVERIFY(harness.runner.shown.isEmpty());
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
        QTest::qWait(100);
        QCOMPARE(frmMessageBox::shownText(), notice);
    }

    // Start-up reads nothing without bound and skips nothing silently: files that are no regular
    // files, files past their limit and stored files whose names are not valid in the file-name
    // encoding are named in the notice and left as they are. A message that a stop cut off after
    // it was written whole comes back unread; one cut off while it was written is removed.
    void startUpNamesWhatItCannotRead()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        const QString zeroLink = harness.path("OldMessages/9_3_2026-10_30_10_AM-10.0.0.5.unr");
        const QString tooLong = harness.path("OldMessages/9_3_2026-10_30_11_AM-10.0.0.6.unr");
        const QByteArray badName =
            QFile::encodeName(harness.path("OldMessages/9_3_2026-10_30_12_AM-")) + "\xff.unr";
        QVERIFY(QDir().mkpath(harness.path("OldMessages")));
        QVERIFY(QFile::link("/dev/zero", zeroLink));
        const QByteArray longFile =
            storedFile(standardLines("Bob", "long"), {QString(messageFile::fileLimit, 'x')});
        QVERIFY(testSupport::writeAll(tooLong, longFile));
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(
            testSupport::writeAll(harness.path("employee.dat"), QByteArray(legacy::dataFileLimit + 1, 'x')));
        QVERIFY(QFile::link("/dev/zero", harness.path("position.dat")));
        const QByteArray whole = storedFile(standardLines("Dora", "recovered"), {"text"});
        const QString intended = "9_3_2026-10_30_13_AM-10.0.0.9.unr";
        QVERIFY(testSupport::writeAll(
            harness.path("OldMessages/" +
                         messageFile::temporaryName("0123456789abcdef", whole.size(), intended)),
            whole));
        QVERIFY(testSupport::writeAll(
            harness.path("OldMessages/" +
                         messageFile::temporaryName("1123456789abcdef", whole.size(), intended)),
            whole.left(40)));

        frmServer *server = harness.startAndReopen();
        QVERIFY(!program().programEnded());
        QVERIFY(server->winsock->isListening());
        const auto windows = messageWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows[0]->lblSubject->text(), QString("recovered"));
        QCOMPARE(windows[0]->outfile, harness.path("OldMessages/" + intended));
        QTRY_COMPARE(messageBoxes(), 1);
        const QString notice = frmMessageBox::shownText();
        for (const QString &named :
             {zeroLink, tooLong, harness.path("employee.dat"), harness.path("position.dat"),
              harness.path("OldMessages/9_3_2026-10_30_12_AM-")})
            QVERIFY2(notice.contains(named), qPrintable(named + " not in: " + notice));
        QVERIFY(QFileInfo(zeroLink).isSymLink());
        QCOMPARE(testSupport::readAll(tooLong), longFile);
        QCOMPARE(QFileInfo(harness.path("employee.dat")).size(), legacy::dataFileLimit + 1);
        QVERIFY(QDir(harness.path("OldMessages"))
                    .entryList({".dorvane-*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
    }

    // Data files that can be read but are damaged are named at start-up, together in one notice,
    // and left byte for byte.
    void startUpNamesDamagedDataFiles()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        QByteArray binary(int(legacy::dataFileLimit), Qt::Uninitialized);
        for (qsizetype i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 7919 + i / 13) & 0xff);
        QByteArray garbage;
        for (int i = 0; i < 1000; ++i)
            garbage += "garbage " + QByteArray::number(i) + "\r\n";
        const QByteArray position = "top\r\n1e300\r\nNaN\r\n 4 \r\n 5 \r\n 6 \r\n";
        QVERIFY(testSupport::writeAll(harness.path("employee.dat"), binary));
        QVERIFY(testSupport::writeAll(harness.path("groups.dat"), garbage));
        QVERIFY(testSupport::writeAll(harness.path("position.dat"), position));

        harness.startAndReopen();
        QVERIFY(!program().programEnded());
        QTRY_COMPARE(messageBoxes(), 1);
        QTRY_VERIFY2(frmMessageBox::shownText().contains("position.dat is damaged"),
                     qPrintable(frmMessageBox::shownText()));
        const QString notice = frmMessageBox::shownText();
        for (const char *named :
             {"The address book employee.dat is damaged", "groups.dat is damaged: it holds 1000 lines",
              "position.dat is damaged: line 1 holds no place"})
            QVERIFY2(notice.contains(QString::fromLatin1(named)), qPrintable(notice));
        QVERIFY(testSupport::readAll(harness.path("employee.dat")) == binary);
        QVERIFY(testSupport::readAll(harness.path("groups.dat")) == garbage);
        QCOMPARE(testSupport::readAll(harness.path("position.dat")), position);
    }

    // An own name that holds the separator (typed into yourdata.dat by hand) is told at start-up,
    // once, in the same notice as the damage found at the same time; the file is left as it is.
    void startUpNamesAnOwnNameHoldingTheSeparator()
    {
        Harness harness;
        harness.writeSettings("Ann`~`Smith", "127.0.0.1");
        const QByteArray settings = testSupport::readAll(harness.path("yourdata.dat"));
        QByteArray garbage;
        for (int i = 0; i < 1000; ++i)
            garbage += "garbage " + QByteArray::number(i) + "\r\n";
        QVERIFY(testSupport::writeAll(harness.path("groups.dat"), garbage));

        harness.startAndReopen();
        QVERIFY(!program().programEnded());
        QTRY_COMPARE(messageBoxes(), 1);
        QTRY_VERIFY2(frmMessageBox::shownText().contains("groups.dat is damaged"),
                     qPrintable(frmMessageBox::shownText()));
        QVERIFY2(
            frmMessageBox::shownText().contains(
                "Your name in the settings holds \"`~`\", which cannot be sent. Until it is changed on the "
                "\"Address\" page of the settings, no message can be sent."),
            qPrintable(frmMessageBox::shownText()));
        QTest::qWait(200);
        QCOMPARE(messageBoxes(), 1);
        QCOMPARE(testSupport::readAll(harness.path("yourdata.dat")), settings);
    }

    // A window that cannot be set up leaves its message unread for the next start.
    void lowMemoryLeavesTheFileUnread()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const QString first = harness.path("OldMessages/9_3_2026-10_30_10_AM-10.0.0.5.unr");
        const QString second = harness.path("OldMessages/9_3_2026-10_30_11_AM-10.0.0.5.unr");
        QVERIFY(testSupport::writeAll(first, storedFile(standardLines("Bob", "first"), {"text"})));
        QVERIFY(testSupport::writeAll(second, storedFile(standardLines("Bob", "second"), {"text"})));
        QVERIFY(setModified(first, base));
        QVERIFY(setModified(second, base.addSecs(1)));
        program().failNextWindowSetUps(1);
        harness.startAndReopen();
        QVERIFY(!program().programEnded());
        QCOMPARE(messageWindows().size(), 1);
        QCOMPARE(messageWindows().first()->lblSubject->text(), QString("second"));
        QCOMPARE(programState().cascade.h, 300.0);
        QCOMPARE(receivedFiles(harness.dir()),
                 (QStringList{QFileInfo(first).fileName(), QFileInfo(second).fileName()}));
    }

    // --- Messages counted without a window ---------------------------------------------------

    // In the "countBox" style a message gets its window only when the counter box reveals it: in
    // the order the messages came, at the cascade place of its arrival, with the settings of its
    // arrival and all that a window shown at once holds.
    void countedMessagesGetTheirWindowsWhenRevealed()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1", "countBox");
        frmServer *server = harness.start();
        const QStringList subjects{"one", "two", "three"};
        for (int i = 0; i < subjects.size(); ++i) {
            QStringList fields = sampleFields();
            fields[0] = QStringLiteral("Bob %1").arg(i);
            fields[2] = i == 1 ? "1" : "0";
            fields[3] = i == 1 ? "1" : "0";
            fields[4] = subjects[i];
            harness.send(payload(fields));
            QTRY_VERIFY_WITH_TIMEOUT(Form::existingSingle<frmCounterBox>() &&
                                         Form::existingSingle<frmCounterBox>()->messages->text() ==
                                             QString::number(i + 1),
                                     10000);
        }
        QVERIFY(messageWindows().isEmpty());
        QCOMPARE(receivedFiles(harness.dir()).filter(".unr").size(), 3);
        // Changed settings apply to the next messages, not to these.
        QVERIFY(YourDataLines().set(5, "popUp").writeTo(harness.dir()));

        server->mnuShowMessages->trigger();
        QVERIFY(!Form::existingSingle<frmCounterBox>());
        const auto windows = messageWindows();
        QCOMPARE(windows.size(), 3);
        const int SH = legacy::screenHeightTwips(), SW = legacy::screenWidthTwips();
        const double topFactor = SW < 12000 ? 0.14 : 0.3;
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            frmServerWindow *w = windows[i];
            QVERIFY(w->isVisible());
            QCOMPARE(w->fromName, QStringLiteral("Bob %1").arg(i));
            QCOMPARE(w->fromAddress, QStringLiteral("127.0.0.1"));
            QCOMPARE(w->windowTitle(),
                     QStringLiteral("From: Bob %1 - 10:30:15 AM %2").arg(i).arg(subjects[i]));
            QCOMPARE(w->lblSubject->text(), subjects[i]);
            QCOMPARE(w->lblDateReceived->text(), QStringLiteral("9/4/2026"));
            QCOMPARE(w->lblCompany->text(), QStringLiteral("Acme"));
            QCOMPARE(w->txtMessage->toPlainText(), QStringLiteral("Line one\r\nLine two"));
            QCOMPARE(w->urgent, i == 1);
            QCOMPARE(w->mustReply, Flag::fromWire(i == 1 ? "1" : "0"));
            QCOMPARE(!w->mustAcknowledgeChecked->isHidden(), i == 1);
            QVERIFY(w->telephonedChecked->isVisibleTo(w) && w->telephonedChecked->isEnabled());
            QVERIFY(w->manualFaxChecked->isVisibleTo(w));
            QVERIFY(w->pleaseCallChecked->isHidden());
            QCOMPARE(w->settings.notifyStyle, NotifyStyle::CountBox);
            QCOMPARE(w->settings.toolbarStyle, ToolbarStyle::PicturesOnly);
            QCOMPARE(w->t, 300 * i + SH * topFactor);
            QVERIFY2(w->outfile.endsWith(".unr") && QFileInfo::exists(w->outfile), qPrintable(w->outfile));
            const Result<QStringList> lines = legacy::readLines(w->outfile);
            QVERIFY(lines.ok());
            QCOMPARE(lines->value(6), subjects[i]);
            files << w->outfile;
        }
        QCOMPARE(programState().cascade.h, 900.0);
        // Their closing rules hold: the must-acknowledge message refuses, the others are read
        // when the user closes them.
        QVERIFY(!windows[1]->unload(CloseReason::User));
        QCOMPARE(frmMessageBox::shownText(), QString("You must acknowledge or reply to this message!"));
        QVERIFY(windows[0]->unload(CloseReason::User));
        QVERIFY(!QFileInfo::exists(files[0]));
        QVERIFY(QFileInfo::exists(files[0].left(files[0].size() - 4) + ".mes"));
        QVERIFY(QFileInfo::exists(files[1]));
    }

    // Unread messages of the last run come back counted, with no window, in the "countBox" style;
    // revealed, they are in the order start-up reopens them, each named by its file.
    void startUpCountsUnreadWithoutWindows()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1", "countBox");
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const QStringList subjects = {"newest", "oldest", "middle"};
        const QList<int> ages = {0, 20, 10};
        QStringList paths;
        for (int i = 0; i < subjects.size(); ++i) {
            paths << harness.path(QStringLiteral("OldMessages/9_3_2026-10_30_1%1_AM-10.0.0.5.unr").arg(i));
            QVERIFY(testSupport::writeAll(
                paths[i],
                storedFile(standardLines("Bob", subjects[i], "10:30:15 AM", i == 1 ? "1" : "0"), {"text"})));
            QVERIFY(setModified(paths[i], base.addSecs(-ages[i])));
        }
        frmServer *server = harness.startAndReopen();
        QVERIFY(messageWindows().isEmpty());
        QVERIFY(Form::existingSingle<frmCounterBox>());
        QCOMPARE(Form::existingSingle<frmCounterBox>()->messages->text(), QString("3"));
        QCOMPARE(receivedFiles(harness.dir()),
                 (QStringList{QFileInfo(paths[0]).fileName(), QFileInfo(paths[1]).fileName(),
                              QFileInfo(paths[2]).fileName()}));
        server->mnuShowMessages->trigger();
        const auto windows = messageWindows();
        QCOMPARE(windows.size(), 3);
        const QList<int> order = {1, 2, 0};
        for (int k = 0; k < 3; ++k) {
            QVERIFY(windows[k]->isVisible());
            QCOMPARE(windows[k]->lblSubject->text(), subjects[order[k]]);
            QCOMPARE(windows[k]->outfile, paths[order[k]]);
            QCOMPARE(windows[k]->mustReply.isSet(), order[k] == 1);
        }
    }

    // The shut-down asks the messages that wait: one that must be acknowledged refuses, as its
    // hidden window would, and is shown; the program goes on and the files stay unread.
    void shutDownAsksWaitingMessages()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1", "countBox");
        frmServer *server = harness.start();
        QStringList fields = sampleFields();
        fields[3] = "1";
        fields[4] = "acknowledge me";
        harness.send(payload(fields));
        fields[3] = "0";
        fields[4] = "plain";
        harness.send(payload(fields));
        QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(harness.dir()).size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Form::existingSingle<frmCounterBox>() &&
                                     Form::existingSingle<frmCounterBox>()->messages->text() == "2",
                                 10000);
        QVERIFY(messageWindows().isEmpty());
        server->unload(CloseReason::Code);
        QCOMPARE(frmMessageBox::shownText(), QString("You must acknowledge or reply to this message!"));
        const auto windows = messageWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows[0]->lblSubject->text(), QString("acknowledge me"));
        QVERIFY(windows[0]->isVisible());
        QVERIFY(!server->isUnloading());
        QCOMPARE(receivedFiles(harness.dir()).filter(".unr").size(), 2);
    }

    // A window that cannot be set up at the reveal leaves its message stored unread; the others
    // come.
    void revealWhenAWindowCannotBeSetUp()
    {
        Harness harness;
        harness.writeSettings("Ann", "127.0.0.1", "countBox");
        frmServer *server = harness.start();
        for (const char *subject : {"first", "second"}) {
            QStringList fields = sampleFields();
            fields[4] = subject;
            harness.send(payload(fields));
        }
        QTRY_VERIFY_WITH_TIMEOUT(Form::existingSingle<frmCounterBox>() &&
                                     Form::existingSingle<frmCounterBox>()->messages->text() == "2",
                                 10000);
        program().failNextWindowSetUps(1);
        server->mnuShowMessages->trigger();
        QCOMPARE(frmMessageBox::shownText(), QString("You have too many messages open at once!\n"
                                                     "Sending message to received folder."));
        const auto windows = messageWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows[0]->lblSubject->text(), QString("second"));
        QVERIFY(windows[0]->isVisible());
        QCOMPARE(receivedFiles(harness.dir()).filter(".unr").size(), 2);
    }
};

QTEST_MAIN(tst_store)
#include "tst_store.moc"
