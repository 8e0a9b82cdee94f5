#include "common/addressCases.h"
#include "common/testSupport.h"
#include "platform/ProgramContext.h"
#include "platform/dates.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"
#include "store/nameHints.h"
#include "store/queueMessage.h"
#include "store/storeGroup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using Writer = std::function<Result<QString>(const QString &mainDir)>;
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(legacy::SyncKind)

namespace
{
// What happens to a file while it is synced (by another part of the program), or between
// markAcknowledged's look at it and its read (then noted again at its new name, or not).
enum class Meanwhile { Nothing, Renamed, Replaced, RenamedBeforeTheRead, RenamedBeforeTheReadThenNoted };
std::function<void()> duringSync;
int syncDoingSomethingFirst(int fd, legacy::SyncKind)
{
    if (duringSync)
        std::exchange(duringSync, nullptr)();
    return ::fdatasync(fd) == 0 ? 0 : errno;
}
std::function<void()> beforeTheRead;
void doBeforeTheRead(const QString &)
{
    if (beforeTheRead)
        std::exchange(beforeTheRead, nullptr)();
}
} // namespace
Q_DECLARE_METATYPE(Meanwhile)

namespace
{

class FixedClock : public dates::Clock
{
public:
    QDateTime at;
    QDateTime now() const override { return at; }
};

const QString S = QStringLiteral("`~`");
const QDateTime when(QDate(2026, 9, 4), QTime(10, 30, 15));
const QString prefix = QStringLiteral("9_4_2026-10_30_15_AM-");

// The request of a typical message from Bob.
QString bobRequest(const QString &urgentFlag = QStringLiteral("1"))
{
    return QStringList{"Bob",
                       "127.0.0.1",
                       urgentFlag,
                       "0",
                       "Budget",
                       "Carl",
                       "Acme",
                       "A-17",
                       "555-1234",
                       "12",
                       "555-9999",
                       "1",
                       "0",
                       "0",
                       "0",
                       "0",
                       "0",
                       "1",
                       "Line one\r\nLine two"}
        .join(S);
}

// The message a request carries.
Message carried(const QString &request)
{
    const auto m = payload::split(request);
    Q_ASSERT(m);
    return *m;
}

// A queued message as its Trash copy reads it: the entry with the schedule, the recipients
// (joined by ","), lines 4 to 19 and the text lines given, from "Me".
Message queuedCopy(const QString &schedule, const QString &recipients, const QStringList &fieldLines,
                   const QStringList &textLines)
{
    queueFile::queueEntry e;
    e.scheduleLine = schedule;
    e.recipientLine = u',' + recipients;
    for (int i = 0; i < queueFile::fieldLineCount; ++i)
        e.fieldLines[size_t(i)] = fieldLines.value(i);
    e.textLines = textLines;
    return queueFile::toMessage(e, QStringLiteral("Me"), e.recipients(), queueFile::Reading::AsStored);
}

// What a message window holds for a received request.
Message windowFields(const QString &request)
{
    auto m = payload::split(request);
    Q_ASSERT(m);
    m->messageDate = dates::shortDate(when.date());
    m->messageTime = dates::longTime(when.time());
    return *m;
}

Message fromAddress(const QString &address, const QString &text = QStringLiteral("Hi"))
{
    Message r = windowFields(bobRequest());
    r.fromAddress = address;
    r.txtMessage = text;
    return r;
}

// A message whose lines 1-20 are each "x".
Message xMessage(const QString &text)
{
    const QString x = QStringLiteral("x");
    Message m;
    for (QString *field :
         {&m.fromName, &m.fromAddress, &m.messageDate, &m.messageTime, &m.txtSubject, &m.txtName,
          &m.txtCompany, &m.txtAccountNum, &m.txtPhoneNum, &m.txtExt, &m.txtFaxNum})
        *field = x;
    m.chkUrgent = m.chkMustReply = Flag::fromLine(x);
    m.checks.fill(Flag::fromLine(x));
    m.txtMessage = text;
    return m;
}

// Which of the seven checks are set.
std::array<bool, 7> setChecks(const Message &m)
{
    std::array<bool, 7> set{};
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = m.checks[i].isSet();
    return set;
}

// The received message from an address as stored read (the low-memory road).
QString requestFrom(const QString &address, const QString &text)
{
    QStringList f = bobRequest().split(S);
    f[1] = address;
    f[18] = text;
    return f.join(S);
}

// Every file under a folder, relative to it (hidden ones included).
QStringList allFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A sync function that counts the syncs, notes the most data syncs under way at once and whether
// a message file of the watched folder had its name by the time of a data sync. With slowFirst,
// the first data sync takes 20 ms, and every later one waits (up to five seconds) until all the
// later ones have begun.
struct GroupSyncWatch {
    static inline std::atomic<int> dataSyncs{0};
    static inline std::atomic<int> underWay{0};
    static inline std::atomic<int> mostAtOnce{0};
    static inline std::atomic<int> laterTogether{0};
    static inline std::atomic<bool> namedEarly{false};
    static inline std::atomic<int> folderSyncs{0};
    static inline bool slowFirst = false;
    static inline int expected = 0;
    static inline QString folder;
    static void reset(bool slow, int messages, const QString &watched)
    {
        dataSyncs = 0;
        underWay = 0;
        mostAtOnce = 0;
        laterTogether = 0;
        namedEarly = false;
        folderSyncs = 0;
        slowFirst = slow;
        expected = messages;
        folder = watched;
    }
    static int sync(int fd, legacy::SyncKind kind)
    {
        if (kind == legacy::SyncKind::Folder) {
            ++folderSyncs;
            return 0;
        }
        const int number = ++dataSyncs;
        const int now = ++underWay;
        for (int most = mostAtOnce; now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
        }
        if (slowFirst && number == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (slowFirst) {
            QDeadlineTimer deadline(5000);
            while (dataSyncs < expected && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (dataSyncs >= expected)
                ++laterTogether;
        }
        if (!QDir(folder).entryList({"*.unr", "*.mes"}, QDir::Files).isEmpty())
            namedEarly = true;
        const int result = ::fdatasync(fd) == 0 ? 0 : errno;
        --underWay;
        return result;
    }
};

} // namespace

// How the files of a group wait for their names: under temporary names, without a name, or asked
// to wait without one where the file system cannot (temporary names then, as the first).
enum class Waiting { Named, Unnamed, UnnamedUnavailable };
Q_DECLARE_METATYPE(Waiting)
constexpr std::pair<const char *, Waiting> waitingKinds[] = {
    {"named", Waiting::Named},
    {"unnamed", Waiting::Unnamed},
    {"unnamed where the file system has none", Waiting::UnnamedUnavailable}};

messageFile::StoreGroup::Waiting groupWaiting(Waiting waiting)
{
    return waiting == Waiting::Named ? messageFile::StoreGroup::Waiting::Named
                                     : messageFile::StoreGroup::Waiting::Unnamed;
}

// Files without names are unavailable for the test's length when it asks so.
auto waitWith(Waiting waiting)
{
    legacy::setUnnamedFilesAllowed(waiting != Waiting::UnnamedUnavailable);
    return qScopeGuard([] { legacy::setUnnamedFilesAllowed(true); });
}

class tst_messageFile : public QObject
{
    Q_OBJECT

    FixedClock clock;
    QTemporaryDir *dir = nullptr;
    QString mainDir;
    std::unique_ptr<ProgramContext> context; // one per test, with the clock

    QString received(const QString &name) const { return QDir(mainDir).filePath("OldMessages/" + name); }

private slots:
    void init()
    {
        clock.at = when;
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        mainDir = dir->path();
        ProgramOptions options;
        options.mainDir = mainDir;
        options.clock = &clock;
        context = std::make_unique<ProgramContext>(options);
        QVERIFY(QDir(mainDir).mkpath("OldMessages/Sent"));
        QVERIFY(QDir(mainDir).mkpath("OldMessages/Trash"));
    }
    void cleanup()
    {
        context.reset();
        delete dir;
        dir = nullptr;
    }

