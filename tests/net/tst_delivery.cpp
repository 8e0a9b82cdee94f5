// A delivery and the message's entry in the send queue, against real recipients: listeners on
// port 9001 of extra loopback addresses inside the test's own network namespace (an address with
// nothing listening refuses). The entry holds, whenever a recipient is being served, exactly the
// recipients not yet served; a failed recipient is kept in an entry of its own or, when that
// cannot be written, in the message's entry, never in both, also when the delivery stops just
// after the failure; a delivery that stops leaves its entry due again.
#include "common/privateNetwork.h"
#include "common/testSupport.h"
#include "net/delivery.h"
#include "platform/legacyText.h"
#include "store/queueFile.h"
#include "store/queueMessage.h"
#include "store/sendQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace
{

const int chainTimeout = 30000;

Message sampleMessage()
{
    Message m;
    m.fromName = QStringLiteral("Me");
    m.fromAddress = QStringLiteral("10.0.0.12");
    m.chkUrgent = Flag(false);
    m.chkMustReply = Flag(false);
    m.txtSubject = QStringLiteral("Stock count");
    m.txtMessage = QStringLiteral("Friday, nine sharp.");
    return m;
}

// The next so many syncs of a file's data fail, as on a failing disk; the rest are made.
std::atomic<int> dataSyncsToFail{0};
int failSomeDataSyncs(int fd, legacy::SyncKind kind)
{
    if (kind == legacy::SyncKind::Data) {
        int left = dataSyncsToFail.load();
        while (left > 0 && !dataSyncsToFail.compare_exchange_weak(left, left - 1)) {
        }
        if (left > 0)
            return EIO;
        return ::fdatasync(fd) == 0 ? 0 : errno;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// A recipient on address:9001 that reads each connection to the sender's end and then closes it
// in order (its word that it has the message), and notes what the queue holds the moment each
// connection comes: the recipients of every entry, "10.0.0.1,10.0.0.3|10.0.0.2".
class WatchingRecipient : public QObject
{
public:
    explicit WatchingRecipient(QString mainDir) : m_mainDir(std::move(mainDir)) {}
    bool listen(const QString &address)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, address] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                seen << address + u'=' + testSupport::queuedRecipients(m_mainDir).join(u'|');
                if (onConnection)
                    onConnection(address);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress(address), 9001);
    }
    QStringList seen;
    std::function<void(const QString &address)> onConnection;

private:
    QString m_mainDir;
    QTcpServer m_server;
};

// Once armed, the first sync of a queue being written (temp.dat of the program directory) that
// holds more than one entry (the message's and a failed recipient's own) asks the windows' thread
// to stop the delivery, and the write goes on only once it has stopped: the program closed while
// that entry is being written.
QPointer<Delivery> deliveryToStop;
QString queueBeingWritten;
std::atomic<bool> stopArmed{false};
std::atomic<bool> stopMade{false};
int stopWhileTheSecondEntryIsWritten(int fd, legacy::SyncKind kind)
{
    if (kind == legacy::SyncKind::Data && stopArmed &&
        queueFile::parse(testSupport::readAll(queueBeingWritten)).entries.size() > 1 &&
        stopArmed.exchange(false)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                if (deliveryToStop)
                    deliveryToStop->stop();
                stopMade = true;
            },
            Qt::QueuedConnection);
        for (int waited = 0; !stopMade && waited < 30000; waited += 5)
            ::usleep(5000);
    }
    if (kind == legacy::SyncKind::Data)
        return ::fdatasync(fd) == 0 ? 0 : errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

class tst_delivery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queueAsRecipientsAreServed_data();
    void queueAsRecipientsAreServed();
    void stoppedDeliveryIsDueAgain_data();
    void stoppedDeliveryIsDueAgain();
    void stoppedAfterAFailureQueuesItOnce_data();
    void stoppedAfterAFailureQueuesItOnce();
    void separatorNeverLeaves_data();
    void separatorNeverLeaves();
    void recordKeepsToTheQueue_data();
    void recordKeepsToTheQueue();

