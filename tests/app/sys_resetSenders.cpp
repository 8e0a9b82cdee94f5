// The real program and senders on another computer that send part of a message and then reset
// the connection (a zero linger time, then close), as a sender does that fails or is killed
// part-way: none of those messages is stored, in any part, whether the program had read what came
// or not, for small messages and large ones cut anywhere. Whole messages sent in between are each
// stored once and unchanged, and their senders see an orderly close (never a reset): the
// program closes in order only what it has stored.
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/sampleMessage.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::tcpExchange;

namespace
{
constexpr int cutRounds = 120;
constexpr int wholeEvery = 10; // a whole message after every tenth cut one

QByteArray request(const QString &subject, qsizetype textSize)
{
    QStringList fields = testSupport::sampleFields();
    fields[4] = subject;
    QString text;
    while (text.size() < textSize)
        text += QStringLiteral("%1 line %2\r\n").arg(subject).arg(text.size());
    fields[18] = text;
    return legacy::toCp1252(fields.join(QStringLiteral("`~`")));
}

// Connects from namespace ns, sends the first `cut` bytes and resets the connection, at once or
// after a while (so that the program has read them). False when it could not send them.
bool sendPartThenReset(const QString &ns, const QHostAddress &to, const QByteArray &bytes, qsizetype cut,
                       bool wait)
{
    int fd = -1;
    testSupport::runInNamespace(ns, [&] { fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
    if (fd < 0)
        return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(9001);
    remote.sin_addr.s_addr = htonl(to.toIPv4Address());
    bool sent = ::connect(fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0;
    for (qsizetype done = 0; sent && done < cut;) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(cut - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        sent = n > 0;
        done += n;
    }
    if (wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return sent;
}
} // namespace

class sys_resetSenders : public QObject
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

    void cutMessagesAreNeverStored()
    {
        QTemporaryDir dir;
        // "folder": every message is filed as read at once, without a window.
        QVERIFY(testSupport::YourDataLines()
                    .set(1, "Ann")
                    .set(2, "127.0.0.1")
                    .set(5, "folder")
                    .writeTo(dir.path()));
        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));

        QHash<QString, QByteArray> whole; // by subject
        int resetSeen = 0;
        for (int round = 0; round < cutRounds; ++round) {
            // Small messages, and large ones that arrive in many pieces; cut from the first byte
            // to the last but one.
            const QByteArray bytes =
                request(QStringLiteral("cut %1").arg(round), round % 4 == 0 ? 300 * 1024 : 40 + round);
            const qsizetype cut = round % 10 == 9 ? bytes.size() - 1 : 1 + bytes.size() * (round % 10) / 10;
            QVERIFY(sendPartThenReset(net->there(), net->hereAddress(), bytes, cut, round % 2 == 1));
            if (round % wholeEvery == wholeEvery - 1) {
                const QString subject = QStringLiteral("whole %1").arg(round);
                const QByteArray message = request(subject, round % 20 == 19 ? 200 * 1024 : 100);
                const auto sent = tcpExchange(net->there(), net->hereAddress(), 9001, message, true);
                QVERIFY(sent.connected);
                // Closed in order once stored: never a reset.
                QVERIFY2(sent.closedByPeer && !sent.reset, qPrintable(subject));
                resetSeen += sent.reset;
                whole.insert(subject, message);
            }
        }
        QCOMPARE(resetSeen, 0);
        // Requests are served in the order they completed: a cut one taken as complete would
        // have been stored before the last whole message, whose sender saw it stored.
        const QDir received(dir.filePath(messageFile::receivedFolder));
        const QStringList files = received.entryList(QDir::Files);
        QStringList subjects, cutStored;
        for (const QString &name : files) {
            const auto stored = messageFile::readMessageFile(received.filePath(name));
            QVERIFY2(stored, qPrintable(name));
            if (!whole.contains(stored->txtSubject)) {
                cutStored << stored->txtSubject;
                continue;
            }
            subjects << stored->txtSubject;
            QString sentText =
                legacy::fromCp1252(whole.value(stored->txtSubject)).split(QStringLiteral("`~`")).at(18);
            QCOMPARE(stored->txtMessage, sentText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
        QVERIFY2(cutStored.isEmpty(), qPrintable(QStringLiteral("%1 of %2 cut messages stored: %3")
                                                     .arg(cutStored.size())
                                                     .arg(cutRounds)
                                                     .arg(cutStored.join(QStringLiteral(", ")))));
        subjects.sort();
        QStringList expected = whole.keys();
        expected.sort();
        QCOMPARE(subjects, expected);
        QCOMPARE(files.size(), cutRounds / wholeEvery);
        QVERIFY(program.isRunning());
        const auto probe = tcpExchange(net->there(), net->hereAddress(), 9001, "searchNet", false);
        QCOMPARE(probe.answer, QByteArray("Ann <127.0.0.1>"));
    }
};

QTEST_MAIN(sys_resetSenders)
#include "sys_resetSenders.moc"