    void writers_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");

        const QStringList bobHead{"Bob", "127.0.0.1", "9/4/2026", "10:30:15 AM"};
        QTest::newRow("received, urgent")
            << Writer([](const QString &m) {
                   return messageFile::saveNewMessage(m, windowFields(bobRequest()));
               })
            << "OldMessages/" + prefix + "127.0.0.1.unr"
            << testSupport::crlfLines(bobHead + QStringList{"1", "0", "Budget", "Carl", "Acme", "A-17",
                                                            "555-1234", "12", "555-9999", " 1 ", " 0 ", " 0 ",
                                                            " 0 ", " 0 ", " 0 ", " 1 ", "Line one",
                                                            "Line two"});
        QTest::newRow("received, urgent flag 0 leaves line 5 empty")
            << Writer([](const QString &m) {
                   return messageFile::saveNewMessage(m, windowFields(bobRequest(QStringLiteral("0"))));
               })
            << "OldMessages/" + prefix + "127.0.0.1.unr"
            << testSupport::crlfLines(bobHead + QStringList{"", "0", "Budget", "Carl", "Acme", "A-17",
                                                            "555-1234", "12", "555-9999", " 1 ", " 0 ", " 0 ",
                                                            " 0 ", " 0 ", " 0 ", " 1 ", "Line one",
                                                            "Line two"});
        QTest::newRow("received without a window, stored read, fields as received")
            << Writer([](const QString &m) { return messageFile::lowMemSave(m, carried(bobRequest())); })
            << "OldMessages/" + prefix + "127.0.0.1.mes"
            << testSupport::crlfLines(bobHead + QStringList{"1", "0", "Budget", "Carl", "Acme", "A-17",
                                                            "555-1234", "12", "555-9999", "1", "0", "0", "0",
                                                            "0", "0", "1", "Line one", "Line two"});
        QTest::newRow("Sent copy: only the delivered, an empty name slot kept")
            << Writer([](const QString &m) {
                   return messageFile::saveSentMessage(
                       m, {"Ann", ""}, {"10.0.0.5", "10.0.0.9"},
                       carried(QStringList{"Me", "10.0.0.1", "0", "1", "Lunch", "", "", "", "", "", "", "0",
                                           "1", "0", "0", "0", "0", "0", "GROUP MESSAGE:\r\n\r\nAt noon"}
                                   .join(S)));
               })
            << "OldMessages/Sent/" + prefix + "10.0.0.5_10.0.0.9.mes"
            << testSupport::crlfLines({"Ann,",
                                       "10.0.0.5,10.0.0.9",
                                       "9/4/2026",
                                       "10:30:15 AM",
                                       "0",
                                       "1",
                                       "Lunch",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "0",
                                       "1",
                                       "0",
                                       "0",
                                       "0",
                                       "0",
                                       "0",
                                       "GROUP MESSAGE:",
                                       "",
                                       "At noon"});
        QTest::newRow("Sent copy: the separator inside a field stays in its line")
            << Writer([](const QString &m) {
                   Message sent = carried(bobRequest());
                   sent.txtSubject = "a`~`b";
                   return messageFile::saveSentMessage(m, {"Ann"}, {"10.0.0.5"}, sent);
               })
            << "OldMessages/Sent/" + prefix + "10.0.0.5.mes"
            << testSupport::crlfLines({"Ann",      "10.0.0.5", "9/4/2026", "10:30:15 AM", "1",        "0",
                                       "a`~`b",    "Carl",     "Acme",     "A-17",        "555-1234", "12",
                                       "555-9999", "1",        "0",        "0",           "0",        "0",
                                       "0",        "1",        "Line one", "Line two"});
        QTest::newRow("reply's Sent copy") << Writer([](const QString &m) {
            return messageFile::saveReplyCopy(
                m, "Bob", "10.0.0.7",
                payload::replyMessage("Me", "10.0.0.1", true, false, "Re: Budget", "Fine, \"yes\"\r\nBye"));
        }) << "OldMessages/Sent/" + prefix + "10.0.0.7.mes"
                                           << testSupport::crlfLines({"Bob",
                                                                      "10.0.0.7",
                                                                      "9/4/2026",
                                                                      "10:30:15 AM",
                                                                      " 1 ",
                                                                      " 0 ",
                                                                      "Re: Budget",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "Fine, \"yes\"",
                                                                      "Bye"});
        QTest::newRow("Trash copy of a queued message, named from its schedule")
            << Writer([](const QString &m) {
                   return messageFile::saveTrashCopy(
                       m, queuedCopy("9/4/1998,9:05:00 AM", "10.0.0.5,10.0.0.9",
                                     {" 1 ", " 0 ", "Later", "", "", "", "", "", "", " 0 ", " 0 ", " 1 ",
                                      " 0 ", " 0 ", " 0 ", " 0 "},
                                     {"one\nstill one", "two"}));
               })
            << "OldMessages/Trash/9_4_1998-9_05_00_AM-10.0.0.5_10.0.0.9.mes"
            << testSupport::crlfLines({"Me",
                                       "10.0.0.5,10.0.0.9",
                                       "9/4/1998",
                                       "9:05:00 AM",
                                       " 1 ",
                                       " 0 ",
                                       "Later",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       " 0 ",
                                       " 0 ",
                                       " 1 ",
                                       " 0 ",
                                       " 0 ",
                                       " 0 ",
                                       " 0 ",
                                       "one\nstill one",
                                       "two"});
        QTest::newRow("empty text is one empty line 21")
            << Writer([](const QString &m) {
                   return messageFile::saveNewMessage(m, fromAddress("10.0.0.5", ""));
               })
            << "OldMessages/" + prefix + "10.0.0.5.unr"
            << testSupport::crlfLines(QStringList{"Bob", "10.0.0.5"} + bobHead.mid(2) +
                                      QStringList{"1", "0", "Budget", "Carl", "Acme", "A-17", "555-1234",
                                                  "12", "555-9999", " 1 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ",
                                                  " 1 ", ""});
        QTest::newRow("line breaks in a value keep the lines in place")
            << Writer([](const QString &m) {
                   QStringList f = bobRequest().split(S);
                   f[0] = "B\r\nob";
                   f[4] = "Bud\nget";
                   return messageFile::lowMemSave(m, carried(f.join(S)));
               })
            << "OldMessages/" + prefix + "127.0.0.1.mes"
            << testSupport::crlfLines({"B  ob",    "127.0.0.1", "9/4/2026", "10:30:15 AM", "1",        "0",
                                       "Bud get",  "Carl",      "Acme",     "A-17",        "555-1234", "12",
                                       "555-9999", "1",         "0",        "0",           "0",        "0",
                                       "0",        "1",         "Line one", "Line two"});
        QTest::newRow("code page") << Writer([](const QString &m) {
            return messageFile::saveNewMessage(m,
                                               fromAddress("10.0.0.5", QStringLiteral("Caf\u00e9 \u20ac5")));
        }) << "OldMessages/" + prefix + "10.0.0.5.unr"
                                   << testSupport::crlfLines(QStringList{"Bob", "10.0.0.5"} + bobHead.mid(2) +
                                                             QStringList{"1", "0", "Budget", "Carl", "Acme",
                                                                         "A-17", "555-1234", "12", "555-9999",
                                                                         " 1 ", " 0 ", " 0 ", " 0 ", " 0 ",
                                                                         " 0 ", " 1 "}) +
                                          QByteArray("Caf\xE9 \x80\x35\r\n");
    }
    void writers()
    {
        QFETCH(Writer, write);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        const Result<QString> result = write(mainDir);
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(result.value(), QDir(mainDir).filePath(file));
        QCOMPARE(testSupport::readAll(result.value()), bytes);
        // Nothing else is left behind (no temporary file).
        QCOMPARE(allFiles(mainDir), QStringList{file});
    }

