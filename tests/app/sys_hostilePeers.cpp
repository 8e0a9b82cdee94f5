// A running copy under attack on its port: a thousand connections from hostile or broken peers
// (random bytes, requests with too few separators, requests past the size limit, requests
// trickled byte by byte, connections that say nothing, messages whose fields hold line breaks,
// "..", "/", "\" and control characters) interleaved with 200 good messages (two of them as
// long as the listener takes: one line of a million characters, a million line feeds). Every good message
// is stored exactly once and unchanged, nothing is written outside OldMessages/, the copy still
// answers the probe and its memory stays bounded.
#include "common/leftovers.h"
#include "common/privateNetwork.h"
#include "platform/legacyText.h"
#include "settings/yourData.h"
#include "store/messageFile.h"
#include "store/messagePayload.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

constexpr quint16 port = 9001;
constexpr int goodCount = 200;
constexpr int connectionCount = 1000;
constexpr int peersAtOnce = 32;
constexpr qint64 requestLimit = 1024 * 1024; // a longer request is dropped whole
const QString ownName = QStringLiteral("Hostile Test Desk");
const QString ownAddress = QStringLiteral("127.0.0.1");

// ---- one peer's side of a connection (blocking sockets, run on the peers' threads) ----

int connectToCopy()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{120, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

bool sendBytes(int s, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(s, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Reads until the copy closes the connection (or the receive limit passes).
QByteArray readToEnd(int s, bool *closedByCopy)
{
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        *closedByCopy = n == 0 || errno == ECONNRESET;
        return answer;
    }
}

// ---- the connections ----

enum class Kind {
    Good,         // a message, sent in one piece
    GoodTrickled, // a message, sent one byte at a time
    Junk,         // anything else sent in one piece: no message, nothing may be stored
    JunkTrickled, // the same one byte at a time
    OverSized,    // more than the limit: dropped whole
    Empty,        // connects and closes without a byte
    Probe,        // "searchNet": answered
};

struct Connection {
    Kind kind = Kind::Junk;
    QByteArray bytes;
    // What the peer saw.
    bool sent = false;
    QByteArray answer;
};

void runConnection(Connection &c)
{
    const int s = connectToCopy();
    if (s < 0)
        return;
    switch (c.kind) {
    case Kind::Good:
    case Kind::Junk:
    case Kind::OverSized:
        c.sent = sendBytes(s, c.bytes.constData(), c.bytes.size());
        break;
    case Kind::GoodTrickled:
    case Kind::JunkTrickled: {
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c.sent = true;
        for (qsizetype i = 0; i < c.bytes.size() && c.sent; ++i) {
            c.sent = sendBytes(s, c.bytes.constData() + i, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
        }
        break;
    }
    case Kind::Empty:
        c.sent = true;
        break;
    case Kind::Probe: {
        bool closed = false;
        c.sent = sendBytes(s, c.bytes.constData(), c.bytes.size());
        if (c.sent)
            c.answer = readToEnd(s, &closed);
        break;
    }
    }
    ::close(s);
}

// ---- what the peers send ----

// A value of fields 1 to 18 holds no separator and does not end in "`~" (which would make a
// separator with the one that follows it): such a value cannot travel as one field.
void keepToOneField(QString &value)
{
    while (value.contains(payload::fieldSeparator))
        value.replace(payload::fieldSeparator, QStringLiteral("`-`"));
    if (value.endsWith(QStringLiteral("`~")))
        value += u'.';
}

// Bytes that hold no request that completes early: never a prefix the copy takes as a command
// at once, and (for junk) fewer than 18 separators.
bool startsLikeCommand(const QByteArray &bytes)
{
    return bytes.startsWith("searchNet") || bytes.startsWith("closeDorvane");
}

class Maker
{
public:
    explicit Maker(quint32 seed) : m_random(seed) {}

    int number(int below) { return int(m_random.bounded(quint32(below))); }

    QByteArray randomBytes(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(m_random.bounded(256u));
        return bytes;
    }

    // Random bytes with up to 17 separators in them.
    QByteArray junk(qsizetype size)
    {
        QByteArray bytes;
        do {
            bytes = randomBytes(size);
            const int separators = number(18);
            for (int i = 0; i < separators && bytes.size() > 3; ++i)
                bytes.replace(number(int(bytes.size()) - 2), 3, "`~`");
        } while (bytes.count("`~`") >= 18 || startsLikeCommand(bytes));
        return bytes;
    }

    // A request that looks like a message or a command but has fewer than 18 separators.
    QByteArray tooFewSeparators(int n)
    {
        static const QList<QByteArray> commandLike{"SEARCHNET",        "searchnet",    " searchNet",
                                                   "Searchnet`~`",     "closedorvane", "CloseDorvane",
                                                   "CLOSEDORVANE\r\n", "search Net"};
        if (n % 10 == 0)
            return commandLike.at(number(int(commandLike.size())));
        QStringList fields;
        const int count = 1 + number(18); // 1..18 fields: 0..17 separators
        for (int i = 0; i < count; ++i)
            fields << QStringLiteral("B%1 field %2").arg(n, 4, 10, QLatin1Char('0')).arg(i);
        return legacy::toCp1252(fields.join(payload::fieldSeparator));
    }

    // Characters a file name or a stored line must never take over: separators of paths,
    // parent folders, line breaks and control characters.
    QString hostileText()
    {
        static const QStringList parts{QStringLiteral("../"),
                                       QStringLiteral(".."),
                                       QStringLiteral("/"),
                                       QStringLiteral("\\"),
                                       QStringLiteral("..\\..\\"),
                                       QStringLiteral("/etc/passwd"),
                                       QStringLiteral("C:\\Windows\\"),
                                       QStringLiteral("\r\n"),
                                       QStringLiteral("\r"),
                                       QStringLiteral("\n"),
                                       QStringLiteral("\t"),
                                       QString(QChar(0)),
                                       QString(QChar(1)),
                                       QString(QChar(7)),
                                       QString(QChar(0x1b)),
                                       QString(QChar(0x7f)),
                                       QStringLiteral("\u20ac\u00e9"),
                                       QStringLiteral("`~"),
                                       QStringLiteral("~`"),
                                       QStringLiteral(", \""),
                                       QStringLiteral("*?<>|"),
                                       QStringLiteral(".unr"),
                                       QStringLiteral(" ")};
        QString text;
        const int count = 1 + number(8);
        for (int i = 0; i < count; ++i)
            text += parts.at(number(int(parts.size())));
        return text;
    }

    Message goodMessage(int id)
    {
        Message m;
        const QString tag = QStringLiteral("G%1").arg(id, 4, 10, QLatin1Char('0'));
        m.fromName = QStringLiteral("Colleague %1").arg(number(50));
        m.fromAddress = QStringLiteral("10.0.%1.%2").arg(number(3)).arg(1 + number(254));
        m.chkUrgent = Flag(number(2) == 1);
        m.chkMustReply = Flag(number(2) == 1);
        m.txtSubject = tag + QStringLiteral(" Order ") + QString::number(number(100000));
        m.txtName = QStringLiteral("Jane Whitfield");
        m.txtCompany = QStringLiteral("Whitfield & Sons, Ltd.");
        m.txtAccountNum = QString::number(number(1000000));
        m.txtPhoneNum = QStringLiteral("555-0142");
        m.txtExt = QString::number(number(1000));
        m.txtFaxNum = QString();
        for (Flag &flag : m.checks)
            flag = Flag(number(2) == 1);
        m.txtMessage = QStringLiteral("[%1] Please call her back.\r\nShe is in until five.").arg(tag);
        return m;
    }

    // A good message whose fields hold what a hostile peer might put there. Fields 1 to 18
    // never hold the separator; the text may.
    Message hostileMessage(int id)
    {
        Message m = goodMessage(id);
        const bool raw = number(3) == 0; // fields of random bytes instead of chosen pieces
        auto value = [&] { return raw ? legacy::fromCp1252(randomBytes(1 + number(40))) : hostileText(); };
        m.fromName = value();
        m.fromAddress = number(4) == 0 ? QStringLiteral("../../../../tmp/escaped") : value();
        QString mustReply = number(2) ? QStringLiteral("1") : value();
        m.txtSubject += value();
        m.txtName = value();
        m.txtCompany = value();
        m.txtAccountNum = value();
        m.txtPhoneNum = value();
        m.txtExt = value();
        m.txtFaxNum = value();
        QString willCallAgain = number(2) ? QStringLiteral("1") : value();
        m.txtMessage += value() + payload::fieldSeparator + value();
        for (QString *field :
             {&m.fromName, &m.fromAddress, &mustReply, &m.txtSubject, &m.txtName, &m.txtCompany,
              &m.txtAccountNum, &m.txtPhoneNum, &m.txtExt, &m.txtFaxNum, &willCallAgain})
            keepToOneField(*field);
        m.chkMustReply = Flag::fromWire(mustReply);
        m.check(Check::WillCallAgain) = Flag::fromWire(willCallAgain);
        return m;
    }

    // A well-formed message of a given size on the wire (the text fills it up).
    QByteArray sizedRequest(Message m, qsizetype size)
    {
        const QByteArray head = legacy::toCp1252(payload::join(m));
        if (size > head.size()) {
            QByteArray fill(size - head.size(), 'x');
            for (qsizetype i = 80; i < fill.size(); i += 81)
                fill[i] = '\n';
            m.txtMessage += legacy::fromCp1252(fill);
        }
        return legacy::toCp1252(payload::join(m));
    }

private:
    QRandomGenerator m_random;
};

// ---- the copy under attack ----

std::optional<double> residentMiB(qint64 pid, const char *field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::nullopt;
}

bool copyListens()
{
    const int s = connectToCopy();
    if (s < 0)
        return false;
    ::close(s);
    return true;
}

QByteArray probe()
{
    const int s = connectToCopy();
    if (s < 0)
        return {};
    bool closed = false;
    QByteArray answer;
    if (sendBytes(s, "searchNet", 9))
        answer = readToEnd(s, &closed);
    ::close(s);
    return answer;
}

// Every file below root with its size and change time: what a write would change.
QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A folder counts by its being there; what changes inside it counts by itself.
        files.insert(
            QDir(root).relativeFilePath(info.filePath()),
            info.isDir()
                ? QStringLiteral("folder")
                : QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

// The text as a stored message gives it back: its line breaks become LF (a lone LF stays).
QString textAsStored(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

class HostilePeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void attack();
    void everyGoodMessageStoredOnceAndUnchanged();
    void nothingWrittenOutsideOldMessages();
    void silentPeersAreLetGo();
    void stillAnswersTheProbe();
    void memoryStaysBounded();
    void cleanup();
    void cleanupTestCase();

private:
    void startCopy();
    QStringList storedFiles() const;

    QTemporaryDir m_root;
    QString m_mainDir;
    QProcess m_copy;
    QHash<int, Message> m_good; // by id
    std::vector<Connection> m_connections;
    QMap<QString, QString> m_before;
    double m_residentAfterStart = 0;
    double m_residentAfterAttack = 0;
    double m_peakDuringAttack = 0;
    int m_silentLetGo = 0;
    int m_silentCount = 0;
    bool m_attacked = false; // the attack ran to its end; the checks below look at its outcome
    bool m_failed = false;   // a check failed: the copy's output is shown at the end
};

void HostilePeers::initTestCase()
{
    QString error;
    QVERIFY2(testSupport::enterPrivateNetwork({}, &error), qPrintable(error));
    // The copy wants an address of its own besides loopback (without one it stops at start-up to
    // tell the user): a veth pair inside this namespace gives it one that leads nowhere.
    for (const QStringList &args :
         {QStringList{"link", "add", "hostile0", "type", "veth", "peer", "name", "hostile1"},
          QStringList{"addr", "add", "10.77.0.1/24", "dev", "hostile0"},
          QStringList{"link", "set", "hostile0", "up"}, QStringList{"link", "set", "hostile1", "up"}})
        QVERIFY2(QProcess::execute(QStringLiteral("ip"), args) == 0, qPrintable(args.join(u' ')));
    QVERIFY(m_root.isValid());
    m_mainDir = QDir(m_root.path()).filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(m_mainDir));
    startCopy();
}

void HostilePeers::startCopy()
{
    yourData data = yourData::firstSetupDefaults(ownName, ownAddress, m_mainDir, false);
    data.notifyStyle = NotifyStyle::Folder;
    data.normalSound = SoundSetting{};
    data.urgentSound = SoundSetting{};
    data.autoAddMode = AutoAddMode::NoAdd;
    QVERIFY(saveYourData(m_mainDir, data));

    const QString home = QDir(m_root.path()).filePath(QStringLiteral("home"));
    const QString runtime = QDir(m_root.path()).filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_copy.setProcessEnvironment(env);
    m_copy.setWorkingDirectory(m_mainDir);
    m_copy.setProcessChannelMode(QProcess::MergedChannels);
    // Ends with this process, also when the watchdog of a test function aborts it.
    testSupport::endWithTest(m_copy);
    m_copy.start(QStringLiteral(DORVANE_BIN), {});
    QVERIFY2(m_copy.waitForStarted(), qPrintable(m_copy.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(copyListens() || m_copy.state() != QProcess::Running, 30000);
    QCOMPARE(m_copy.state(), QProcess::Running);
}

QStringList HostilePeers::storedFiles() const
{
    return QDir(QDir(m_mainDir).filePath(messageFile::receivedFolder)).entryList(QDir::Files | QDir::Hidden);
}

void HostilePeers::attack()
{
    // A fixed seed: every run sends the same bytes, so a failure can be repeated.
    const quint32 seed = 20260914;
    Maker make(seed);

    // The first good message goes alone: it makes what the first message of a run makes
    // (the counter box and whatever it keeps), so that the attack starts from a steady copy.
    int nextGood = 0;
    auto good = [&](const Message &m) {
        m_good.insert(nextGood++, m);
        return legacy::toCp1252(payload::join(m));
    };
    {
        Connection first{Kind::Good, good(make.goodMessage(0)), false, {}};
        runConnection(first);
        QVERIFY(first.sent);
        // Done when its read file stands (not only the temporary file it is written to) and
        // the counter box has made position.dat.
        QTRY_VERIFY_WITH_TIMEOUT(storedFiles().size() == 1 && storedFiles().first().endsWith(".mes") &&
                                     QFile::exists(QDir(m_mainDir).filePath(QStringLiteral("position.dat"))),
                                 30000);
    }
    m_before = snapshot(m_root.path());
    m_residentAfterStart = residentMiB(m_copy.processId()).value_or(0);
    // Start the peak of resident memory afresh (needs root, as the namespace does).
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(m_copy.processId()));
    QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
    clear.close();

    // The good messages: plain ones, ones with hostile fields, trickled ones, large ones and
    // the edges of the format and of the size limit.
    for (int i = 0; i < 135; ++i)
        m_connections.push_back({Kind::Good, good(make.goodMessage(nextGood)), false, {}});
    for (int i = 0; i < 30; ++i)
        m_connections.push_back({Kind::Good, good(make.hostileMessage(nextGood)), false, {}});
    for (int i = 0; i < 25; ++i) {
        const auto m = i % 2 ? make.hostileMessage(nextGood) : make.goodMessage(nextGood);
        m_connections.push_back({Kind::GoodTrickled, good(m), false, {}});
    }
    for (qsizetype size : {qsizetype(600 * 1024), qsizetype(700 * 1024), requestLimit}) {
        const QByteArray bytes = make.sizedRequest(make.goodMessage(nextGood), size);
        QCOMPARE(bytes.size(), size);
        m_good.insert(nextGood++, payload::split(legacy::fromCp1252(bytes)).value());
        m_connections.push_back({Kind::Good, bytes, false, {}});
    }
    {
        auto m = make.goodMessage(nextGood);
        m.txtMessage.clear(); // ends right after the 18th separator
        m_connections.push_back({Kind::Good, good(m), false, {}});
        m = make.goodMessage(nextGood);
        m.txtMessage =
            payload::groupMessagePrefix + m.txtMessage + payload::fieldSeparator + QStringLiteral("x");
        m_connections.push_back({Kind::Good, good(m), false, {}});
        m = make.goodMessage(nextGood);
        m.txtMessage = QStringLiteral("searchNet");
        m_connections.push_back({Kind::Good, good(m), false, {}});
        m = make.goodMessage(nextGood);
        m.fromAddress.clear();
        m.fromName.clear();
        m_connections.push_back({Kind::Good, good(m), false, {}});
        // As long as the listener takes: one line of a million characters, a million line feeds.
        m = make.goodMessage(nextGood);
        m.txtMessage = m.txtSubject.left(5) + QString(1000000, u'x');
        m_connections.push_back({Kind::Good, good(m), false, {}});
        m = make.goodMessage(nextGood);
        m.txtMessage = m.txtSubject.left(5) + QString(1000000, u'\n');
        m_connections.push_back({Kind::Good, good(m), false, {}});
    }
    QCOMPARE(nextGood, goodCount);

    // The rest: junk of every kind.
    for (int i = 0; i < 240; ++i)
        m_connections.push_back({Kind::Junk, make.junk(1 + make.number(i % 8 ? 600 : 20000)), false, {}});
    for (int i = 0; i < 250; ++i)
        m_connections.push_back({Kind::Junk, make.tooFewSeparators(i), false, {}});
    for (int i = 0; i < 20; ++i) { // past the limit; some would be good messages but for their size
        QByteArray bytes =
            i % 2 ? make.sizedRequest(make.goodMessage(9000 + i), requestLimit + 1 + make.number(65536))
                  : make.junk(requestLimit + 1 + make.number(65536));
        m_connections.push_back({Kind::OverSized, bytes, false, {}});
    }
    for (int i = 0; i < 10; ++i) // just below the limit: taken whole, then no message
        m_connections.push_back({Kind::Junk, make.junk(requestLimit - make.number(1024)), false, {}});
    for (int i = 0; i < 60; ++i) {
        const QByteArray bytes = i % 2 ? make.tooFewSeparators(i + 1) : make.junk(1 + make.number(60));
        m_connections.push_back({Kind::JunkTrickled, bytes, false, {}});
    }
    for (int i = 0; i < 190; ++i)
        m_connections.push_back({Kind::Empty, {}, false, {}});
    for (int i = 0; i < 20; ++i)
        m_connections.push_back({Kind::Probe, QByteArrayLiteral("searchNet"), false, {}});
    m_silentCount = connectionCount - 1 - int(m_connections.size());
    QCOMPARE(m_silentCount, 10);
    std::shuffle(m_connections.begin(), m_connections.end(), std::mt19937(seed));

    // Every peer runs on a thread of its own; all are joined before this function returns,
    // also when a check fails on the way.
    struct Threads : std::vector<std::thread> {
        ~Threads()
        {
            for (std::thread &t : *this)
                t.join();
        }
    } threads;
    std::atomic<int> finished{0};

    // Peers that connect and then say nothing, held open until the copy lets them go.
    std::atomic<int> silentLetGo{0};
    for (int i = 0; i < m_silentCount; ++i) {
        threads.emplace_back([&silentLetGo, &finished] {
            if (const int s = connectToCopy(); s >= 0) {
                bool closedByCopy = false;
                readToEnd(s, &closedByCopy);
                if (closedByCopy)
                    ++silentLetGo;
                ::close(s);
            }
            ++finished;
        });
    }

    // The others, a bounded number at once.
    std::atomic<size_t> next{0};
    for (int i = 0; i < peersAtOnce; ++i) {
        threads.emplace_back([this, &next, &finished] {
            for (size_t k = next++; k < m_connections.size(); k = next++)
                runConnection(m_connections[k]);
            ++finished;
        });
    }
    // Waiting with the event loop running keeps the copy's output flowing.
    const int peerThreads = int(threads.size());
    QTRY_COMPARE_WITH_TIMEOUT(finished.load(), peerThreads, 300000);
    m_silentLetGo = silentLetGo;

    QCOMPARE(m_copy.state(), QProcess::Running);
    for (const Connection &c : m_connections) {
        if (c.kind == Kind::Good || c.kind == Kind::GoodTrickled || c.kind == Kind::Empty)
            QVERIFY2(c.sent, "a peer could not deliver its message");
    }
    // Everything has been sent; the copy may still be serving what it gathered.
    QTRY_VERIFY_WITH_TIMEOUT(storedFiles().size() >= goodCount, 120000);
    // A probe is served after every request that was complete before it.
    QCOMPARE(probe(), legacy::toCp1252(payload::searchNetAnswer(ownName, ownAddress)));
    QTest::qWait(1000);
    m_peakDuringAttack = residentMiB(m_copy.processId(), "VmHWM:").value_or(0);
    m_residentAfterAttack = residentMiB(m_copy.processId()).value_or(0);
    m_attacked = true;
}

void HostilePeers::everyGoodMessageStoredOnceAndUnchanged()
{
    if (!m_attacked)
        QSKIP("the attack did not run to its end");
    const QStringList files = storedFiles();
    QHash<int, int> seen;
    const QDir received(QDir(m_mainDir).filePath(messageFile::receivedFolder));
    for (const QString &name : files) {
        QVERIFY2(name.endsWith(messageFile::readExtension),
                 qPrintable(name + QStringLiteral(" is no read message")));
        const auto content = messageFile::readMessageFile(received.filePath(name));
        QVERIFY2(content, qPrintable(content.error()));
        bool isNumber = false;
        const int id = content->txtSubject.mid(1, 4).toInt(&isNumber);
        QVERIFY2(content->txtSubject.startsWith(u'G') && isNumber && m_good.contains(id),
                 qPrintable(QStringLiteral("%1 holds no good message: %2").arg(name, content->txtSubject)));
        ++seen[id];

        const Message sent = payload::cleaned(m_good.value(id));
        const QString what = QStringLiteral("message %1 in %2").arg(id).arg(name);
        QVERIFY2(name.endsWith(QLatin1Char('-') + messageFile::fileNameAddressPart(sent.fromAddress) +
                               messageFile::readExtension),
                 qPrintable(what));
        QVERIFY2(messageFile::dateTimeOfFileName(name).has_value(), qPrintable(what));
        QCOMPARE(content->fromName, sent.fromName);
        QCOMPARE(content->fromAddress, sent.fromAddress);
        QCOMPARE(content->chkUrgent.isSet(), sent.chkUrgent.isSet());
        QCOMPARE(content->chkMustReply.text(), sent.chkMustReply.text());
        QCOMPARE(content->txtSubject, sent.txtSubject);
        QCOMPARE(content->txtName, sent.txtName);
        QCOMPARE(content->txtCompany, sent.txtCompany);
        QCOMPARE(content->txtAccountNum, sent.txtAccountNum);
        QCOMPARE(content->txtPhoneNum, sent.txtPhoneNum);
        QCOMPARE(content->txtExt, sent.txtExt);
        QCOMPARE(content->txtFaxNum, sent.txtFaxNum);
        for (size_t f = 0; f < 7; ++f)
            QVERIFY2(content->checks[f].isSet() == sent.checks[f].isSet(), qPrintable(what));
        QVERIFY2(content->txtMessage == textAsStored(sent.txtMessage),
                 qPrintable(what + QStringLiteral(": text")));
    }
    for (int id = 0; id < goodCount; ++id)
        QVERIFY2(seen.value(id) == 1,
                 qPrintable(QStringLiteral("good message %1 stored %2 times").arg(id).arg(seen.value(id))));
    QCOMPARE(files.size(), goodCount);
}

void HostilePeers::nothingWrittenOutsideOldMessages()
{
    if (!m_attacked)
        QSKIP("the attack did not run to its end");
    const QMap<QString, QString> after = snapshot(m_root.path());
    const QString inbox = QStringLiteral("program/") + messageFile::receivedFolder + u'/';
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const bool storedMessage = it.key().startsWith(inbox) && !it.key().mid(inbox.size()).contains(u'/');
        if (m_before.value(it.key()) != it.value() && !storedMessage)
            changed << it.key();
    }
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed << it.key() + QStringLiteral(" (removed)");
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QStringLiteral(", "))));
}

