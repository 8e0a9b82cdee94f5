// The start-up window's scheduled sending end to end: its tick hands a due entry of
// fMessage.dat to the hidden sender, which delivers it to real listeners on port 9001 of
// addresses inside the test's own network namespace; a failed hand-over or recipient gives the
// message back in a compose window. The entry leaves the queue only when its delivery has ended;
// a program closed meanwhile leaves it queued. A queue too long to be read never holds up the
// listener.
#include "app/frmServer.h"
#include "common/privateNetwork.h"
#include "common/queueSamples.h"
#include "common/recipient.h"
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "net/delivery.h"
#include "platform/frmMessageBox.h"
#include "store/ProgramState.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testSupport::crlfLines;
using testSupport::queueEntryLines;
using testSupport::queuePayload;
using testSupport::Recipient;
using testSupport::ServerHarness;

namespace
{

// Compose windows other than the default one.
QList<frmNewMessage *> givenBack()
{
    QList<frmNewMessage *> out;
    for (Form *form : Form::forms())
        if (auto *window = qobject_cast<frmNewMessage *>(form); window && window != frmNewMessage::instance())
            out << window;
    return out;
}

QStringList sentCopies(const ServerHarness &harness)
{
    return QDir(harness.path("OldMessages/Sent")).entryList(QDir::Files);
}

// A computer that never answers: a listener on address:9001 whose queue of connections is full,
// so that a further connection attempt gets no answer at all (it would end at the time-out).
class SilentListener
{
public:
    bool listen(const QString &address)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1; // earlier tests' connections to the address may linger
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9001);
        if (m_fd < 0 || ::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr) != 1 ||
            ::bind(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 || ::listen(m_fd, 1) != 0)
            return false;
        for (int i = 0; i < 2; ++i) {
            m_fillers.push_back(std::make_unique<QTcpSocket>());
            m_fillers.back()->connectToHost(address, 9001);
            if (!m_fillers.back()->waitForConnected(5000))
                return false;
        }
        return true;
    }
    ~SilentListener()
    {
        m_fillers.clear();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

} // namespace

class tst_frmServerSchedule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void queuedMessageIsDelivered();
    void everyRecipientOfTheLine();
    void unreachableRecipientGetsAComposeWindow();
    void unreadableSettingsGiveTheMessageBack();
    void separatorGivesTheMessageBack_data();
    void separatorGivesTheMessageBack();
    void damagedEntryBetweenGoodOnes();
    void closingDuringDeliveryKeepsTheEntry();
    void queueBeyondTheLimitKeepsTheListenerAnswering();

private:
    // Starts the start-up window on a queue; its timer is stopped so that the test ticks.
    frmServer *start(const QByteArray &queue);

    std::unique_ptr<ServerHarness> m_harness;
};

void tst_frmServerSchedule::initTestCase()
{
    QString error;
    QVERIFY2(testSupport::enterPrivateNetwork({"10.0.0.5", "10.0.0.7", "10.0.0.9"}, &error),
             qPrintable(error));
}

void tst_frmServerSchedule::cleanup()
{
    m_harness.reset();
}

frmServer *tst_frmServerSchedule::start(const QByteArray &queue)
{
    m_harness = std::make_unique<ServerHarness>();
    m_harness->clock.at = QDateTime(QDate(2026, 9, 4), QTime(10, 30, 15));
    m_harness->writeSettings("Zed", "10.0.0.9");
    testSupport::writeAll(m_harness->path("fMessage.dat"), queue);
    frmServer *server = m_harness->start();
    programState().sendQueue.timer().stop();
    return server;
}

