// The start-up window's scheduled sending end to end: its tick takes a due entry out of
// fMessage.dat and the hidden sender delivers it to real listeners on port 9001 of addresses
// inside the test's own network namespace; a failed hand-over or recipient gives the message
// back in a compose window.
#include "common/privateNetwork.h"
#include "common/queueSamples.h"
#include "common/recipient.h"
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "exchange/frmMessageBox.h"
#include "exchange/frmSendMessage.h"
#include "exchange/frmServer.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>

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
    void damagedEntryBetweenGoodOnes();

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
    server->sendTimer->stop();
    return server;
}

// The payload is built with the name and address the settings hold when the entry goes out,
// the entry has left the queue, and once the queue is empty the timer slows down.
void tst_frmServerSchedule::queuedMessageIsDelivered()
{
    frmServer *server = start(crlfLines(queueEntryLines("1/2/2020,9:05:00 AM")));
    QVERIFY(server);
    m_harness->writeSettings("Ann", "127.0.0.1");
    Recipient recipient;
    QVERIFY(recipient.listen("127.0.0.1"));

    server->sendTimer_Timer();
    QCOMPARE(server->sendTimer->interval(), 5000);
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), QByteArray());
    QVERIFY(QFileInfo::exists(m_harness->path("fMessage.dat")));
    QVERIFY(!QFileInfo::exists(m_harness->path("temp.dat")));
    QTRY_VERIFY(recipient.finished(1));
    QCOMPARE(recipient.received(), QList<QByteArray>{queuePayload()});

    server->sendTimer_Timer();
    QCOMPARE(server->sendTimer->interval(), 60000);
    QVERIFY(givenBack().isEmpty());
}

// The hidden sender gets the whole recipient line as toAddress and its first address as
// sendAddress, and serves both.
void tst_frmServerSchedule::everyRecipientOfTheLine()
{
    frmServer *server = start(crlfLines(queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.5,10.0.0.7")));
    m_harness->writeSettings("Ann", "127.0.0.1");
    Recipient first, second;
    QVERIFY(first.listen("10.0.0.5"));
    QVERIFY(second.listen("10.0.0.7"));

    server->sendTimer_Timer();
    frmSendMessage *sender = frmSendMessage::existingShared();
    QVERIFY(sender && sender->isLoaded());
    QCOMPARE(sender->toAddress, QString("10.0.0.5,10.0.0.7"));
    QCOMPARE(sender->sendAddress, QString("10.0.0.5"));
    QVERIFY(sender->laterMessage);
    QTRY_VERIFY(first.finished(1) && second.finished(1));
    QCOMPARE(first.received(), QList<QByteArray>{queuePayload()});
    QCOMPARE(second.received(), QList<QByteArray>{queuePayload()});
}

// Nobody listens at the address: the entry is gone from the queue and comes back in a compose
// window of its own, with its fields and text.
void tst_frmServerSchedule::unreachableRecipientGetsAComposeWindow()
{
    frmServer *server = start(crlfLines(queueEntryLines("9/4/2026,10:30:00 AM", ",10.0.0.9")));
    m_harness->writeSettings("Ann", "127.0.0.1");
    server->sendTimer_Timer();
    QTRY_COMPARE(givenBack().size(), 1);
    frmNewMessage *window = givenBack().first();
    QVERIFY(window->isVisible());
    QCOMPARE(window->txtSubject->text(), QString("Hello"));
    QCOMPARE(window->txtFaxNum->text(), QString("555-1212"));
    QVERIFY(window->chkMustReply->isChecked());
    QVERIFY(window->chkTelephoned->isChecked());
    QCOMPARE(window->txtMessage->toPlainText(), QString("line A\nline B"));
    QVERIFY(frmMessageBox::shownText().startsWith("'Dorvane' is not running"));
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), QByteArray());
}

// The entry has left the queue when the settings turn out unreadable: the message is not
// sent and not lost, it comes back in a compose window and the user is told.
void tst_frmServerSchedule::unreadableSettingsGiveTheMessageBack()
{
    frmServer *server = start(crlfLines(queueEntryLines("9/4/2026,10:30:00 AM")));
    Recipient recipient;
    QVERIFY(recipient.listen("127.0.0.1"));
    QVERIFY(QFile::remove(m_harness->path("yourdata.dat")));

    server->sendTimer_Timer();
    QCOMPARE(givenBack().size(), 1);
    QCOMPARE(givenBack().first()->txtSubject->text(), QString("Hello"));
    QCOMPARE(givenBack().first()->txtMessage->toPlainText(), QString("line A\nline B"));
    QVERIFY2(frmMessageBox::shownText().contains("yourdata.dat"), qPrintable(frmMessageBox::shownText()));
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), QByteArray());
    QVERIFY(!frmSendMessage::existingShared() || !frmSendMessage::existingShared()->isLoaded());
    QTest::qWait(200);
    QVERIFY(recipient.connections.isEmpty());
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
    QCOMPARE(frmMessageBox::shownText(), QString());
    QCOMPARE(testSupport::readAll(m_harness->path("fMessage.dat")), damaged);
}

QTEST_MAIN(tst_frmServerSchedule)
#include "tst_frmServerSchedule.moc"