void HostilePeers::silentPeersAreLetGo()
{
    if (!m_attacked)
        QSKIP("the attack did not run to its end");
    // Peers that never say anything are closed by the copy (after its time limit) rather than
    // holding a place for ever.
    QCOMPARE(m_silentLetGo, m_silentCount);
}

void HostilePeers::stillAnswersTheProbe()
{
    if (!m_attacked)
        QSKIP("the attack did not run to its end");
    const QByteArray expected = legacy::toCp1252(payload::searchNetAnswer(ownName, ownAddress));
    int probes = 0;
    for (const Connection &c : m_connections) {
        if (c.kind == Kind::Probe) {
            QCOMPARE(c.answer, expected);
            ++probes;
        }
    }
    QCOMPARE(probes, 20);
    QCOMPARE(probe(), expected);
    QCOMPARE(m_copy.state(), QProcess::Running);
}

void HostilePeers::memoryStaysBounded()
{
    if (!m_attacked)
        QSKIP("the attack did not run to its end");
    // The copy holds at most 32 MiB of requests still gathering (and a request more per sending
    // address) and 32 MiB of complete ones waiting to be served; what it keeps after the attack
    // must not grow with the number of connections it has seen (about 1 MiB more than after
    // start-up when this was written: the memory of the requests goes back to the system).
    qInfo("resident memory: %.1f MiB after start-up, peak %.1f MiB during the attack, %.1f MiB after it",
          m_residentAfterStart, m_peakDuringAttack, m_residentAfterAttack);
    QVERIFY(m_residentAfterStart > 0);
    QVERIFY2(m_peakDuringAttack < m_residentAfterStart + 128, "peak resident memory beyond its bound");
    QVERIFY2(m_residentAfterAttack < m_residentAfterStart + 32, "resident memory keeps what the attack left");
}

void HostilePeers::cleanup()
{
    m_failed = m_failed || QTest::currentTestFailed();
}

void HostilePeers::cleanupTestCase()
{
    if (m_copy.state() != QProcess::NotRunning) {
        m_copy.terminate();
        if (!m_copy.waitForFinished(10000)) {
            m_copy.kill();
            m_copy.waitForFinished(10000);
        }
    }
    if (m_failed) {
        const QList<QByteArray> lines = m_copy.readAll().split('\n');
        qInfo("the copy's last output:\n%s",
              lines.mid(qMax(0, int(lines.size()) - 40)).join('\n').constData());
    }
}

QTEST_GUILESS_MAIN(HostilePeers)
#include "sys_hostilePeers.moc"