    void readerGivesBackWhatWasWritten()
    {
        Message m = windowFields(bobRequest());
        m.fromName = QStringLiteral("O'Neil, \"Bob\"");
        m.txtCompany = QStringLiteral("Acme, Inc.");
        m.txtMessage = QStringLiteral("one\r\n\r\nthree, \"quoted\"\nsame line\r\n");
        const Result<QString> saved = messageFile::saveNewMessage(mainDir, m);
        QVERIFY2(saved.ok(), qPrintable(saved.error()));

        const auto c = messageFile::readMessageFile(saved.value());
        QVERIFY2(c, qPrintable(c.error()));
        QCOMPARE(c->fromName, m.fromName);
        QCOMPARE(c->fromAddress, m.fromAddress);
        QCOMPARE(c->messageDate, QStringLiteral("9/4/2026"));
        QCOMPARE(c->messageTime, QStringLiteral("10:30:15 AM"));
        QVERIFY(c->chkUrgent.isSet());
        QVERIFY(!c->chkMustReply.isSet());
        QCOMPARE(c->txtSubject, m.txtSubject);
        QCOMPARE(c->txtCompany, m.txtCompany);
        QCOMPARE(c->txtFaxNum, m.txtFaxNum);
        QCOMPARE(setChecks(*c), setChecks(m));
        QCOMPARE(c->check(Check::Telephoned).text(), QStringLiteral(" 1 "));
        // Reopened, the lines are joined with line feeds, none after the last.
        QStringList lines;
        const Result<QStringList> linesRead = legacy::readLines(saved.value());
        QVERIFY(linesRead);
        lines = *linesRead;
        QCOMPARE(lines.mid(20), (QStringList{"one", "", "three, \"quoted\"\nsame line", ""}));
        QCOMPARE(c->txtMessage, QStringLiteral("one\n\nthree, \"quoted\"\nsame line\n"));
        // The lines 1-20 read come back as they are stored.
        QCOMPARE(messageFile::storedLines(*c), lines.mid(0, 20));
    }

    void readerFlags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("set");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("blanks") << " 1 " << true;
        QTest::newRow("0") << " 0 " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("other") << "11" << false;
    }
    void readerFlags()
    {
        QFETCH(QString, line);
        QFETCH(bool, set);
        QStringList lines(20, line);
        lines << QString();
        const QString path = received("x.mes");
        QVERIFY(testSupport::writeAll(path, testSupport::crlfLines(lines)));
        const auto c = messageFile::readMessageFile(path);
        QVERIFY(c);
        QCOMPARE(c->chkUrgent.isSet(), set);
        QCOMPARE(c->chkMustReply.isSet(), set);
        QCOMPARE(setChecks(*c), (std::array<bool, 7>{set, set, set, set, set, set, set}));
        QCOMPARE(c->txtMessage, QString());
    }