private:
    // A delivery of the sample message to the addresses, put into the queue first, failed
    // recipients kept in entries of their own; started.
    QPointer<Delivery> deliver(const QString &to);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SendQueue> m_queue;
};

void tst_delivery::initTestCase()
{
    QString error;
    QVERIFY2(testSupport::enterPrivateNetwork({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}, &error),
             qPrintable(error));
}

void tst_delivery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_queue = std::make_unique<SendQueue>([directory = m_dir->path()] { return directory; });
}

void tst_delivery::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(Delivery::running(), 0, chainTimeout);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    legacy::setSyncFunction(nullptr);
    dataSyncsToFail = 0;
    stopArmed = false;
    stopMade = false;
    m_queue.reset();
    m_dir.reset();
}

QPointer<Delivery> tst_delivery::deliver(const QString &to)
{
    Delivery::Order order;
    order.message = sampleMessage();
    order.addresses = to.split(u',');
    order.mainDir = m_dir->path();
    order.queue = m_queue.get();
    order.queueFirst = true;
    order.keepFailed = true;
    order.saveSentSetting = false;
    auto *delivery = new Delivery(std::move(order));
    delivery->start();
    return delivery;
}

// Whenever a recipient is being served, the message's entry lists exactly the recipients not yet
// served (a recipient that confirmed has left it before the next one is served); a failed
// recipient is kept in an entry of its own and has left the message's entry by then, so that
// the queue names it once. At the end the message's entry leaves the queue, unless a failed
// recipient could not get an entry of its own: then the message's entry stays, for that
// recipient alone.
void tst_delivery::queueAsRecipientsAreServed_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("listening");
    QTest::addColumn<int>("failingWrites");    // the queue's writes after the first that fail
    QTest::addColumn<QStringList>("seen");     // "<recipient>=<the queue then>", one per connection
    QTest::addColumn<QStringList>("outcomes"); // "<address> delivered|held|not kept"
    QTest::addColumn<QStringList>("after");    // the queue's entries at the end
    QTest::addColumn<int>("held");             // entries held for this run at the end

    QTest::newRow("every recipient confirms")
        << "10.0.0.1,10.0.0.3,10.0.0.4" << QStringList{"10.0.0.1", "10.0.0.3", "10.0.0.4"} << 0
        << QStringList{"10.0.0.1=10.0.0.1,10.0.0.3,10.0.0.4", "10.0.0.3=10.0.0.3,10.0.0.4",
                       "10.0.0.4=10.0.0.4"}
        << QStringList{"10.0.0.1 delivered", "10.0.0.3 delivered", "10.0.0.4 delivered"} << QStringList{}
        << 0;
    QTest::newRow("the first recipient fails")
        << "10.0.0.2,10.0.0.1,10.0.0.3" << QStringList{"10.0.0.1", "10.0.0.3"} << 0
        << QStringList{"10.0.0.1=10.0.0.1,10.0.0.3|10.0.0.2", "10.0.0.3=10.0.0.3|10.0.0.2"}
        << QStringList{"10.0.0.2 held", "10.0.0.1 delivered", "10.0.0.3 delivered"} << QStringList{"10.0.0.2"}
        << 1;
    QTest::newRow("a recipient in the middle fails")
        << "10.0.0.1,10.0.0.2,10.0.0.3" << QStringList{"10.0.0.1", "10.0.0.3"} << 0
        << QStringList{"10.0.0.1=10.0.0.1,10.0.0.2,10.0.0.3", "10.0.0.3=10.0.0.3|10.0.0.2"}
        << QStringList{"10.0.0.1 delivered", "10.0.0.2 held", "10.0.0.3 delivered"} << QStringList{"10.0.0.2"}
        << 1;
    QTest::newRow("the last recipient fails")
        << "10.0.0.1,10.0.0.2" << QStringList{"10.0.0.1"} << 0 << QStringList{"10.0.0.1=10.0.0.1,10.0.0.2"}
        << QStringList{"10.0.0.1 delivered", "10.0.0.2 held"} << QStringList{"10.0.0.2"} << 1;
    QTest::newRow("the first and the last fail")
        << "10.0.0.2,10.0.0.1,10.0.0.4" << QStringList{"10.0.0.1"} << 0
        << QStringList{"10.0.0.1=10.0.0.1,10.0.0.4|10.0.0.2"}
        << QStringList{"10.0.0.2 held", "10.0.0.1 delivered", "10.0.0.4 held"}
        << QStringList{"10.0.0.2", "10.0.0.4"} << 2;
    QTest::newRow("the only recipient fails") << "10.0.0.2" << QStringList{} << 0 << QStringList{}
                                              << QStringList{"10.0.0.2 held"} << QStringList{"10.0.0.2"} << 1;
    QTest::newRow("a failure whose own entry cannot be written")
        << "10.0.0.2,10.0.0.1" << QStringList{"10.0.0.1"} << 1 << QStringList{"10.0.0.1=10.0.0.2,10.0.0.1"}
        << QStringList{"10.0.0.2 not kept", "10.0.0.1 delivered"} << QStringList{"10.0.0.2"} << 1;
    // The message's entry stays for the recipient not kept; the one kept after it leaves it.
    QTest::newRow("a failure not kept, then one kept")
        << "10.0.0.2,10.0.0.4,10.0.0.1" << QStringList{"10.0.0.1"} << 1
        << QStringList{"10.0.0.1=10.0.0.2,10.0.0.1|10.0.0.4"}
        << QStringList{"10.0.0.2 not kept", "10.0.0.4 held", "10.0.0.1 delivered"}
        << QStringList{"10.0.0.2", "10.0.0.4"} << 2;
    // The message's entry, which names no one else, stays for it: the end does not take it out.
    QTest::newRow("the last recipient fails, its own entry cannot be written")
        << "10.0.0.2" << QStringList{} << 1 << QStringList{} << QStringList{"10.0.0.2 not kept"}
        << QStringList{"10.0.0.2"} << 1;
}