// The payload is built with the name and address the settings hold when the entry goes out,
// the entry has left the queue, and once the queue is empty the timer slows down.
// The entry stays queued while it is delivered and leaves the queue after its Sent copy is
// written.
void tst_frmServerSchedule::queuedMessageIsDelivered()
{
    const QByteArray queued = crlfLines(queueEntryLines("1/2/2020,9:05:00 AM"));
    frmServer *server = start(queued);
    QVERIFY(server);
    m_harness->writeSettings("Ann", "127.0.0.1");
    Recipient recipient;
    QVERIFY(recipient.listen("127.0.0.1"));
    QStringList copiesAtTakeOut{"none yet"};
    QObject listening; // the listener goes with this case
    connect(&programState().sendQueue.store(), &QueueStore::changed, &listening,
            [&] { copiesAtTakeOut = sentCopies(*m_harness); });

    server->sendTimer_Timer();
    QCOMPARE(programState().sendQueue.timer().interval(), 5000);
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), queued);
    QTRY_VERIFY(recipient.finished(1));
    QCOMPARE(recipient.received(), QList<QByteArray>{queuePayload()});
    QTRY_COMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), QByteArray());
    // The take-out is told on the windows' thread once the disk's work is done.
    QTRY_COMPARE(Delivery::running(), 0);
    QVERIFY(QFileInfo::exists(m_harness->path("fMessage.dat")));
    QVERIFY(!QFileInfo::exists(m_harness->path("temp.dat")));
    QCOMPARE(copiesAtTakeOut.size(), 1);
    QCOMPARE(copiesAtTakeOut, sentCopies(*m_harness));

    server->sendTimer_Timer();
    QCOMPARE(programState().sendQueue.timer().interval(), 60000);
    QVERIFY(givenBack().isEmpty());
}

// The delivery gets every address of the recipient line, in order, and serves each.
void tst_frmServerSchedule::everyRecipientOfTheLine()
{
    frmServer *server = start(crlfLines(queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.5,10.0.0.7")));
    m_harness->writeSettings("Ann", "127.0.0.1");
    Recipient first, second;
    QVERIFY(first.listen("10.0.0.5"));
    QVERIFY(second.listen("10.0.0.7"));

    server->sendTimer_Timer();
    const Delivery *delivery = programState().findChild<Delivery *>();
    QVERIFY(delivery);
    QCOMPARE(delivery->order().addresses, (QStringList{"10.0.0.5", "10.0.0.7"}));
    QTRY_VERIFY(first.finished(1) && second.finished(1));
    QCOMPARE(first.received(), QList<QByteArray>{queuePayload()});
    QCOMPARE(second.received(), QList<QByteArray>{queuePayload()});
}

// Nobody listens at the address: the message comes back in a compose window of its own, with
// its fields and text. The entry is then queued for that recipient, held for the window: later
// ticks of this run do not send it again, and only closing the window takes it out.
void tst_frmServerSchedule::unreachableRecipientGetsAComposeWindow()
{
    const QByteArray queued = crlfLines(queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.9"));
    frmServer *server = start(queued);
    m_harness->writeSettings("Ann", "127.0.0.1");
    QStringList queuedAtEachChange;
    // Watches while this test runs: the queue changes again as the harness is taken down.
    QObject watching;
    connect(&programState().sendQueue.store(), &QueueStore::changed, &watching,
            [&] { queuedAtEachChange << testSupport::queuedRecipients(m_harness->dir()).join(u'|'); });
    server->sendTimer_Timer();
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), queued);
    QTRY_COMPARE(givenBack().size(), 1);
    // The entry is taken out (on the queue's disk thread) only once the entry kept for the
    // recipient is written: the queue names the recipient at every change, once in the end.
    QTRY_COMPARE(queuedAtEachChange.value(queuedAtEachChange.size() - 1), QString("10.0.0.9"));
    for (const QString &recipients : std::as_const(queuedAtEachChange))
        QVERIFY2(recipients.split(u'|').contains("10.0.0.9"), qPrintable(queuedAtEachChange.join(u' ')));
    frmNewMessage *window = givenBack().first();
    QVERIFY(window->isVisible());
    QCOMPARE(window->txtSubject->text(), QString("Hello"));
    QCOMPARE(window->txtFaxNum->text(), QString("555-1212"));
    QVERIFY(window->chkMustReply->isChecked());
    QVERIFY(window->chkTelephoned->isChecked());
    QCOMPARE(window->txtMessage->toPlainText(), QString("line A\nline B"));
    QVERIFY(frmMessageBox::shownText().startsWith("'Dorvane' is not running"));
    const QByteArray held = crlfLines(queueEntryLines("9/4/2026,10:30:15 AM", ",10.0.0.9"));
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), held);
    for (int i = 0; i < 3; ++i)
        server->sendTimer_Timer();
    QTest::qWait(300);
    QCOMPARE(givenBack().size(), 1);
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), held);
    m_harness->runner.questionAnswer = QMessageBox::Yes; // discard it
    window->mnuClose_Click();
    QTRY_COMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), QByteArray());
}

