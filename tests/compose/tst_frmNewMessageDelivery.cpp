// Send Now end to end: the new-message window hands its message to a real hidden sender,
// which delivers it on port 9001 to listeners at the recipients' addresses (a private network
// namespace of this test, so port 9001 is free and nothing leaves the process's own network).
#include "common/privateNetwork.h"
#include "common/questionAnswers.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "net/delivery.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/listenerLimits.h"
#include "store/ProgramState.h"
#include "store/messagePayload.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace
{

// Listens on port 9001 of one address and keeps every connection's bytes, in the order the
// connections came.
struct Received {
    QString address;
    QByteArray bytes;
    bool closed = false;
};

class Listeners : public QObject
{
public:
    explicit Listeners(const QStringList &addresses)
    {
        for (const QString &address : addresses) {
            auto *server = new QTcpServer(this);
            if (!server->listen(QHostAddress(address), 9001))
                qFatal("cannot listen on %s:9001", qPrintable(address));
            connect(server, &QTcpServer::newConnection, this, [this, server, address] {
                while (QTcpSocket *socket = server->nextPendingConnection()) {
                    const qsizetype index = connections.size();
                    connections.append({address, {}, false});
                    connect(socket, &QTcpSocket::readyRead, this,
                            [this, socket, index] { connections[index].bytes += socket->readAll(); });
                    connect(socket, &QTcpSocket::disconnected, this, [this, socket, index] {
                        connections[index].bytes += socket->readAll();
                        connections[index].closed = true;
                        socket->deleteLater();
                    });
                }
            });
        }
    }
    bool allClosed(int count) const
    {
        if (connections.size() != count)
            return false;
        for (const Received &r : connections)
            if (!r.closed)
                return false;
        return true;
    }
    QList<Received> connections;
};

const QString S = QStringLiteral("`~`");

} // namespace