void tst_delivery::queueAsRecipientsAreServed()
{
    QFETCH(QString, to);
    QFETCH(QStringList, listening);
    QFETCH(int, failingWrites);
    QFETCH(QStringList, seen);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, after);
    QFETCH(int, held);

    std::vector<std::unique_ptr<WatchingRecipient>> recipients;
    for (const QString &address : listening) {
        recipients.push_back(std::make_unique<WatchingRecipient>(m_dir->path()));
        QVERIFY(recipients.back()->listen(address));
    }
    QPointer<Delivery> delivery = deliver(to);
    QStringList told;
    connect(delivery, &Delivery::queued, this, [failingWrites] {
        // The message's entry is written; what the queue writes next fails.
        dataSyncsToFail = failingWrites;
        legacy::setSyncFunction(failSomeDataSyncs);
    });
    connect(delivery, &Delivery::recipientServed, this, [&told](const Delivery::Outcome &outcome) {
        told << outcome.address + (outcome.delivered ? QStringLiteral(" delivered")
                                   : outcome.held    ? QStringLiteral(" held")
                                                     : QStringLiteral(" not kept"));
    });
    QTRY_VERIFY_WITH_TIMEOUT(delivery.isNull(), chainTimeout);

    QStringList seenAll;
    for (const auto &r : recipients)
        seenAll << r->seen;
    QCOMPARE(seenAll, seen);
    QCOMPARE(told, outcomes);
    QCOMPARE(testSupport::queuedRecipients(m_dir->path()), after);
    QCOMPARE(m_queue->scheduler().deliveriesOpen(), held);
    QCOMPARE(dataSyncsToFail.load(), 0);
}

// A delivery stopped before its end (the program ends) tells the scheduler: its entry, as far as
// the recipients served before have left it, is due again at a later tick of the same run.
void tst_delivery::stoppedDeliveryIsDueAgain_data()
{
    QTest::addColumn<bool>("afterFirst"); // stopped once the first recipient confirmed
    QTest::addColumn<QString>("due");     // the recipients of the entry handed out again
    QTest::newRow("while the first recipient is being connected") << false << "10.0.0.1,10.0.0.3";
    QTest::newRow("as the first recipient confirmed") << true << "10.0.0.3";
}