    void readerRefusesDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("twenty lines") << testSupport::crlfLines(QStringList(20, "x")) << true;
        QTest::newRow("line feeds only")
            << QByteArray("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt\nu\n") << true;
    }
    void readerRefusesDamagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        const QString path = received("damaged.unr");
        if (exists)
            QVERIFY(testSupport::writeAll(path, bytes));
        const auto read = messageFile::readMessageFile(path);
        QVERIFY(!read);
        QVERIFY(!read.error().isEmpty());
        // The file is left as it was.
        QCOMPARE(QFileInfo::exists(path), exists);
        if (exists)
            QCOMPARE(testSupport::readAll(path), bytes);
    }

    // Only a regular file of at most the listener's limit and its lines is read; anything else
    // is refused at once (a device is not read for ever, a pipe does not hold the reader).
    void readerTakesOnlyRegularFilesOfBoundedSize_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << "at the limit" << true;
        QTest::newRow("one byte past the limit") << "past the limit" << false;
        QTest::newRow("link to a regular file") << "link to a file" << true;
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << false;
        QTest::newRow("pipe") << "pipe" << false;
        QTest::newRow("folder") << "folder" << false;
    }
    void readerTakesOnlyRegularFilesOfBoundedSize()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        const QString path = received("9_4_2026-10_30_15_AM-10.0.0.5.unr");
        QByteArray bytes = testSupport::crlfLines(QStringList(20, "x"));
        bytes += QByteArray(messageFile::fileLimit - bytes.size() - 2, 'y') + "\r\n";
        QCOMPARE(bytes.size(), messageFile::fileLimit);
        if (kind == "at the limit") {
            QVERIFY(testSupport::writeAll(path, bytes));
        } else if (kind == "past the limit") {
            QVERIFY(testSupport::writeAll(path, bytes + "z"));
        } else if (kind == "link to a file") {
            QVERIFY(testSupport::writeAll(received("elsewhere"), bytes));
            QVERIFY(QFile::link(received("elsewhere"), path));
        } else if (kind == "link to /dev/zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        const Result<Message> content = messageFile::readMessageFile(path);
        QCOMPARE(content.ok(), read);
        if (read) {
            QCOMPARE(content->txtMessage.size(), messageFile::fileLimit - 20 * 3 - 2);
            QVERIFY(!content->txtMessage.contains(u'\n'));
        } else {
            QVERIFY2(content.error().contains(path), qPrintable(content.error()));
        }
    }

    // An address whose names are taken far ahead (a flood under a colleague's address, files of
    // an earlier run that this program does not remember): the next message still gets the
    // first free name, found from the folder rather than by a walk with an end, and so do the
    // ones after it. A longer address part that ends in the same address is another address.
    void namesNeverRunOut()
    {
        const QString a = QStringLiteral("10.0.0.5");
        const int taken = 3600 + 7;
        for (int i = 0; i < taken; ++i)
            QVERIFY(testSupport::writeAll(received(messageFile::messageFileName(when.addSecs(i), a, i % 2)),
                                          "x"));
        QVERIFY(testSupport::writeAll(
            received(messageFile::messageFileName(when.addSecs(taken), "x-" + a, true)), "another address"));
        const Result<QString> first = messageFile::saveNewMessage(mainDir, fromAddress(a, "first"));
        QVERIFY2(first.ok(), qPrintable(first.error()));
        QCOMPARE(*first, received(messageFile::messageFileName(when.addSecs(taken), a, true)));
        const Result<QString> second = messageFile::lowMemSave(mainDir, carried(requestFrom(a, "second")));
        QVERIFY2(second.ok(), qPrintable(second.error()));
        QCOMPARE(*second, received(messageFile::messageFileName(when.addSecs(taken + 1), a, false)));
        // Marking read a message whose read name is taken walks on as far as it must.
        QVERIFY(
            testSupport::writeAll(received(messageFile::messageFileName(when.addSecs(-1), a, true)), "y"));
        QVERIFY(
            testSupport::writeAll(received(messageFile::messageFileName(when.addSecs(-1), a, false)), "z"));
        const Result<QString> read =
            messageFile::markRead(received(messageFile::messageFileName(when.addSecs(-1), a, true)));
        QVERIFY2(read.ok(), qPrintable(read.error()));
        QCOMPARE(*read, received(messageFile::messageFileName(when.addSecs(taken + 2), a, false)));
        QCOMPARE(messageFile::readMessageFile(*first)->txtMessage, QStringLiteral("first"));
        QCOMPARE(allFiles(received("")).size(), taken + 5);
    }

    // What a stop left while messages were being written: a temporary file that holds its whole
    // message becomes the message it was meant to be (unread in the received folder, never
    // replacing a file), every other one is removed.
    void unfinishedFilesAreRecoveredOrRemoved()
    {
        const QByteArray whole = testSupport::crlfLines(QStringList(20, "x") << "the text");
        const QString a = messageFile::messageFileName(when, "10.0.0.5", true);
        const QString b = messageFile::messageFileName(when, "10.0.0.6", false);
        const QString c = messageFile::messageFileName(when, "10.0.0.7", true);
        QVERIFY(testSupport::writeAll(
            received(messageFile::temporaryName("0123456789abcdef", whole.size(), a)), whole));
        QVERIFY(testSupport::writeAll(
            received(messageFile::temporaryName("1123456789abcdef", whole.size(), b)), whole));
        QVERIFY(testSupport::writeAll(received(b.chopped(4) + ".unr"), "taken"));
        QVERIFY(testSupport::writeAll(
            received(messageFile::temporaryName("2123456789abcdef", whole.size(), c)), whole.left(17)));
        QVERIFY(testSupport::writeAll(received(messageFile::temporaryName("3123456789abcdef", 0, c)), ""));
        QVERIFY(testSupport::writeAll(received(".dorvane-4123456789abcdef.tmp"), whole));
        QVERIFY(QDir().mkpath(received(messageFile::temporaryName("5123456789abcdef", 4, c))));
        const QString sent = QDir(mainDir).filePath(messageFile::sentFolder);
        QVERIFY(testSupport::writeAll(
            QDir(sent).filePath(messageFile::temporaryName("6123456789abcdef", whole.size(), b)), whole));

        const messageFile::RecoveryResult inbox = messageFile::recoverTemporaryFiles(received(""), true);
        const messageFile::RecoveryResult sentCopies = messageFile::recoverTemporaryFiles(sent, false);
        const QString bUnread = messageFile::messageFileName(when.addSecs(1), "10.0.0.6", true);
        QCOMPARE(inbox.recovered.size(), 2);
        QCOMPARE(inbox.removed.size(), 3);
        QVERIFY(inbox.failed.isEmpty());
        QCOMPARE(testSupport::readAll(received(a)), whole);
        QCOMPARE(testSupport::readAll(received(bUnread)), whole);
        QCOMPARE(testSupport::readAll(received(b.chopped(4) + ".unr")), QByteArray("taken"));
        QCOMPARE(sentCopies.recovered, QStringList{QDir(sent).filePath(b)});
        QCOMPARE(testSupport::readAll(QDir(sent).filePath(b)), whole);
        QStringList left = allFiles(mainDir);
        QCOMPARE(left, (QStringList{"OldMessages/" + a, "OldMessages/" + b.chopped(4) + ".unr",
                                    "OldMessages/" + bUnread, "OldMessages/Sent/" + b}));
        QVERIFY(QFileInfo(received(messageFile::temporaryName("5123456789abcdef", 4, c))).isDir());
    }

    void sameSecondNeverReplaces()
    {
        // Two messages from one address in the same second, a third one, and a read copy of
        // the next name already on disk: every one gets its own file.
        QVERIFY(testSupport::writeAll(received("9_4_2026-10_30_17_AM-10.0.0.5.mes"), "stored"));
        QStringList paths;
        for (const char *text : {"first", "second", "third"}) {
            const Result<QString> r = messageFile::saveNewMessage(mainDir, fromAddress("10.0.0.5", text));
            QVERIFY2(r.ok(), qPrintable(r.error()));
            paths << QFileInfo(r.value()).fileName();
        }
        QCOMPARE(paths, (QStringList{prefix + "10.0.0.5.unr", "9_4_2026-10_30_16_AM-10.0.0.5.unr",
                                     "9_4_2026-10_30_18_AM-10.0.0.5.unr"}));
        QCOMPARE(messageFile::readMessageFile(received(paths[0]))->txtMessage, QStringLiteral("first"));
        QCOMPARE(messageFile::readMessageFile(received(paths[1]))->txtMessage, QStringLiteral("second"));
        QCOMPARE(messageFile::readMessageFile(received(paths[2]))->txtMessage, QStringLiteral("third"));
        QCOMPARE(testSupport::readAll(received("9_4_2026-10_30_17_AM-10.0.0.5.mes")), QByteArray("stored"));
        // Each name still reads back as a date, a time and the address.
        QCOMPARE(messageFile::dateTimeOfFileName(paths[2]), when.addSecs(3));

        // Another sender in the same second has a name of its own.
        const Result<QString> other = messageFile::saveNewMessage(mainDir, fromAddress("10.0.0.6"));
        QCOMPARE(QFileInfo(other.value()).fileName(), prefix + "10.0.0.6.unr");
    }

    // Messages stored together: each is written whole when it is added, under a temporary name
    // no reader takes for a message (or, waiting unnamed, under no name at all, where the file
    // system allows it); the commit names them in the order they were added (one that failed, its
    // folder gone, touching none of the others). A group dropped before its commit leaves nothing
    // behind.
    void storedTogether_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::addColumn<Waiting>("waiting");
        for (const auto &[name, waiting] : waitingKinds) {
            QTest::addRow("committed, %s", name) << true << waiting;
            QTest::addRow("dropped before the commit, %s", name) << false << waiting;
        }
    }
    void storedTogether()
    {
        QFETCH(bool, commit);
        QFETCH(Waiting, waiting);
        const auto unnamedAgain = waitWith(waiting);
        const QString gone = QDir(mainDir).filePath("OldMessages/gone");
        QList<Result<QString>> results;
        {
            messageFile::StoreGroup group(groupWaiting(waiting));
            QCOMPARE(messageFile::addNewMessage(group, mainDir, fromAddress("10.0.0.5", "first")), 0);
            QCOMPARE(group.add(gone, when, "10.0.0.5", true, xMessage("lost")), 1);
            QCOMPARE(messageFile::addNewMessage(group, mainDir, fromAddress("10.0.0.5", "second"), true), 2);
            QCOMPARE(messageFile::addNewMessage(group, mainDir, fromAddress("10.0.0.6", "other")), 3);
            QCOMPARE(group.size(), 4);
            const QStringList written = allFiles(mainDir);
            QCOMPARE(written.size(), waiting == Waiting::Unnamed ? 0 : 3);
            for (const QString &name : written)
                QVERIFY2(QFileInfo(name).fileName().startsWith(".dorvane-"), qPrintable(name));
            if (commit) {
                results = group.commit();
                QVERIFY(group.isEmpty());
            }
        }
        if (!commit) {
            QCOMPARE(allFiles(mainDir), QStringList());
            return;
        }
        QCOMPARE(results.size(), 4);
        QVERIFY(!results[1].ok());
        QVERIFY2(results[1].error().contains(gone), qPrintable(results[1].error()));
        const QStringList names{prefix + "10.0.0.5.unr", "9_4_2026-10_30_16_AM-10.0.0.5.mes",
                                prefix + "10.0.0.6.unr"};
        const QStringList texts{"first", "second", "other"};
        for (int i = 0; i < 3; ++i) {
            const Result<QString> &r = results[i == 0 ? 0 : i + 1];
            QVERIFY2(r.ok(), qPrintable(r.error()));
            QCOMPARE(r.value(), received(names[i]));
            QCOMPARE(messageFile::readMessageFile(r.value())->txtMessage, texts[i]);
        }
        QCOMPARE(allFiles(mainDir).size(), 3);
    }

    // A message whose data or folder entry does not reach the disk is not stored: its writer is
    // told why and nothing of it stays, alone or in a group; the next messages are stored.
    void failedSyncStoresNothing_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<legacy::SyncKind>("failing");
        QTest::addColumn<Waiting>("waiting");
        for (const auto &[name, waiting] : waitingKinds) {
            QTest::addRow("data, one message, %s", name) << 1 << legacy::SyncKind::Data << waiting;
            QTest::addRow("data, a group, %s", name) << 3 << legacy::SyncKind::Data << waiting;
            QTest::addRow("folder, one message, %s", name) << 1 << legacy::SyncKind::Folder << waiting;
            QTest::addRow("folder, a group, %s", name) << 3 << legacy::SyncKind::Folder << waiting;
        }
    }
    void failedSyncStoresNothing()
    {
        QFETCH(int, messages);
        QFETCH(legacy::SyncKind, failing);
        QFETCH(Waiting, waiting);
        const auto unnamedAgain = waitWith(waiting);
        QList<Result<QString>> results;
        {
            messageFile::StoreGroup group(groupWaiting(waiting));
            for (int i = 0; i < messages; ++i)
                messageFile::addNewMessage(group, mainDir, fromAddress("10.0.0.5", QString::number(i)));
            const testSupport::FailingSyncs failingSyncs(failing);
            results = group.commit();
        }
        QCOMPARE(results.size(), messages);
        for (const Result<QString> &r : std::as_const(results)) {
            QVERIFY(!r.ok());
            QVERIFY2(r.error().contains(QString::fromLocal8Bit(std::strerror(EIO))), qPrintable(r.error()));
        }
        QCOMPARE(allFiles(mainDir), QStringList());
        // The writers that keep one file each (the Sent copy) fail the same way.
        {
            const testSupport::FailingSyncs failingSyncs(failing);
            const Result<QString> sent = messageFile::saveReplyCopy(
                mainDir, "Bob", "10.0.0.7",
                payload::replyMessage("Me", "10.0.0.1", false, false, "Subject", "Text"));
            QVERIFY(!sent.ok());
            QVERIFY2(sent.error().contains(QString::fromLocal8Bit(std::strerror(EIO))),
                     qPrintable(sent.error()));
        }
        QCOMPARE(allFiles(mainDir), QStringList());

        messageFile::StoreGroup group(groupWaiting(waiting));
        for (int i = 0; i < messages; ++i)
            messageFile::addNewMessage(group, mainDir, fromAddress("10.0.0.6", QString::number(i)));
        results = group.commit();
        QCOMPARE(results.size(), messages);
        for (int i = 0; i < messages; ++i) {
            QVERIFY2(results[i].ok(), qPrintable(results[i].error()));
            QCOMPARE(messageFile::readMessageFile(results[i].value())->txtMessage, QString::number(i));
        }
        QCOMPARE(results[0].value(), received(prefix + "10.0.0.6.unr"));
        QCOMPARE(allFiles(mainDir).size(), messages);
    }

    // The data of every file of a group is synced before any of them takes its name; then the
    // folder is synced once. The syncs run in turn while they are quick; once one is slow, all the
    // rest are issued together. A group dropped before its commit syncs nothing and leaves nothing.
    void groupSyncsBeforeNames_data()
    {
        QTest::addColumn<bool>("slowFirst");
        QTest::addColumn<bool>("committed");
        QTest::newRow("quick syncs, in turn") << false << true;
        QTest::newRow("a slow sync, then the rest together") << true << true;
        QTest::newRow("dropped") << false << false;
    }
    void groupSyncsBeforeNames()
    {
        QFETCH(bool, slowFirst);
        QFETCH(bool, committed);
        constexpr int messages = 8;
        GroupSyncWatch::reset(slowFirst, messages, received(""));
        legacy::setSyncFunction(GroupSyncWatch::sync);
        // Quick syncs are never taken for slow ones, whatever the machine's load; the slow one
        // (20 ms) always is.
        messageFile::setSlowSyncThreshold(slowFirst ? 5'000'000 : 3'600'000'000'000);
        const auto realSyncsAgain = qScopeGuard([] {
            legacy::setSyncFunction(nullptr);
            messageFile::setSlowSyncThreshold(2'000'000);
        });
        QList<Result<QString>> results;
        {
            messageFile::StoreGroup group;
            for (int i = 0; i < messages; ++i)
                messageFile::addNewMessage(group, mainDir, fromAddress("10.0.0.5", QString::number(i)));
            if (committed)
                results = group.commit();
        }
        QVERIFY(!GroupSyncWatch::namedEarly);
        if (!committed) {
            QCOMPARE(GroupSyncWatch::dataSyncs.load(), 0);
            QCOMPARE(allFiles(mainDir), QStringList());
            QCOMPARE(GroupSyncWatch::folderSyncs.load(), 0);
            return;
        }
        QCOMPARE(GroupSyncWatch::dataSyncs.load(), messages);
        if (slowFirst) {
            QCOMPARE(GroupSyncWatch::laterTogether.load(), messages - 1);
        } else {
            QCOMPARE(GroupSyncWatch::mostAtOnce.load(), 1);
        }
        QCOMPARE(GroupSyncWatch::folderSyncs.load(), 1);
        QCOMPARE(results.size(), messages);
        for (int i = 0; i < messages; ++i) {
            QVERIFY2(results[i].ok(), qPrintable(results[i].error()));
            QCOMPARE(messageFile::readMessageFile(results[i].value())->txtMessage, QString::number(i));
        }
        QCOMPARE(allFiles(mainDir).size(), messages);
    }

    // A burst from one address in one second: every message gets the next second, also past
    // an hour of names (a peer flooding under a colleague's address must not make the
    // colleague's next message fail), whichever ending the message after the burst has.
    void burstFromOneAddress_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("nextStoredRead"); // the message after the burst is stored read
        QTest::newRow("2,000 in one second") << 2000 << false;
        QTest::newRow("a flood past an hour of names") << 4000 << false;
        QTest::newRow("a flood of unread, then one stored read") << 4000 << true;
    }
    void burstFromOneAddress()
    {
        QFETCH(int, count);
        QFETCH(bool, nextStoredRead);
        const QString a = QStringLiteral("10.0.0.5");
        for (int i = 0; i < count; ++i) {
            const Result<QString> r =
                messageFile::saveNewMessage(mainDir, fromAddress(a, QString::number(i)));
            QVERIFY2(r.ok(), qPrintable(QStringLiteral("message %1: %2").arg(i).arg(r.error())));
            QCOMPARE(r.value(), received(messageFile::messageFileName(when.addSecs(i), a, true)));
        }
        // The same address in the same second once more, then another address.
        const Result<QString> next =
            nextStoredRead ? messageFile::lowMemSave(mainDir, carried(requestFrom(a, QString::number(count))))
                           : messageFile::saveNewMessage(mainDir, fromAddress(a, QString::number(count)));
        QVERIFY2(next.ok(), qPrintable(next.error()));
        QCOMPARE(next.value(),
                 received(messageFile::messageFileName(when.addSecs(count), a, !nextStoredRead)));
        const Result<QString> other = messageFile::saveNewMessage(mainDir, fromAddress("10.0.0.6", "B"));
        QVERIFY2(other.ok(), qPrintable(other.error()));
        QCOMPARE(other.value(), received(prefix + "10.0.0.6.unr"));

        // Nothing replaced: one file per message, each name reads back as date, time and
        // address, each file holds its own message.
        const QStringList names = QDir(received("")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names.size(), count + 2);
        QSet<int> seconds;
        for (const QString &name : names) {
            const auto at = messageFile::dateTimeOfFileName(name);
            QVERIFY2(at, qPrintable(name));
            const auto c = messageFile::readMessageFile(received(name));
            QVERIFY2(c, qPrintable(name));
            if (name.endsWith(QStringLiteral("-10.0.0.6.unr"))) {
                QCOMPARE(c->txtMessage, QStringLiteral("B"));
                continue;
            }
            QVERIFY2(name.endsWith(QStringLiteral("-10.0.0.5.unr")) ||
                         name.endsWith(QStringLiteral("-10.0.0.5.mes")),
                     qPrintable(name));
            const int second = int(when.secsTo(*at));
            QCOMPARE(c->txtMessage, QString::number(second));
            seconds.insert(second);
        }
        QCOMPARE(seconds.size(), count + 1);
    }

    // The memory of handed-out names only skips seconds it knows taken: a message whose own
    // second lies outside the remembered run (a clock set back, a Trash copy named from an
    // earlier schedule) keeps its own second when that is free.
    void ownSecondOutsideTheRun_data()
    {
        QTest::addColumn<QList<int>>("own");   // each message's own second after `when`
        QTest::addColumn<QList<int>>("named"); // the second in its name after `when`
        QTest::newRow("one second") << QList<int>{0, 0, 0} << QList<int>{0, 1, 2};
        QTest::newRow("clock moves on inside the run")
            << QList<int>{0, 0, 0, 1, 2} << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("clock moves on past the run") << QList<int>{0, 0, 5, 5} << QList<int>{0, 1, 5, 6};
        QTest::newRow("run meets the next second") << QList<int>{0, 0, 0, 3, 1} << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("clock set back before the run")
            << QList<int>{10, 10, 10, 0, 0, 10} << QList<int>{10, 11, 12, 0, 1, 13};
        QTest::newRow("earlier second after a later one") << QList<int>{3600, 0} << QList<int>{3600, 0};
    }
    void ownSecondOutsideTheRun()
    {
        QFETCH(QList<int>, own);
        QFETCH(QList<int>, named);
        const QString folder = QDir(mainDir).filePath(messageFile::sentFolder);
        for (int i = 0; i < own.size(); ++i) {
            const Result<QString> r = messageFile::storeMessage(
                folder, when.addSecs(own[i]), "10.0.0.5,10.0.0.7", false, xMessage(QString::number(i)));
            QVERIFY2(r.ok(), qPrintable(r.error()));
            QCOMPARE(QFileInfo(r.value()).fileName(),
                     messageFile::messageFileName(when.addSecs(named[i]), "10.0.0.5,10.0.0.7", false));
        }
        QCOMPARE(allFiles(folder).size(), own.size());
    }

    void trashCopiesKeepTheirSchedule()
    {
        // Deleting a later queued message first does not move the earlier one's name.
        const QStringList fields(16, " 0 ");
        const Result<QString> later = messageFile::saveTrashCopy(
            mainDir, queuedCopy("9/4/2026,9:05:00 AM", "10.0.0.5", fields, {"later"}));
        const Result<QString> earlier = messageFile::saveTrashCopy(
            mainDir, queuedCopy("9/4/2026,9:00:00 AM", "10.0.0.5", fields, {"earlier"}));
        QVERIFY(later.ok() && earlier.ok());
        QCOMPARE(QFileInfo(later.value()).fileName(), QStringLiteral("9_4_2026-9_05_00_AM-10.0.0.5.mes"));
        QCOMPARE(QFileInfo(earlier.value()).fileName(), QStringLiteral("9_4_2026-9_00_00_AM-10.0.0.5.mes"));
    }

    // After a burst, names taken by another writer are walked past, names freed inside the
    // burst never lead to a replaced file, and marking a message read keeps its stem.
    void burstMeetsOtherWriters()
    {
        const QString a = QStringLiteral("10.0.0.5");
        const auto nameAt = [&](int second, bool unread) {
            return messageFile::messageFileName(when.addSecs(second), a, unread);
        };
        QHash<QString, QByteArray> expected; // file name -> bytes
        for (int i = 0; i < 5; ++i) {
            const Result<QString> r =
                messageFile::saveNewMessage(mainDir, fromAddress(a, QString::number(i)));
            QVERIFY2(r.ok(), qPrintable(r.error()));
            QCOMPARE(r.value(), received(nameAt(i, true)));
            expected.insert(nameAt(i, true), testSupport::readAll(r.value()));
        }

        // Read in any order: each keeps its own stem (its unread file does not take it).
        for (int second : {2, 0, 4}) {
            const Result<QString> r = messageFile::markRead(received(nameAt(second, true)));
            QVERIFY2(r.ok(), qPrintable(r.error()));
            QCOMPARE(r.value(), received(nameAt(second, false)));
            expected.insert(nameAt(second, false), expected.take(nameAt(second, true)));
        }

        // Another writer took the next two seconds, one read and one unread.
        for (const QString &name : {nameAt(5, false), nameAt(6, true)}) {
            QVERIFY(testSupport::writeAll(received(name), name.toLatin1()));
            expected.insert(name, name.toLatin1());
        }
        Result<QString> r = messageFile::saveNewMessage(mainDir, fromAddress(a, "after"));
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r.value(), received(nameAt(7, true)));
        expected.insert(nameAt(7, true), testSupport::readAll(r.value()));

        // Names freed inside the burst and at its end: the next message still gets a name of
        // its own and replaces nothing.
        for (const QString &name : {nameAt(3, true), nameAt(7, true)}) {
            QVERIFY(QFile::remove(received(name)));
            expected.remove(name);
        }
        r = messageFile::saveNewMessage(mainDir, fromAddress(a, "freed"));
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QVERIFY2(!expected.contains(QFileInfo(r.value()).fileName()), qPrintable(r.value()));
        QVERIFY(messageFile::dateTimeOfFileName(r.value()));
        QCOMPARE(messageFile::readMessageFile(r.value())->txtMessage, QStringLiteral("freed"));
        expected.insert(QFileInfo(r.value()).fileName(), testSupport::readAll(r.value()));

        // The message of the freed read name is marked read under its own stem.
        const Result<QString> read = messageFile::markRead(received(nameAt(1, true)));
        QVERIFY2(read.ok(), qPrintable(read.error()));
        QCOMPARE(read.value(), received(nameAt(1, false)));
        expected.insert(nameAt(1, false), expected.take(nameAt(1, true)));

        QStringList names = expected.keys();
        for (QString &name : names)
            name.prepend(QStringLiteral("OldMessages/"));
        names.sort();
        QCOMPARE(allFiles(mainDir), names);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(testSupport::readAll(received(it.key())), it.value());
    }

    void concurrentWritersNeverReplace_data()
    {
        QTest::addColumn<Waiting>("waiting");
        for (const auto &[name, waiting] : waitingKinds)
            QTest::newRow(name) << waiting;
    }
    void concurrentWritersNeverReplace()
    {
        // Four threads store messages from one address in one second: every second from the
        // message's own on is used once, and every file holds its own message.
        QFETCH(Waiting, waiting);
        const auto unnamedAgain = waitWith(waiting);
        constexpr int threads = 4;
        constexpr int perThread = 200;
        std::vector<QStringList> failures(threads);
        {
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t) {
                workers.emplace_back([&, t] {
                    for (int i = 0; i < perThread; ++i) {
                        messageFile::StoreGroup group(groupWaiting(waiting));
                        messageFile::addNewMessage(
                            group, mainDir, fromAddress("10.0.0.5", QStringLiteral("%1-%2").arg(t).arg(i)));
                        const Result<QString> r = group.commit().constFirst();
                        if (!r.ok())
                            failures[t] << r.error();
                    }
                });
            }
            for (std::thread &w : workers)
                w.join();
        }
        for (const QStringList &f : failures)
            QVERIFY2(f.isEmpty(), qPrintable(f.join(u'\n')));
        const QStringList names = QDir(received("")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names.size(), threads * perThread);
        QSet<QString> texts;
        for (int second = 0; second < threads * perThread; ++second) {
            const QString name = messageFile::messageFileName(when.addSecs(second), "10.0.0.5", true);
            const auto c = messageFile::readMessageFile(received(name));
            QVERIFY2(c, qPrintable(name));
            texts.insert(c->txtMessage);
        }
        QCOMPARE(texts.size(), threads * perThread);
    }

    void nameHintsStayBounded()
    {
        // A small memory: runs in the past go first, then the runs that reach least far
        // ahead, so a flood's long run outlives many short ones. Folders are kept apart.
        messageFile::NameHints hints(8);
        const QString folder = QStringLiteral("/f");
        hints.remember(folder, "flood", when, when.addSecs(4000), when);
        hints.remember(folder, "old", when.addSecs(-600), when.addSecs(-590), when);
        for (int i = 0; i < 100; ++i) {
            hints.remember(folder, QString::number(i), when, when.addSecs(i % 3), when);
            QVERIFY(hints.size() <= 8);
        }
        const auto flood = hints.startFor(folder, "flood", when.addSecs(10));
        QCOMPARE(flood.at, when.addSecs(4001));
        QCOMPARE(flood.runFrom, when);
        QCOMPARE(hints.startFor(folder, "old", when.addSecs(-595)).at, when.addSecs(-595));
        QCOMPARE(hints.startFor(QStringLiteral("/g"), "flood", when.addSecs(10)).at, when.addSecs(10));
        // A run that meets the remembered one extends it.
        hints.remember(folder, "flood", when.addSecs(4001), when.addSecs(4002), when);
        QCOMPARE(hints.startFor(folder, "flood", when).at, when.addSecs(4003));
        QCOMPARE(hints.startFor(folder, "flood", when).runFrom, when);
    }

    void sameSecondAcrossMidnight()
    {
        clock.at = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
        const Result<QString> a =
            messageFile::saveSentMessage(mainDir, {"Ann"}, {"10.0.0.5"}, carried(bobRequest()));
        const Result<QString> b =
            messageFile::saveSentMessage(mainDir, {"Ann"}, {"10.0.0.5"}, carried(bobRequest()));
        QVERIFY(a.ok() && b.ok());
        QCOMPARE(QFileInfo(a.value()).fileName(), QStringLiteral("12_31_2026-11_59_59_PM-10.0.0.5.mes"));
        QCOMPARE(QFileInfo(b.value()).fileName(), QStringLiteral("1_1_2027-12_00_00_AM-10.0.0.5.mes"));
    }

    void addressNeverLeavesTheFolder_data() { addressCases::addRows(); }
    void addressNeverLeavesTheFolder()
    {
        QFETCH(QString, address);
        QFETCH(QString, part);
        QCOMPARE(messageFile::fileNameAddressPart(address), part);
        const Result<QString> r = messageFile::saveNewMessage(mainDir, fromAddress(address));
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r.value(), received(prefix + part + ".unr"));
        QCOMPARE(allFiles(mainDir), QStringList{"OldMessages/" + prefix + part + ".unr"});
        // The low-memory road and the Sent copy clean the address part the same way (the read
        // name of the unread file above counts as taken, so the time moves on by one).
        const Result<QString> low =
            messageFile::lowMemSave(mainDir, carried(bobRequest().replace("127.0.0.1", address)));
        QVERIFY2(low.ok(), qPrintable(low.error()));
        QCOMPARE(low.value(), received("9_4_2026-10_30_16_AM-" + part + ".mes"));
        const Result<QString> sent =
            messageFile::saveSentMessage(mainDir, {"X"}, {address}, carried(bobRequest()));
        QVERIFY2(sent.ok(), qPrintable(sent.error()));
        QCOMPARE(sent.value(), QDir(mainDir).filePath("OldMessages/Sent/" + prefix + part + ".mes"));
        QCOMPARE(allFiles(mainDir).size(), 3);
    }

    void fileNames_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QString>("name");
        QTest::newRow("received") << when << "10.0.0.5" << true << "9_4_2026-10_30_15_AM-10.0.0.5.unr";
        QTest::newRow("two recipients")
            << when << "10.0.0.5,10.0.0.7" << false << "9_4_2026-10_30_15_AM-10.0.0.5_10.0.0.7.mes";
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 31), QTime(12, 5, 0)) << "10.0.0.5" << false
                                   << "12_31_2026-12_05_00_PM-10.0.0.5.mes";
        QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 2), QTime(0, 0, 9)) << "10.0.0.5" << false
                                  << "1_2_2026-12_00_09_AM-10.0.0.5.mes";
    }
    void fileNames()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, addresses);
        QFETCH(bool, unread);
        QFETCH(QString, name);
        QCOMPARE(messageFile::messageFileName(at, addresses, unread), name);
        QCOMPARE(messageFile::dateTimeOfFileName(name), at);
    }

    void markRead()
    {
        const Result<QString> first = messageFile::saveNewMessage(mainDir, fromAddress("10.0.0.5", "first"));
        QVERIFY(first.ok());
        const QByteArray bytes = testSupport::readAll(first.value());
        const Result<QString> read = messageFile::markRead(first.value());
        QVERIFY2(read.ok(), qPrintable(read.error()));
        QCOMPARE(read.value(), received(prefix + "10.0.0.5.mes"));
        QCOMPARE(testSupport::readAll(read.value()), bytes);
        QVERIFY(!QFileInfo::exists(first.value()));

        // An unread file whose read name is taken (put there by hand) moves on in time; the
        // stored read file is left as it was, and so is the unread file of the next second.
        QVERIFY(testSupport::writeAll(received(prefix + "10.0.0.5.unr"), "second"));
        QVERIFY(testSupport::writeAll(received("9_4_2026-10_30_16_AM-10.0.0.5.unr"), "next"));
        const Result<QString> second = messageFile::markRead(received(prefix + "10.0.0.5.unr"));
        QVERIFY2(second.ok(), qPrintable(second.error()));
        QCOMPARE(second.value(), received("9_4_2026-10_30_17_AM-10.0.0.5.mes"));
        QCOMPARE(testSupport::readAll(second.value()), QByteArray("second"));
        QCOMPARE(testSupport::readAll(read.value()), bytes);
        QCOMPARE(testSupport::readAll(received("9_4_2026-10_30_16_AM-10.0.0.5.unr")), QByteArray("next"));
        QCOMPARE(allFiles(mainDir), (QStringList{"OldMessages/9_4_2026-10_30_15_AM-10.0.0.5.mes",
                                                 "OldMessages/9_4_2026-10_30_16_AM-10.0.0.5.unr",
                                                 "OldMessages/9_4_2026-10_30_17_AM-10.0.0.5.mes"}));
    }

    void markReadFailures_data()
    {
        QTest::addColumn<QString>("file");   // created with some bytes when not empty
        QTest::addColumn<QString>("target"); // created too when not empty
        QTest::addColumn<QString>("argument");
        QTest::newRow("missing") << ""
                                 << ""
                                 << "OldMessages/" + prefix + "10.0.0.5.unr";
        QTest::newRow("not unread") << "OldMessages/a.mes"
                                    << ""
                                    << "OldMessages/a.mes";
        QTest::newRow("taken, name without a time") << "OldMessages/note.unr"
                                                    << "OldMessages/note.mes"
                                                    << "OldMessages/note.unr";
    }
    void markReadFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, target);
        QFETCH(QString, argument);
        if (!file.isEmpty())
            QVERIFY(testSupport::writeAll(QDir(mainDir).filePath(file), "file"));
        if (!target.isEmpty())
            QVERIFY(testSupport::writeAll(QDir(mainDir).filePath(target), "target"));
        const QStringList before = allFiles(mainDir);
        const Result<QString> r = messageFile::markRead(QDir(mainDir).filePath(argument));
        QVERIFY(!r.ok());
        QVERIFY(!r.error().isEmpty());
        QCOMPARE(allFiles(mainDir), before);
        if (!target.isEmpty())
            QCOMPARE(testSupport::readAll(QDir(mainDir).filePath(target)), QByteArray("target"));
    }

    // Acknowledged: line 6 becomes "0" and nothing else changes, the name, the permissions and
    // the modification time included. A file that asks for nothing stays as it is; one that
    // cannot be read whole makes the call fail and stays as it is, and a missing one is not made.
    // The file renamed while the new content is written (a message window filing it as read) is
    // left as it was under its new name and its old name is not made again; a file put in its
    // place meanwhile is left as it is. The file renamed after the look at it and before its read
    // is gone from the path (the caller then notes it where it went, and it is noted there), not
    // a failure.
    void markAcknowledged_data()
    {
        QTest::addColumn<QByteArray>("stored");   // no file when null
        QTest::addColumn<QByteArray>("expected"); // null: the call fails
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<bool>("acknowledged"); // else marked as waiting for it again
        const QByteArray head = "Ann\r\n10.0.0.5\r\n9/4/2026\r\n10:30:15 AM\r\n\r\n";
        const QByteArray tail = "\r\nBudget\r\n\r\n\r\n\r\n\r\n\r\n\r\n 1 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 "
                                "\r\n 1 \r\nLine one\r\nLine 1\r\n";
        const auto row = [](const char *name, const QByteArray &stored, const QByteArray &expected,
                            Meanwhile meanwhile = Meanwhile::Nothing, bool acknowledged = true) {
            QTest::newRow(name) << stored << expected << meanwhile << acknowledged;
        };
        row("set", head + "1" + tail, head + "0" + tail);
        row("set, with blanks", head + " 1 " + tail, head + "0" + tail);
        row("not set", head + "0" + tail, head + "0" + tail);
        row("empty", head + tail, head + tail);
        row("lone line feed in a line, bare CR line ends",
            QByteArray("Ann\nSmith\r10.0.0.5\r9/4/2026\r10:30:15 AM\r\r1\rBudget") + QByteArray(14, '\r') +
                "x",
            QByteArray("Ann\nSmith\r10.0.0.5\r9/4/2026\r10:30:15 AM\r\r0\rBudget") + QByteArray(14, '\r') +
                "x");
        row("ends before its text", head + "1\r\nBudget\r\n", QByteArray());
        row("missing", QByteArray(), QByteArray());
        row("renamed while it is rewritten", head + "1" + tail, QByteArray(), Meanwhile::Renamed);
        row("replaced while it is rewritten", head + "1" + tail, QByteArray(), Meanwhile::Replaced);
        row("renamed before it is read", head + "1" + tail, QByteArray(), Meanwhile::RenamedBeforeTheRead);
        row("renamed before it is read, then noted where it went", head + "1" + tail, head + "0" + tail,
            Meanwhile::RenamedBeforeTheReadThenNoted);
        // An acknowledgement that was not delivered after all: the message waits for it again.
        row("waiting again, noted before", head + "0" + tail, head + "1" + tail, Meanwhile::Nothing, false);
        row("waiting again, still set", head + " 1 " + tail, head + " 1 " + tail, Meanwhile::Nothing, false);
        row("waiting again, ends before its text", head + "0\r\nBudget\r\n", QByteArray(), Meanwhile::Nothing,
            false);
    }
    void markAcknowledged()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, expected);
        QFETCH(Meanwhile, meanwhile);
        QFETCH(bool, acknowledged);
        const QString path = received(prefix + "10.0.0.5.unr");
        const QString readPath = path.chopped(3) + QStringLiteral("mes");
        const QDateTime modified(QDate(2026, 9, 4), QTime(10, 30, 15));
        if (!stored.isNull()) {
            QVERIFY(testSupport::writeAll(path, stored));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        const QByteArray other = "another message";
        switch (meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::Renamed:
            duringSync = [&] { QVERIFY(QFile::rename(path, readPath)); };
            break;
        case Meanwhile::Replaced:
            duringSync = [&] {
                QVERIFY(testSupport::writeAll(path + QStringLiteral(".new"), other));
                QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                                 QFile::encodeName(path).constData()) == 0);
            };
            break;
        case Meanwhile::RenamedBeforeTheRead:
        case Meanwhile::RenamedBeforeTheReadThenNoted:
            beforeTheRead = [&] { QVERIFY(QFile::rename(path, readPath)); };
            break;
        }
        legacy::setSyncFunction(syncDoingSomethingFirst);
        messageFile::testing::afterAcknowledgementLook = doBeforeTheRead;
        const auto realSyncsAgain = qScopeGuard([] {
            legacy::setSyncFunction(nullptr);
            messageFile::testing::afterAcknowledgementLook = nullptr;
            duringSync = nullptr;
            beforeTheRead = nullptr;
        });
        QStringList before = allFiles(mainDir);
        const Result<QString, messageFile::AckFailure> r = messageFile::markAcknowledged(path, acknowledged);
        QVERIFY(!duringSync && !beforeTheRead); // what was to happen meanwhile did
        switch (meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::Renamed:
            QCOMPARE(r.kind(), messageFile::AckFailure::Gone);
            QCOMPARE(allFiles(mainDir), QStringList{QDir(mainDir).relativeFilePath(readPath)});
            QCOMPARE(testSupport::readAll(readPath), stored);
            QCOMPARE(QFileInfo(readPath).lastModified(), modified);
            return;
        case Meanwhile::Replaced:
            QCOMPARE(r.kind(), messageFile::AckFailure::Gone);
            QCOMPARE(allFiles(mainDir), before);
            QCOMPARE(testSupport::readAll(path), other);
            return;
        case Meanwhile::RenamedBeforeTheRead:
        case Meanwhile::RenamedBeforeTheReadThenNoted: {
            QCOMPARE(r.kind(), messageFile::AckFailure::Gone);
            // Untouched under its new name (line 6 still set), nothing made under the old one.
            QCOMPARE(allFiles(mainDir), QStringList{QDir(mainDir).relativeFilePath(readPath)});
            QCOMPARE(testSupport::readAll(readPath), stored);
            QCOMPARE(QFileInfo(readPath).lastModified(), modified);
            if (meanwhile == Meanwhile::RenamedBeforeTheRead)
                return;
            const Result<QString, messageFile::AckFailure> there = messageFile::markAcknowledged(readPath);
            QVERIFY2(there.ok(), qPrintable(there.error()));
            QCOMPARE(there.value(), readPath);
            QCOMPARE(allFiles(mainDir), QStringList{QDir(mainDir).relativeFilePath(readPath)});
            QCOMPARE(testSupport::readAll(readPath), expected);
            QCOMPARE(QFileInfo(readPath).lastModified(), modified);
            return;
        }
        }
        QCOMPARE(allFiles(mainDir), before);
        if (expected.isNull()) {
            QVERIFY(!r.ok());
            QVERIFY(!r.error().isEmpty());
            QCOMPARE(r.kind(),
                     stored.isNull() ? messageFile::AckFailure::Gone : messageFile::AckFailure::Failed);
            QCOMPARE(testSupport::readAll(path), stored);
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r.value(), path);
        QCOMPARE(testSupport::readAll(path), expected);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, 0600u);
    }

    void failuresWriteNothing_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<bool>("removeFolders");
        QTest::newRow("received, folder missing") << Writer([](const QString &m) {
            return messageFile::saveNewMessage(m, fromAddress("10.0.0.5"));
        }) << true;
        QTest::newRow("Sent copy, folder missing") << Writer([](const QString &m) {
            return messageFile::saveSentMessage(m, {"A"}, {"1.2.3.4"}, carried(bobRequest()));
        }) << true;
        QTest::newRow("low memory, folder missing")
            << Writer([](const QString &m) { return messageFile::lowMemSave(m, carried(bobRequest())); })
            << true;
        QTest::newRow("reply's Sent copy, folder missing") << Writer([](const QString &m) {
            return messageFile::saveReplyCopy(
                m, "Bob", "1.2.3.4", payload::replyMessage("Me", "10.0.0.1", false, false, "S", "T"));
        }) << true;
        QTest::newRow("Trash copy, folder missing") << Writer([](const QString &m) {
            return messageFile::saveTrashCopy(
                m, queuedCopy("9/4/1998,9:05:00 AM", "1.2.3.4", QStringList(16, " 0 "), {"x"}));
        }) << true;
    }
    void failuresWriteNothing()
    {
        QFETCH(Writer, write);
        QFETCH(bool, removeFolders);
        if (removeFolders)
            QVERIFY(QDir(QDir(mainDir).filePath("OldMessages")).removeRecursively());
        const Result<QString> r = write(mainDir);
        QVERIFY(!r.ok());
        QVERIFY(!r.error().isEmpty());
        QCOMPARE(allFiles(mainDir), QStringList());
    }

    void trashCopyWithUnreadableScheduleUsesNow()
    {
        const Result<QString> r = messageFile::saveTrashCopy(
            mainDir, queuedCopy("someday,soon", "1.2.3.4", QStringList(16, " 0 "), {"x"}));
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(QFileInfo(r.value()).fileName(), prefix + "1.2.3.4.mes");
        const auto c = messageFile::readMessageFile(r.value());
        QVERIFY(c);
        QCOMPARE(c->messageDate, QStringLiteral("someday"));
        QCOMPARE(c->messageTime, QStringLiteral("soon"));
    }
};

QTEST_GUILESS_MAIN(tst_messageFile)
#include "tst_messageFile.moc"
