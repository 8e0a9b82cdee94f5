// Sending later end to end: the send-time dialog queues the draft of the default new-message
// window for the next minute; the start-up window's timer leaves it in the queue until its
// minute comes, then takes it out and delivers it to a listener on 127.0.0.1:9001 (inside a
// network namespace of this test, so port 9001 is free).
#include "app/frmServer.h"
#include "common/privateNetwork.h"
#include "common/recipient.h"
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "compose/frmSendTime.h"
#include "platform/frmMessageBox.h"
#include "store/ProgramState.h"
#include "store/queueFile.h"
#include "store/queueMessage.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

class tst_frmSendTimeDelivery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(testSupport::enterPrivateNetwork({}, &error), qPrintable(error));
    }

    void queuedForTheNextMinute()
    {
        testSupport::ServerHarness harness;
        harness.clock.at = QDateTime(QDate(2026, 9, 4), QTime(10, 30, 15));
        harness.writeSettings("Ann", "127.0.0.1");
        QVERIFY(
            testSupport::writeAll(harness.path("employee.dat"), testSupport::crlfLines({"Bob,127.0.0.1,X"})));
        frmServer *server = harness.start();
        QVERIFY(server);
        programState().sendQueue.timer().stop();
        testSupport::Recipient bob;
        QVERIFY(bob.listen("127.0.0.1"));

        QPointer<frmNewMessage> draft = frmNewMessage::instance();
        draft->show();
        draft->lstEmployees->item(0)->setSelected(true);
        draft->txtSubject->setText("Lunch");
        draft->txtMessage->setPlainText("See you at noon");
        frmSendTime *dialog = frmSendTime::instance();
        dialog->sendLater(draft, draft->recipientAddresses());
        QCOMPARE(dialog->Tag(dialog->selectedDay), QStringLiteral("9/4/2026"));
        dialog->hr->setText("10");
        dialog->min->setText("31");
        dialog->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(dialog));
        QCOMPARE(frmMessageBox::shownText(), QString());
        QVERIFY(!draft || draft->isUnloading());
        QVERIFY(programState().sendQueue.timer().isActive());
        QCOMPARE(programState().sendQueue.timer().interval(), 5000);
        programState().sendQueue.timer().stop();
        const QByteArray queued = testSupport::readAll(harness.path("fMessage.dat"));
        QVERIFY(queued.contains("9/4/2026,10:31:00 AM\r\n,127.0.0.1\r\n"));

        // Not yet: the entry stays; once the timer knows when it is due, it slows down.
        harness.clock.at = QDateTime(QDate(2026, 9, 4), QTime(10, 30, 20));
        server->sendTimer_Timer();
        harness.clock.at = QDateTime(QDate(2026, 9, 4), QTime(10, 30, 25));
        server->sendTimer_Timer();
        QCOMPARE(testSupport::readAll(harness.path("fMessage.dat")), queued);
        QCOMPARE(programState().sendQueue.timer().interval(), 60000);

        // Its minute: it stays queued until it has been delivered.
        harness.clock.at = QDateTime(QDate(2026, 9, 4), QTime(10, 31, 0));
        server->sendTimer_Timer();
        QCOMPARE(testSupport::readAll(harness.path("fMessage.dat")), queued);
        QTRY_VERIFY(bob.finished(1));
        QTRY_COMPARE(testSupport::readAll(harness.path("fMessage.dat")), QByteArray());
        const QString S = QStringLiteral("`~`");
        const QStringList fields{
            "Ann", "127.0.0.1", "0", "0", "Lunch",          "", "", "", "", "", "", "0", "0", "0",
            "0",   "0",         "0", "0", "See you at noon"};
        QCOMPARE(bob.received(), QList<QByteArray>{fields.join(S).toLatin1()});
    }

    // A message given back to the user (its entry held, due) and then queued for later from its
    // window: the new entry replaces the held one, so the message does not go out twice.
    void sendLaterReplacesTheHeldEntry()
    {
        testSupport::ServerHarness harness;
        harness.clock.at = QDateTime(QDate(2026, 9, 4), QTime(10, 30, 15));
        harness.writeSettings("Ann", "127.0.0.1");
        QVERIFY(
            testSupport::writeAll(harness.path("employee.dat"), testSupport::crlfLines({"Bob,127.0.0.1,X"})));
        QVERIFY(harness.start());
        programState().sendQueue.timer().stop();
        Message message;
        message.txtSubject = QStringLiteral("Lunch");
        const queueFile::queueEntry held = queueFile::fromMessage(
            message, QStringLiteral("9/4/2026,10:30:00 AM"), QStringLiteral(",127.0.0.1"));
        QVERIFY(programState().sendQueue.store().append(held).ok());
        QueueScheduler &scheduler = programState().sendQueue.scheduler();
        const int delivery = scheduler.holdAhead(held);
        QVERIFY(scheduler.holdAdded(delivery, true));
        QPointer<frmNewMessage> window = frmNewMessage::openWith(message);
        window->holdDelivery(delivery);
        window->lstEmployees->item(0)->setSelected(true);
        frmSendTime *dialog = frmSendTime::instance();
        dialog->sendLater(window, window->recipientAddresses());
        dialog->hr->setText("11");
        dialog->min->setText("00");
        dialog->cmdOk->click();
        QVERIFY(testSupport::waitForAnswer(dialog));
        QVERIFY(!window || window->isUnloading());
        // The held entry is taken out on the queue's disk thread.
        const auto entries = [&] {
            return queueFile::parse(testSupport::readAll(harness.path("fMessage.dat"))).entries;
        };
        QTRY_COMPARE(entries().size(), 1);
        QCOMPARE(entries().first().scheduleTime(), QStringLiteral("11:00:00 AM"));
        QCOMPARE(entries().first().subject(), QStringLiteral("Lunch"));
    }
};

QTEST_MAIN(tst_frmSendTimeDelivery)
#include "tst_frmSendTimeDelivery.moc"