void tst_delivery::stoppedDeliveryIsDueAgain()
{
    QFETCH(bool, afterFirst);
    QFETCH(QString, due);
    WatchingRecipient first(m_dir->path()), second(m_dir->path());
    QVERIFY(first.listen(QStringLiteral("10.0.0.1")));
    QVERIFY(second.listen(QStringLiteral("10.0.0.3")));
    QPointer<Delivery> delivery = deliver(QStringLiteral("10.0.0.1,10.0.0.3"));
    if (afterFirst)
        connect(delivery, &Delivery::recipientServed, delivery, &Delivery::stop);
    else
        connect(delivery, &Delivery::queued, delivery, &Delivery::stop);
    QTRY_VERIFY_WITH_TIMEOUT(delivery.isNull(), chainTimeout);
    QCOMPARE(m_queue->scheduler().deliveriesOpen(), 0);
    QTRY_COMPARE(testSupport::queuedRecipients(m_dir->path()), QStringList{due});

    const QueueScheduler::TickResult again = m_queue->tick(QDateTime::currentDateTime().addSecs(60));
    QVERIFY(again.due);
    QCOMPARE(again.due->recipients(), due);
    QCOMPARE(m_queue->scheduler().deliveriesOpen(), 1);
    QTest::qWait(200);
    QVERIFY(second.seen.isEmpty());
}

// The program is closed just after a recipient failed (the delivery stops): while the message is
// being kept for that recipient in an entry of its own, or once its failure is told. Once the
// queue's disk work has been done, as when the program has gone, every recipient not served
// yet and the failed one are each named exactly once in the queue, so the next start sends each
// of them the message once.
void tst_delivery::stoppedAfterAFailureQueuesItOnce_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("listening");
    QTest::addColumn<bool>("whileWriting"); // else: once the failure is told
    QTest::addColumn<QStringList>("seen");  // as in queueAsRecipientsAreServed
    QTest::addColumn<QStringList>("after"); // the queue's entries once its disk work is done

    for (const bool whileWriting : {true, false}) {
        const char *when = whileWriting ? ", closed while its entry is written" : ", closed once it is told";
        QTest::addRow("the first of three fails%s", when)
            << "10.0.0.2,10.0.0.1,10.0.0.3" << QStringList{"10.0.0.1", "10.0.0.3"} << whileWriting
            << QStringList{} << QStringList{"10.0.0.1,10.0.0.3", "10.0.0.2"};
        QTest::addRow("the second of three fails%s", when)
            << "10.0.0.1,10.0.0.2,10.0.0.3" << QStringList{"10.0.0.1", "10.0.0.3"} << whileWriting
            << QStringList{"10.0.0.1=10.0.0.1,10.0.0.2,10.0.0.3"} << QStringList{"10.0.0.3", "10.0.0.2"};
        QTest::addRow("the last of two fails%s", when)
            << "10.0.0.1,10.0.0.2" << QStringList{"10.0.0.1"} << whileWriting
            << QStringList{"10.0.0.1=10.0.0.1,10.0.0.2"} << QStringList{"10.0.0.2"};
    }
}