class tst_frmNewMessageDelivery : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    ProgramContext m_context;
    testSupport::QuestionAnswers m_questions;

    frmNewMessage *filledWindow()
    {
        auto *w = new frmNewMessage;
        w->show();
        w->chkUrgent->setChecked(true);
        w->chkMustReply->setChecked(true);
        w->txtSubject->setText(QStringLiteral("Caf\u00e9 order"));
        w->txtName->setText("Caller");
        w->txtCompany->setText("Co");
        w->txtAccountNum->setText("A-1");
        w->txtPhoneNum->setText("555 0100");
        w->txtExt->setText("12");
        w->txtFaxNum->setText("555 0101");
        w->chkCameToSeeYou->setChecked(true);
        w->chkManualFax->setChecked(true);
        w->txtMessage->setPlainText("first line\nsecond line");
        return w;
    }

    void writeYourData(const QString &saveSent)
    {
        QVERIFY(testSupport::writeAll(
            dir.filePath("yourdata.dat"),
            testSupport::crlfLines({"Me", "10.0.0.99", "noSound", "noUrgentSound", "popUp",
                                    "noPasswordForUser", " 14201087 ", "-2147483640 ", " 255 ", " 16777215 ",
                                    "TrashFolder", "AutoAddUpdate", saveSent, "3", "pictures only"})));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(testSupport::enterPrivateNetwork({"10.0.0.1", "10.0.0.12"}, &error), qPrintable(error));
        QVERIFY(dir.isValid());
        m_context.options().mainDir = dir.path();
        m_context.setDialogs(&m_questions);
        writeYourData(QStringLiteral("NoSave"));
        QVERIFY(testSupport::writeAll(dir.filePath("employee.dat"),
                                      testSupport::crlfLines({"Ann,10.0.0.1,X", "Bob,10.0.0.12,X"})));
        QVERIFY(testSupport::writeAll(dir.filePath("groups.dat"),
                                      testSupport::crlfLines({"", "", "", "", "", "", "", "", "", ""})));
    }
    void cleanup()
    {
        // The deliveries' ends (their changes of the queue among them) are done before the next
        // case changes the queue behind the program's back.
        QTRY_COMPARE_WITH_TIMEOUT(Delivery::running(), 0, 30000);
        for (Form *f : Form::forms())
            f->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void bothRecipientsGetTheExactBytes()
    {
        Listeners listeners({"10.0.0.1", "10.0.0.12"});
        QPointer<frmNewMessage> w = filledWindow();
        w->lstEmployees->item(0)->setSelected(true);
        w->lstEmployees->item(1)->setSelected(true);
        w->mnuSendNow_Click();
        QVERIFY(!w->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(listeners.allClosed(2), 30000);
        const QString expected = "Me" + S + "10.0.0.99" + S + "1" + S + "1" + S +
                                 QStringLiteral("Caf\u00e9 order") + S + "Caller" + S + "Co" + S + "A-1" + S +
                                 "555 0100" + S + "12" + S + "555 0101" + S + "0" + S + "1" + S + "0" + S +
                                 "0" + S + "0" + S + "0" + S + "1" + S +
                                 "GROUP MESSAGE:\r\n\r\nfirst line\r\nsecond line";
        const QByteArray bytes = legacy::toCp1252(expected);
        QCOMPARE(listeners.connections[0].address, QStringLiteral("10.0.0.1"));
        QCOMPARE(listeners.connections[1].address, QStringLiteral("10.0.0.12"));
        QCOMPARE(listeners.connections[0].bytes, bytes);
        QCOMPARE(listeners.connections[1].bytes, bytes);
        // Every recipient has it: the sender closes the window that sent it.
        QTRY_VERIFY_WITH_TIMEOUT(!w || w->isUnloading(), 10000);
    }

    void unreachableRecipientGivesTheWindowBack()
    {
        Listeners listeners({"10.0.0.1"}); // nobody listens at 10.0.0.12
        QPointer<frmNewMessage> w = filledWindow();
        w->lstEmployees->item(1)->setSelected(true);
        w->mnuSendNow_Click();
        QTRY_VERIFY_WITH_TIMEOUT(w && w->isVisible(), 30000);
        QVERIFY(!w->isUnloading());
        QCOMPARE(w->txtSubject->text(), QStringLiteral("Caf\u00e9 order"));
        QCOMPARE(w->messageText(), QStringLiteral("first line\r\nsecond line"));
        QVERIFY(listeners.connections.isEmpty());
    }

    // Send Now puts the message into fMessage.dat before anything goes out. Ann is reached, Bob
    // is not: the entry then holds Bob alone, and stays while the window that came back is
    // open (no tick of this run sends it); sending again from the window replaces it, and the
    // entry leaves once that delivery has ended. Closing the window instead (File > Close or the
    // close box) asks first: No keeps the window and the entry, Yes gives the message up. The
    // program's own close of the window asks nothing and keeps the entry for the next start.
    void sendNowIsQueuedUntilDelivered_data()
    {
        QTest::addColumn<bool>("sendAgain");
        QTest::addColumn<QString>("close");
        QTest::newRow("sent again") << true << QString();
        QTest::newRow("File > Close") << false << QStringLiteral("menu");
        QTest::newRow("close box") << false << QStringLiteral("box");
        QTest::newRow("closed by the program") << false << QStringLiteral("program");
        QTest::newRow("the session ends") << false << QStringLiteral("session");
    }
    void sendNowIsQueuedUntilDelivered()
    {
        QFETCH(bool, sendAgain);
        QFETCH(QString, close);
        QFile::remove(dir.filePath(QStringLiteral("fMessage.dat"))); // what earlier cases left queued
        auto queued = [this] { return testSupport::queuedRecipients(dir.path()); };
        Listeners ann({"10.0.0.1"});
        QPointer<frmNewMessage> w = filledWindow();
        w->lstEmployees->item(0)->setSelected(true);
        w->lstEmployees->item(1)->setSelected(true);
        w->mnuSendNow_Click();
        const auto atQueued = testSupport::whenQueued(&programState(), queued);
        QTRY_VERIFY_WITH_TIMEOUT(w && w->isVisible(), 30000);
        QTRY_COMPARE(queued(), QStringList{"10.0.0.12"});
        QCOMPARE(*atQueued, QStringList{"10.0.0.1,10.0.0.12"});
        QTRY_VERIFY(ann.allClosed(1));
        QCOMPARE(frmMessageBox::shownText(), QStringLiteral("'Dorvane' is not running on user know as Bob"));

        if (!sendAgain) {
            m_questions.asked.clear();
            const auto closeWindow = [&] {
                if (close == QStringLiteral("menu"))
                    w->mnuClose_Click();
                else if (close == QStringLiteral("box"))
                    w->close();
                else
                    w->unload(close == QStringLiteral("session") ? CloseReason::Session : CloseReason::Code);
            };
            if (close == QStringLiteral("program") || close == QStringLiteral("session")) {
                closeWindow();
                QVERIFY(m_questions.asked.isEmpty());
                QVERIFY(!w || w->isUnloading());
                QCOMPARE(queued(), QStringList{"10.0.0.12"});
                return;
            }
            m_questions.answers = {QMessageBox::No};
            closeWindow();
            QCOMPARE(m_questions.asked,
                     QStringList{"This message has not been delivered to every recipient. Discard it?"});
            QVERIFY(w && !w->isUnloading() && w->isVisible());
            QCOMPARE(queued(), QStringList{"10.0.0.12"});
            m_questions.answers = {QMessageBox::Yes};
            closeWindow();
            QCOMPARE(m_questions.asked.size(), 2);
            QVERIFY(!w || w->isUnloading());
            QTRY_COMPARE(queued(), QStringList());
            return;
        }
        Listeners bob({"10.0.0.12"});
        w->lstEmployees->clearSelection();
        w->lstEmployees->item(1)->setSelected(true);
        w->mnuSendNow_Click();
        const auto atSentAgain = testSupport::whenQueued(&programState(), queued);
        QTRY_VERIFY_WITH_TIMEOUT(bob.allClosed(1), 30000);
        // The new entry beside the one held for Bob, which goes once the new one stands.
        QCOMPARE(*atSentAgain, (QStringList{"10.0.0.12", "10.0.0.12"}));
        QTRY_COMPARE(queued(), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(!w || w->isUnloading(), 10000);
    }

    // The separator inside the text arrives as typed, and so does the Sent copy; in the subject
    // Send Now refuses it: nothing connects, nothing is queued or kept in Sent, and the window
    // stays with the message as typed.
    void separatorOnTheWire_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("goes");
        QTest::newRow("in the text") << "Price list"
                                     << "0`~`a`~``~`\n`~`EndMessage`~` b `~" << true;
        QTest::newRow("in the subject") << "Price `~` list"
                                        << "first line" << false;
    }
    void separatorOnTheWire()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(bool, goes);
        QFile::remove(dir.filePath(QStringLiteral("fMessage.dat")));
        QDir sent(dir.filePath(QStringLiteral("OldMessages/Sent")));
        QVERIFY(sent.removeRecursively() && sent.mkpath(QStringLiteral(".")));
        writeYourData(QStringLiteral("SaveSent"));
        const auto restore = qScopeGuard([this] { writeYourData(QStringLiteral("NoSave")); });
        Listeners listeners({"10.0.0.1"});
        QPointer<frmNewMessage> w = filledWindow();
        w->chkUrgent->setChecked(false);
        w->chkMustReply->setChecked(false);
        w->chkCameToSeeYou->setChecked(false);
        w->chkManualFax->setChecked(false);
        w->txtSubject->setText(subject);
        w->txtMessage->setPlainText(text);
        w->lstEmployees->item(0)->setSelected(true);
        frmMessageBox::Mes(QString());
        w->mnuSendNow_Click();
        const QString wireText = QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        if (goes) {
            QTRY_VERIFY_WITH_TIMEOUT(listeners.allClosed(1), 30000);
            const QString expected = "Me" + S + "10.0.0.99" + S + "0" + S + "0" + S + subject + S + "Caller" +
                                     S + "Co" + S + "A-1" + S + "555 0100" + S + "12" + S + "555 0101" + S +
                                     QStringList(7, QStringLiteral("0")).join(S) + S + wireText;
            QCOMPARE(listeners.connections[0].bytes, legacy::toCp1252(expected));
            // What the recipient makes of it: the text whole, every field in its place.
            const std::optional<Message> arrived =
                payload::split(legacy::fromCp1252(listeners.connections[0].bytes));
            QVERIFY(arrived);
            QCOMPARE(arrived->txtSubject, subject);
            QCOMPARE(arrived->txtFaxNum, QStringLiteral("555 0101"));
            QCOMPARE(arrived->txtMessage, wireText);
            QTRY_VERIFY_WITH_TIMEOUT(!w || w->isUnloading(), 10000);
            QTRY_COMPARE(sent.entryList(QDir::Files).size(), 1);
            const auto copy = legacy::readLines(sent.filePath(sent.entryList(QDir::Files).first()));
            QVERIFY(copy);
            QCOMPARE(copy->value(6), subject);
            QCOMPARE(copy->mid(20), legacy::splitLines(wireText));
            return;
        }
        QTest::qWait(500);
        QVERIFY(listeners.connections.isEmpty());
        QCOMPARE(Delivery::running(), 0);
        QVERIFY(testSupport::queuedRecipients(dir.path()).isEmpty());
        QVERIFY(sent.entryList(QDir::Files).isEmpty());
        QVERIFY(w && w->isVisible() && !w->isUnloading());
        QCOMPARE(frmMessageBox::shownText(),
                 QStringLiteral(
                     "The \"Subject\" box holds \"`~`\", which cannot be sent. Remove it and try again."));
        QCOMPARE(w->txtSubject->text(), subject);
        QCOMPARE(w->messageText(), wireText);
    }

    // The recipient takes a request of up to its limit: a message whose wire text is exactly that
    // long goes out; one byte more is refused at Send with a notice, the window stays with the
    // message, and nothing is sent.
    void sizeLimitAtSend_data()
    {
        QTest::addColumn<int>("over");
        QTest::newRow("exactly the limit") << 0;
        QTest::newRow("one byte over") << 1;
    }
    void sizeLimitAtSend()
    {
        QFETCH(int, over);
        Listeners listeners({"10.0.0.1"});
        QPointer<frmNewMessage> w = filledWindow();
        w->lstEmployees->item(0)->setSelected(true);
        // Short lines (one long line is slow to lay out): 98 characters and a line break, which
        // is two bytes on the wire, then the last line makes up the rest.
        const QString line = QString(98, QLatin1Char('x')) + QLatin1Char('\n');
        w->txtMessage->setPlainText(line);
        const qint64 base = legacy::toCp1252(payload::join(w->message())).size() - 100;
        const qint64 wanted = GathererLimits().maxBytes + over;
        const qint64 lines = (wanted - base) / 100;
        const QString text =
            line.repeated(int(lines)) + QString(int(wanted - base - 100 * lines), QLatin1Char('x'));
        w->txtMessage->setPlainText(text);
        QCOMPARE(legacy::toCp1252(payload::join(w->message())).size(), wanted);
        frmMessageBox::Mes(QString());
        w->mnuSendNow_Click();
        if (over == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(listeners.allClosed(1), 30000);
            QCOMPARE(listeners.connections[0].bytes.size(), wanted);
            QTRY_VERIFY_WITH_TIMEOUT(!w || w->isUnloading(), 10000);
            return;
        }
        QVERIFY(w->isVisible());
        QVERIFY(frmMessageBox::shownText().startsWith(
            QStringLiteral("This message is too long to be sent: it takes 1048577 bytes, and a recipient "
                           "takes at most 1048576 bytes.")));
        QTest::qWait(300);
        QVERIFY(listeners.connections.isEmpty());
        QCOMPARE(w->txtMessage->toPlainText(), text);
    }
};

QTEST_MAIN(tst_frmNewMessageDelivery)
#include "tst_frmNewMessageDelivery.moc"