// The settings turn out unreadable: the message is not sent and not lost, it comes back in a
// compose window, the user is told, and it stays queued until the window is closed.
void tst_frmServerSchedule::unreadableSettingsGiveTheMessageBack()
{
    frmServer *server = start(crlfLines(queueEntryLines("9/4/2026,10:30:00 AM")));
    Recipient recipient;
    QVERIFY(recipient.listen("127.0.0.1"));
    QVERIFY(QFile::remove(m_harness->path("yourdata.dat")));

    const QByteArray queued = testSupport::readAll(m_harness->path("fMessage.dat"));
    server->sendTimer_Timer();
    QCOMPARE(givenBack().size(), 1);
    QCOMPARE(givenBack().first()->txtSubject->text(), QString("Hello"));
    QCOMPARE(givenBack().first()->txtMessage->toPlainText(), QString("line A\nline B"));
    QVERIFY2(frmMessageBox::shownText().contains("yourdata.dat"), qPrintable(frmMessageBox::shownText()));
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), queued);
    QVERIFY(!programState().findChild<Delivery *>());
    server->sendTimer_Timer();
    QTest::qWait(200);
    QVERIFY(recipient.connections.isEmpty());
    QCOMPARE(givenBack().size(), 1);
    m_harness->runner.questionAnswer = QMessageBox::Yes; // discard it
    givenBack().first()->mnuClose_Click();
    QTRY_COMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), QByteArray());
}

// An entry that would reach its recipient cut at the separator (its subject holds "`~`", or the
// own name in the settings does) is not sent: it comes back in a compose window that holds it,
// with a notice naming the box; later ticks of this run do not send it again, the entry behind it
// goes out, and only closing the window (discarding it) takes it out of the queue.
void tst_frmServerSchedule::separatorGivesTheMessageBack_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<QString>("notice");
    QTest::newRow("the subject holds it")
        << "Lunch`~`plans"
        << "Ann"
        << "The message was not sent. The \"Subject\" box holds \"`~`\", which cannot be sent. Remove it "
           "and try again.";
    QTest::newRow("the own name holds it")
        << "Lunch"
        << "Ann`~`Smith"
        << "The message was not sent. Your name in the settings holds \"`~`\", which cannot be sent. "
           "Change it in the settings and try again.";
}

void tst_frmServerSchedule::separatorGivesTheMessageBack()
{
    QFETCH(QString, subject);
    QFETCH(QString, ownName);
    QFETCH(QString, notice);
    const QByteArray cut = crlfLines(queueEntryLines("9/4/2026,9:00:00 AM", ",127.0.0.1", subject));
    const QByteArray sound = crlfLines(queueEntryLines("9/4/2026,9:30:00 AM", ",127.0.0.1", "Second"));
    frmServer *server = start(cut + sound);
    m_harness->writeSettings(ownName, "127.0.0.1");
    Recipient recipient;
    QVERIFY(recipient.listen("127.0.0.1"));

    server->sendTimer_Timer();
    QTRY_COMPARE(givenBack().size(), 1);
    QCOMPARE(givenBack().first()->txtSubject->text(), subject);
    QCOMPARE(givenBack().first()->txtMessage->toPlainText(), QString("line A\nline B"));
    QCOMPARE(frmMessageBox::shownText(), notice);
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), cut + sound);
    QTRY_VERIFY(!programState().findChild<Delivery *>());

    // The next tick passes the held entry over and hands out the one behind it.
    server->sendTimer_Timer();
    if (ownName == QLatin1String("Ann")) {
        QTRY_VERIFY(recipient.finished(1));
        QCOMPARE(recipient.connections.size(), 1);
        QVERIFY(recipient.connections.first()->bytes.contains("`~`Second`~`"));
        QTRY_COMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), cut);
    } else {
        QTRY_COMPARE(givenBack().size(), 2);
        QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), cut + sound);
    }
    server->sendTimer_Timer();
    QTest::qWait(200);
    QCOMPARE(recipient.connections.size(), ownName == QLatin1String("Ann") ? 1 : 0);
    QCOMPARE(givenBack().size(), ownName == QLatin1String("Ann") ? 1 : 2);
    m_harness->runner.questionAnswer = QMessageBox::Yes; // discard them
    for (frmNewMessage *window : givenBack())
        window->mnuClose_Click();
    QTRY_COMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), QByteArray());
}