void tst_delivery::stoppedAfterAFailureQueuesItOnce()
{
    QFETCH(QString, to);
    QFETCH(QStringList, listening);
    QFETCH(bool, whileWriting);
    QFETCH(QStringList, seen);
    QFETCH(QStringList, after);

    std::vector<std::unique_ptr<WatchingRecipient>> recipients;
    for (const QString &address : listening) {
        recipients.push_back(std::make_unique<WatchingRecipient>(m_dir->path()));
        QVERIFY(recipients.back()->listen(address));
    }
    queueBeingWritten = QDir(m_dir->path()).filePath("temp.dat");
    QPointer<Delivery> delivery = deliver(to);
    deliveryToStop = delivery;
    if (whileWriting) {
        connect(delivery, &Delivery::queued, this, [] {
            stopArmed = true;
            legacy::setSyncFunction(stopWhileTheSecondEntryIsWritten);
        });
    } else {
        connect(delivery, &Delivery::recipientServed, delivery, [delivery](const Delivery::Outcome &outcome) {
            if (!outcome.delivered)
                delivery->stop();
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(delivery.isNull(), chainTimeout);
    QCOMPARE(stopMade.load(), whileWriting);
    // The program's end waits for the queue's disk work begun.
    m_queue.reset();

    QStringList seenAll;
    for (const auto &r : recipients)
        seenAll << r->seen;
    QCOMPARE(seenAll, seen);
    QCOMPARE(testSupport::queuedRecipients(m_dir->path()), after);
}

// A value other than the text that the recipient would cut at the separator never leaves, by
// whatever road the message came: nothing is queued, nobody is connected, the notice names the
// box; an entry that was queued already stays, held for this run. The text may hold it.
void tst_delivery::separatorNeverLeaves_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("queuedAlready"); // the queue's due entry, else put into the queue first
    QTest::addColumn<QString>("notice");     // empty: sent
    const QString refused = QStringLiteral("The message was not sent. ");
    QTest::newRow("the subject holds it")
        << "subject" << false
        << refused + "The \"Subject\" box holds \"`~`\", which cannot be sent. Remove it and try again.";
    QTest::newRow("the own name ends with its start")
        << "name" << false
        << refused + "Your name in the settings ends with \"`~\", which cannot be sent. Change it in the "
                     "settings and try again.";
    QTest::newRow("a check's text holds it")
        << "check" << false
        << refused + "The \"Telephoned\" box holds \"`~`\", which cannot be sent. Remove it and try again.";
    QTest::newRow("a queued entry's fax number holds it")
        << "fax" << true
        << refused + "The \"Fax #\" box holds \"`~`\", which cannot be sent. Remove it and try again.";
    QTest::newRow("the text holds it") << "text" << false << QString();
    // The message waits in the queue until it is delivered, where such a line would end it.
    QTest::newRow("a line of the text is a tag of the queue")
        << "tag" << false
        << "A line of the message reads \"`~`EndMessage`~`\", which cannot be sent: a message waits in "
           "fMessage.dat until it is delivered, and there such a line marks where a message starts or ends. "
           "Change that line and try again.";
}

void tst_delivery::separatorNeverLeaves()
{
    QFETCH(QString, change);
    QFETCH(bool, queuedAlready);
    QFETCH(QString, notice);
    WatchingRecipient recipient(m_dir->path());
    QVERIFY(recipient.listen(QStringLiteral("10.0.0.1")));
    Message message = sampleMessage();
    if (change == QLatin1String("subject"))
        message.txtSubject = QStringLiteral("Stock`~`count");
    else if (change == QLatin1String("name"))
        message.fromName = QStringLiteral("Me`~");
    else if (change == QLatin1String("check"))
        message.checks[size_t(Check::Telephoned)] = Flag(true, QStringLiteral(" 1`~` "));
    else if (change == QLatin1String("fax"))
        message.txtFaxNum = QStringLiteral("555`~`0100");
    else if (change == QLatin1String("tag"))
        message.txtMessage = QStringLiteral("Friday\r\n`~`EndMessage`~`\r\nnine sharp.");
    else
        message.txtMessage = QStringLiteral("Friday`~`nine sharp.");

    Delivery::Order order;
    order.addresses = {QStringLiteral("10.0.0.1")};
    order.mainDir = m_dir->path();
    order.queue = m_queue.get();
    order.keepFailed = true;
    order.saveSentSetting = false;
    if (queuedAlready) {
        QVERIFY(m_queue->store().append(queueFile::fromMessage(
            message, QStringLiteral("9/4/2026,10:30:00 AM"), QStringLiteral(",10.0.0.1"))));
        const QueueScheduler::TickResult tick = m_queue->tick(QDateTime::currentDateTime());
        QVERIFY(tick.due);
        order.message = queueFile::toMessage(*tick.due, message.fromName, message.fromAddress);
        order.queueDelivery = tick.delivery;
    } else {
        order.message = message;
        order.queueFirst = true;
    }
    const QByteArray queue = testSupport::readAll(QDir(m_dir->path()).filePath("fMessage.dat"));
    QPointer<Delivery> delivery = new Delivery(std::move(order));
    QSignalSpy notices(delivery.data(), &Delivery::notice);
    QSignalSpy refusals(delivery.data(), &Delivery::refused);
    QSignalSpy served(delivery.data(), &Delivery::recipientServed);
    delivery->start();
    QCOMPARE(notices.count(), 0); // nothing from inside start()
    QTRY_VERIFY_WITH_TIMEOUT(delivery.isNull(), chainTimeout);
    QTest::qWait(100);

    if (notice.isEmpty()) {
        QCOMPARE(refusals.count(), 0);
        QCOMPARE(served.count(), 1);
        QCOMPARE(recipient.seen.size(), 1);
        QCOMPARE(testSupport::queuedRecipients(m_dir->path()), QStringList());
        return;
    }
    QCOMPARE(refusals.count(), 1);
    QCOMPARE(served.count(), 0);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.first().first().toString(), notice);
    QCOMPARE(recipient.seen, QStringList());
    QCOMPARE(testSupport::readAll(QDir(m_dir->path()).filePath("fMessage.dat")), queue);
    // A queued entry stays held for this run: no later tick hands it out again.
    QCOMPARE(m_queue->scheduler().deliveriesOpen(), queuedAlready ? 1 : 0);
    QVERIFY(!m_queue->tick(QDateTime::currentDateTime().addSecs(60)).due);
}

// The record kept beside the queue (an acknowledgement noting the stored message) says "went
// out" only while the message is queued or delivered: made once the entry stands and before the
// recipient is connected, and at the end, before the entry leaves the queue, with the outcome. A
// delivery stopped on its way (the program ends) leaves the record beside the entry still queued.
void tst_delivery::recordKeepsToTheQueue_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("stopOnConnection");
    QTest::addColumn<QStringList>("events"); // "record <went out>: <the queue then>", "connection"
    QTest::addColumn<QStringList>("after");  // the queue's entries at the end
    QTest::newRow("delivered") << "10.0.0.1" << true << false
                               << QStringList{"record true: 10.0.0.1", "connection", "record true: 10.0.0.1"}
                               << QStringList{};
    QTest::newRow("not delivered") << "10.0.0.2" << false << false
                                   << QStringList{"record true: 10.0.0.2", "record false: 10.0.0.2"}
                                   << QStringList{};
    QTest::newRow("stopped on its way")
        << "10.0.0.1" << true << true << QStringList{"record true: 10.0.0.1", "connection"}
        << QStringList{"10.0.0.1"};
}