// Both good entries go out, one per tick; the damaged lines stay; one notice.
void tst_frmServerSchedule::damagedEntryBetweenGoodOnes()
{
    const QByteArray damaged = crlfLines(queueEntryLines("9/4/2026,9:00:00 AM").mid(0, 9));
    frmServer *server =
        start(crlfLines(queueEntryLines("9/4/2026,9:00:00 AM", ",127.0.0.1", "First")) + damaged +
              crlfLines(queueEntryLines("9/4/2026,9:30:00 AM", ",127.0.0.1", "Second")));
    m_harness->writeSettings("Ann", "127.0.0.1");
    Recipient recipient;
    QVERIFY(recipient.listen("127.0.0.1"));

    server->sendTimer_Timer();
    QVERIFY2(frmMessageBox::shownText().contains("damaged"), qPrintable(frmMessageBox::shownText()));
    QTRY_VERIFY(recipient.finished(1));
    Form::single<frmMessageBox>()->cmdOk_Click();

    for (int tick = 0; tick < 3; ++tick)
        server->sendTimer_Timer();
    QTRY_VERIFY(recipient.finished(2));
    QCOMPARE(recipient.received(), (QList<QByteArray>{queuePayload("First"), queuePayload("Second")}));
    // The entry leaves once the sender has seen the recipient's close, a moment after the
    // recipient closed.
    QTRY_COMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), damaged);
    QCOMPARE(frmMessageBox::shownText(), QString());
}

// The program is closed ("Close Dorvane", Yes) while the delivery waits for a computer that does
// not answer: the windows' unloading does not stop the delivery, and the entry stays queued, with
// no Sent copy and no compose window.
void tst_frmServerSchedule::closingDuringDeliveryKeepsTheEntry()
{
    const QByteArray queued = crlfLines(queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.7"));
    frmServer *server = start(queued);
    m_harness->writeSettings("Ann", "127.0.0.1");
    SilentListener absent;
    QVERIFY(absent.listen("10.0.0.7"));

    server->sendTimer_Timer();
    QPointer<Delivery> sender = programState().findChild<Delivery *>();
    QVERIFY(sender);
    QTest::qWait(300);
    QVERIFY(sender && !sender->ended());
    m_harness->runner.questionAnswer = QMessageBox::Yes;
    server->mnuStopMessageServer_Click();
    QVERIFY(Form::forms().isEmpty());
    // Unloading the windows did not stop it; the process ends here, and the delivery with it.
    QTest::qWait(200);
    QVERIFY(sender && !sender->ended());
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), queued);
    QCOMPARE(sentCopies(*m_harness), QStringList());
    QVERIFY(givenBack().isEmpty());
}

// A queue file far beyond the limit: one notice that names the file, and the listener answers
// probes while the timer ticks fast.
void tst_frmServerSchedule::queueBeyondTheLimitKeepsTheListenerAnswering()
{
    frmServer *server = start(QByteArray());
    QVERIFY(server);
    {
        QFile big(m_harness->path("fMessage.dat"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        const QByteArray junk(1024 * 1024, 'x');
        for (int i = 0; i < 24; ++i)
            QVERIFY(big.write(junk) == junk.size());
    }
    programState().sendQueue.timer().start(10);
    QTRY_VERIFY2(frmMessageBox::shownText().contains("fMessage.dat"), qPrintable(frmMessageBox::shownText()));
    QVERIFY2(
        frmMessageBox::shownText().contains("fMessage.dat is too large: it holds 24 MiB (25165824 bytes)"),
        qPrintable(frmMessageBox::shownText()));
    Form::single<frmMessageBox>()->cmdOk_Click();

    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 1500) {
        QElapsedTimer probe;
        probe.start();
        QCOMPARE(m_harness->ask("searchNet"), QByteArray("Zed <10.0.0.9>"));
        QVERIFY2(probe.elapsed() < 2000, qPrintable(QString::number(probe.elapsed())));
    }
    QCOMPARE(frmMessageBox::shownText(), QString());
    QCOMPARE(QFileInfo(m_harness->path("fMessage.dat")).size(), qint64(24) * 1024 * 1024);
}

QTEST_MAIN(tst_frmServerSchedule)
#include "tst_frmServerSchedule.moc"