void tst_delivery::recordKeepsToTheQueue()
{
    QFETCH(QString, to);
    QFETCH(bool, listening);
    QFETCH(bool, stopOnConnection);
    QFETCH(QStringList, events);
    QFETCH(QStringList, after);
    struct Log {
        std::mutex mutex;
        QStringList events;
        void add(const QString &event)
        {
            const std::lock_guard lock(mutex);
            events << event;
        }
    };
    auto log = std::make_shared<Log>();
    WatchingRecipient recipient(m_dir->path());
    QPointer<Delivery> delivery;
    recipient.onConnection = [&](const QString &) {
        log->add(QStringLiteral("connection"));
        if (stopOnConnection && delivery)
            delivery->stop();
    };
    if (listening)
        QVERIFY(recipient.listen(to));

    Delivery::Order order;
    order.message = sampleMessage();
    order.addresses = {to};
    order.mainDir = m_dir->path();
    order.queue = m_queue.get();
    order.queueFirst = true;
    order.saveSentSetting = false;
    order.record = [log, dir = m_dir->path()](bool sent) {
        log->add(QStringLiteral("record %1: %2")
                     .arg(sent ? "true" : "false", testSupport::queuedRecipients(dir).join(u'|')));
    };
    delivery = new Delivery(std::move(order));
    delivery->start();
    QTRY_VERIFY_WITH_TIMEOUT(delivery.isNull(), chainTimeout);
    m_queue.reset(); // the disk work begun is done
    const std::lock_guard lock(log->mutex);
    QCOMPARE(log->events, events);
    QCOMPARE(testSupport::queuedRecipients(m_dir->path()), after);
}

QTEST_GUILESS_MAIN(tst_delivery)
#include "tst_delivery.moc"
