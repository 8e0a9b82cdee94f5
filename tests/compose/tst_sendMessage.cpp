// A message's delivery against real recipients: listeners on port 9001 of extra loopback
// addresses inside the test's own network namespace. An address with nothing listening
// refuses; an address outside the namespace's loopback cannot be reached at all.
#include "app/frmServer.h"
#include "common/fakePeer.h"
#include "common/privateNetwork.h"
#include "common/questionAnswers.h"
#include "common/recipient.h"
#include "common/testSupport.h"
#include "compose/SenderHandOff.h"
#include "compose/frmNewMessage.h"
#include "net/delivery.h"
#include "platform/ProgramContext.h"
#include "platform/dates.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "store/ProgramState.h"
#include "store/messagePayload.h"
#include "store/queueMessage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <memory>
#include <optional>

using testSupport::Recipient;

namespace
{

const int chainTimeout = 30000;

class FixedClock : public dates::Clock
{
public:
    QDateTime at{QDate(2026, 9, 4), QTime(10, 30, 15)};
    QDateTime now() const override { return at; }
};

Message sampleMessage(const QString &subject = QStringLiteral("Quarterly figures"))
{
    Message m;
    m.fromName = QStringLiteral("Me");
    m.fromAddress = QStringLiteral("10.0.0.12");
    m.chkUrgent = Flag(true);
    m.chkMustReply = Flag(false);
    m.txtSubject = subject;
    m.txtName = QStringLiteral("Mr. O'Hara, Jr.");
    m.txtCompany = QStringLiteral("Acme \"Widgets\"");
    m.txtAccountNum = QStringLiteral("A-17");
    m.txtPhoneNum = QStringLiteral("555 0100");
    m.txtExt = QStringLiteral("12");
    m.txtFaxNum = QStringLiteral("555 0199");
    m.check(Check::Telephoned) = Flag(true);
    m.check(Check::CameToSeeYou) = Flag(false);
    m.check(Check::WantsToSeeYou) = Flag(true);
    m.check(Check::PleaseCall) = Flag(false);
    m.check(Check::ReturnedYourCall) = Flag(true);
    m.check(Check::WillCallAgain) = Flag(false);
    m.check(Check::ManualFax) = Flag(true);
    m.txtMessage = QStringLiteral("Please call back.\r\nCaf\u00e9 bill: 12 \u20ac");
    return m;
}

QList<frmNewMessage *> composeWindows()
{
    QList<frmNewMessage *> out;
    for (Form *f : Form::forms())
        if (auto *w = qobject_cast<frmNewMessage *>(f))
            out.append(w);
    return out;
}

} // namespace

class tst_sendMessage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void middleRecipientRefused();
    void onlyAnOrderlyCloseIsDelivered();
    void endOfChain_data();
    void endOfChain();
    void recipientMissingFromAddressBook();
    void errorReports_data();
    void errorReports();
    void scheduledMessageGivenBack();
    void acknowledgementFailureOpensNothing();
    void originOpenedMeanwhileStays();
    void sentCopyFailureIsReported();
    void addressBookCapacity();
    void stoppedByTheProgramsEnd();
    void originClosedMeanwhile();
    void twoChainsAtOnce();
    void slowDisk_data();
    void slowDisk();
    void refusedByTheQueue();

private:
    void writeSettings(const QString &saveSent);
    // A compose window that handed a message over: loaded and hidden, holding the message.
    frmNewMessage *makeOrigin(const Message &m);
    // The compose window's hand-off of its message.
    QPointer<Delivery> sendFromCompose(frmNewMessage *origin, const Message &m, const QString &to);
    // A hand-off from elsewhere (the queue, an acknowledgement); failed recipients kept when
    // giveBack opens a compose window for each.
    QPointer<Delivery> sendFrom(const Message &m, const QString &to, bool giveBack);
    QStringList sentFiles() const;
    QStringList sentLines(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    FixedClock m_clock;
    std::unique_ptr<ProgramContext> m_context; // one per test
};

void tst_sendMessage::initTestCase()
{
    QString error;
    QVERIFY2(testSupport::enterPrivateNetwork({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.12"},
                                              &error),
             qPrintable(error));
}

void tst_sendMessage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("OldMessages/Sent")));
    ProgramOptions options;
    options.mainDir = m_dir->path();
    options.clock = &m_clock;
    m_context = std::make_unique<ProgramContext>(options);
    writeSettings(QStringLiteral("SaveSent"));
    QVERIFY(testSupport::writeAll(
        m_dir->filePath(QStringLiteral("employee.dat")),
        testSupport::crlfLines({"Ann,10.0.0.1,X", "Bob,10.0.0.2,0", "Cid,10.0.0.3,X", "Dan,10.0.0.99,X"})));
    m_clock.at = QDateTime(QDate(2026, 9, 4), QTime(10, 30, 15));
}

void tst_sendMessage::cleanup()
{
    const QList<Form *> forms = Form::forms();
    for (Form *f : forms)
        if (!qobject_cast<frmServer *>(f))
            f->unload(CloseReason::Code);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_context.reset();
    m_dir.reset();
}

void tst_sendMessage::writeSettings(const QString &saveSent)
{
    QVERIFY(testSupport::writeAll(
        m_dir->filePath(QStringLiteral("yourdata.dat")),
        testSupport::crlfLines({"Me", "10.0.0.12", "noSound", "noUrgentSound", "popUp", "noPasswordForUser",
                                " 16777215 ", " 0 ", " 255 ", " 0 ", "TrashFolder", "NoAdd", saveSent, " 0 ",
                                "pictures only"})));
}

frmNewMessage *tst_sendMessage::makeOrigin(const Message &m)
{
    auto *w = new frmNewMessage();
    w->load();
    w->txtSubject->setText(m.txtSubject);
    w->txtName->setText(m.txtName);
    w->chkUrgent->setChecked(m.chkUrgent.isSet());
    w->txtMessage->setPlainText(m.txtMessage);
    return w;
}

QPointer<Delivery> tst_sendMessage::sendFromCompose(frmNewMessage *origin, const Message &m,
                                                    const QString &to)
{
    Delivery::Order order;
    order.message = m;
    order.addresses = to.split(QLatin1Char(','));
    order.keepFailed = true;
    return origin->handOverToSender(std::move(order));
}

QPointer<Delivery> tst_sendMessage::sendFrom(const Message &m, const QString &to, bool giveBack)
{
    Delivery::Order order;
    order.message = m;
    order.addresses = to.split(QLatin1Char(','));
    order.keepFailed = giveBack;
    Delivery *delivery = sending::handOff(std::move(order)).delivery;
    if (delivery && giveBack)
        connect(delivery, &Delivery::recipientServed, delivery, [m](const Delivery::Outcome &outcome) {
            if (!outcome.delivered)
                frmNewMessage::openWith(m)->holdDelivery(outcome.held);
        });
    return delivery;
}

QStringList tst_sendMessage::sentFiles() const
{
    return QDir(m_dir->filePath(QStringLiteral("OldMessages/Sent"))).entryList(QDir::Files, QDir::Name);
}

QStringList tst_sendMessage::sentLines(const QString &name) const
{
    QStringList lines;
    lines = legacy::readLines(m_dir->filePath(QStringLiteral("OldMessages/Sent/") + name)).valueOr({});
    return lines;
}

// Three recipients, the middle one not running: the others get the payload byte for byte,
// one connection each, closed by the sender; the compose window comes back and stays; the
// Sent copy names only the delivered recipients.
void tst_sendMessage::middleRecipientRefused()
{
    Recipient ann, cid;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QVERIFY(cid.listen(QStringLiteral("10.0.0.3")));
    const Message m = sampleMessage();
    // The wire text the sender joins, field by field.
    const QString data = QStringList{"Me",
                                     "10.0.0.12",
                                     "1",
                                     "0",
                                     "Quarterly figures",
                                     "Mr. O'Hara, Jr.",
                                     "Acme \"Widgets\"",
                                     "A-17",
                                     "555 0100",
                                     "12",
                                     "555 0199",
                                     "1",
                                     "0",
                                     "1",
                                     "0",
                                     "1",
                                     "0",
                                     "1",
                                     QStringLiteral("Please call back.\r\nCaf\u00e9 bill: 12 \u20ac")}
                             .join(QStringLiteral("`~`"));
    QPointer<frmNewMessage> origin = makeOrigin(m);
    testSupport::EventCounter shows(QEvent::Show);
    origin->installEventFilter(&shows);

    QPointer<Delivery> sender = sendFromCompose(origin, m, QStringLiteral("10.0.0.1,10.0.0.2,10.0.0.3"));
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    QTRY_VERIFY(ann.finished(1) && cid.finished(1));

    const QByteArray expected = legacy::toCp1252(data);
    QCOMPARE(ann.received(), QList<QByteArray>{expected});
    QCOMPARE(cid.received(), QList<QByteArray>{expected});
    QCOMPARE(frmMessageBox::shownText(), QStringLiteral("'Dorvane' is not running on user know as Bob"));

    // The compose window is back, once, holding the message, and stays after the chain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!origin.isNull());
    QVERIFY(origin->isVisible());
    QVERIFY(!origin->isUnloading());
    QCOMPARE(shows.count, 1);
    QCOMPARE(origin->txtSubject->text(), m.txtSubject);
    QCOMPARE(origin->txtMessage->toPlainText(),
             QStringLiteral("Please call back.\nCaf\u00e9 bill: 12 \u20ac"));

    const QStringList files = sentFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first(), QStringLiteral("9_4_2026-10_30_15_AM-10.0.0.1_10.0.0.3.mes"));
    const QStringList lines = sentLines(files.first());
    QStringList expectedLines{"Ann,Cid", "10.0.0.1,10.0.0.3", "9/4/2026", "10:30:15 AM"};
    const payload::Fields fields = payload::fields(m);
    for (int i = 2; i < 18; ++i)
        expectedLines.append(fields[i]);
    expectedLines << "Please call back."
                  << "Caf\u00e9 bill: 12 \u20ac";
    QCOMPARE(lines, expectedLines);
}

// Recipients that take the whole message but do not confirm it: one resets the connection after
// reading everything, one never closes (a short time-out). Only the one that closes in order
// counts as delivered: each other gets its notice, the compose window comes back, and the Sent
// copy names the delivered one alone.
void tst_sendMessage::onlyAnOrderlyCloseIsDelivered()
{
    using testSupport::FakePeer;
    m_context->options().recipientCloseTimeoutMs = 1500;
    FakePeer ann(FakePeer::Ending::Reset), bob(FakePeer::Ending::Hold), cid(FakePeer::Ending::Close);
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1"), 9001));
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2"), 9001));
    QVERIFY(cid.listen(QStringLiteral("10.0.0.3"), 9001));
    QStringList notices; // the box's text as each recipient is served
    const Message m = sampleMessage();
    QPointer<frmNewMessage> origin = makeOrigin(m);
    QList<QPair<QString, bool>> served;
    QPointer<Delivery> sender = sendFromCompose(origin, m, QStringLiteral("10.0.0.1,10.0.0.2,10.0.0.3"));
    QVERIFY(sender);
    // The notice follows each failed recipient's outcome.
    connect(sender, &Delivery::notice, this, [&](const QString &text) { notices << text; });
    connect(sender, &Delivery::recipientServed, this, [&](const Delivery::Outcome &outcome) {
        served.append({outcome.address, outcome.delivered});
    });
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);

    const QByteArray wire = legacy::toCp1252(payload::join(m));
    for (FakePeer *peer : {&ann, &bob, &cid})
        QCOMPARE(peer->received(), QList<QByteArray>{wire});
    QCOMPARE(served,
             (QList<QPair<QString, bool>>{{"10.0.0.1", false}, {"10.0.0.2", false}, {"10.0.0.3", true}}));
    QCOMPARE(
        notices,
        (QStringList{
            "The message to Ann was not delivered: their computer did not confirm that it received it.",
            "The message to Bob was not delivered: their computer did not confirm that it received it."}));
    QVERIFY(!origin.isNull());
    QVERIFY(origin->isVisible());
    QCOMPARE(sentFiles(), QStringList{"9_4_2026-10_30_15_AM-10.0.0.3.mes"});
}

// How a chain ends: the Sent copy (only when "SaveSent" and someone was delivered) and the
// compose window (unloaded when everyone got the message, else shown once and kept).
void tst_sendMessage::endOfChain_data()
{
    QTest::addColumn<QString>("saveSent");
    QTest::addColumn<QStringList>("listening");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("sentCopy"); // expected Sent file name, "" for none
    QTest::addColumn<bool>("composeLeft");

    const QStringList all{"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    QTest::newRow("all delivered") << "SaveSent" << all << "10.0.0.1,10.0.0.2,10.0.0.3"
                                   << "9_4_2026-10_30_15_AM-10.0.0.1_10.0.0.2_10.0.0.3.mes" << false;
    QTest::newRow("one recipient delivered") << "SaveSent" << QStringList{"10.0.0.2"} << "10.0.0.2"
                                             << "9_4_2026-10_30_15_AM-10.0.0.2.mes" << false;
    QTest::newRow("last fails") << "SaveSent" << QStringList{"10.0.0.1", "10.0.0.2"}
                                << "10.0.0.1,10.0.0.2,10.0.0.3"
                                << "9_4_2026-10_30_15_AM-10.0.0.1_10.0.0.2.mes" << true;
    QTest::newRow("first fails") << "SaveSent" << QStringList{"10.0.0.3"} << "10.0.0.1,10.0.0.3"
                                 << "9_4_2026-10_30_15_AM-10.0.0.3.mes" << true;
    QTest::newRow("all failed") << "SaveSent" << QStringList{} << "10.0.0.1,10.0.0.2,10.0.0.3"
                                << "" << true;
    QTest::newRow("NoSave, all delivered") << "NoSave" << all << "10.0.0.1,10.0.0.2,10.0.0.3"
                                           << "" << false;
    QTest::newRow("NoSave, one failed") << "NoSave" << QStringList{"10.0.0.1"} << "10.0.0.1,10.0.0.2"
                                        << "" << true;
}

void tst_sendMessage::endOfChain()
{
    QFETCH(QString, saveSent);
    QFETCH(QStringList, listening);
    QFETCH(QString, to);
    QFETCH(QString, sentCopy);
    QFETCH(bool, composeLeft);

    writeSettings(saveSent);
    std::vector<std::unique_ptr<Recipient>> recipients;
    for (const QString &address : listening) {
        recipients.push_back(std::make_unique<Recipient>());
        QVERIFY(recipients.back()->listen(address));
    }
    const Message m = sampleMessage();
    QPointer<frmNewMessage> origin = makeOrigin(m);
    testSupport::EventCounter shows(QEvent::Show);
    origin->installEventFilter(&shows);

    QPointer<Delivery> sender = sendFromCompose(origin, m, to);
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    for (const auto &r : recipients) {
        QTRY_VERIFY(r->finished(1));
        QCOMPARE(r->received(), QList<QByteArray>{legacy::toCp1252(payload::join(m))});
    }
    QCOMPARE(sentFiles(), sentCopy.isEmpty() ? QStringList() : QStringList{sentCopy});
    if (composeLeft) {
        QVERIFY(!origin.isNull());
        QVERIFY(origin->isVisible());
        QCOMPARE(shows.count, 1);
    } else {
        QVERIFY(origin.isNull());
        QVERIFY(composeWindows().isEmpty());
    }
}

// A delivered recipient missing from the address book leaves an empty place in line 1, and
// the next recipient's name is its own again.
void tst_sendMessage::recipientMissingFromAddressBook()
{
    Recipient ann, nameless, cid;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QVERIFY(nameless.listen(QStringLiteral("10.0.0.4")));
    QVERIFY(cid.listen(QStringLiteral("10.0.0.3")));
    QPointer<Delivery> sender = sendFromCompose(makeOrigin(sampleMessage()), sampleMessage(),
                                                QStringLiteral("10.0.0.1,10.0.0.4,10.0.0.3"));
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);

    const QStringList files = sentFiles();
    QCOMPARE(files, QStringList{"9_4_2026-10_30_15_AM-10.0.0.1_10.0.0.4_10.0.0.3.mes"});
    const QStringList lines = sentLines(files.first());
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.at(0), QStringLiteral("Ann,,Cid"));
    QCOMPARE(lines.at(1), QStringLiteral("10.0.0.1,10.0.0.4,10.0.0.3"));
}

// The report of a recipient that was not reached, by error number. "refused" and
// "unreachable" come from real connections; the others are raised as the socket's error
// event while the connection to a running recipient is still being made.
void tst_sendMessage::errorReports_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("number"); // 0: the real outcome of the connection
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("report");

    QTest::newRow("refused") << "10.0.0.2" << 0 << ""
                             << "'Dorvane' is not running on user know as Bob";
    QTest::newRow("refused, not in the book") << "10.0.0.4" << 0 << ""
                                              << "'Dorvane' is not running on user know as 10.0.0.4";
    QTest::newRow("unreachable") << "10.0.0.99" << 0 << ""
                                 << "The address 10.0.0.99 for Dan does not exist on your network!";
    QTest::newRow("host not found")
        << "10.0.0.1" << 11004 << "Host not found"
        << "Your setting for Ann are incorrect or their IP address is not on the network!";
    QTest::newRow("host not found, not in the book")
        << "10.0.0.4" << 11004 << "Host not found"
        << "Your setting for 10.0.0.4 are incorrect or their IP address is not on the network!";
    QTest::newRow("time-out") << "10.0.0.1" << 10060 << "Timed out"
                              << "The address 10.0.0.1 for Ann does not exist on your network!";
    QTest::newRow("time-out, not in the book") << "10.0.0.4" << 10060 << "Timed out"
                                               << "The address 10.0.0.4 does not exist on your network!";
    QTest::newRow("other") << "10.0.0.1" << 10054 << "The remote host closed the connection"
                           << "10054 The remote host closed the connection";
}

void tst_sendMessage::errorReports()
{
    QFETCH(QString, to);
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QString, report);

    Recipient ann;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QPointer<frmNewMessage> origin = makeOrigin(sampleMessage());
    QPointer<Delivery> sender = sendFromCompose(origin, sampleMessage(), to);
    if (number != 0) {
        // Once the message is queued, the connection is under way.
        QSignalSpy queued(sender.data(), &Delivery::queued);
        QVERIFY(queued.wait());
        sender->winsock_Error(number, description);
    }
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    QCOMPARE(frmMessageBox::shownText(), report);
    QVERIFY(origin && origin->isVisible());
    QVERIFY(sentFiles().isEmpty());
}

// A scheduled message that reaches nobody comes back as one new compose window per
// recipient, each holding the message's fields and text and no recipient.
void tst_sendMessage::scheduledMessageGivenBack()
{
    Recipient bob; // running, but not a recipient of this message
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    frmNewMessage *shared = frmNewMessage::instance();
    shared->load();
    const QList<frmNewMessage *> before = composeWindows();

    Message m = sampleMessage(QStringLiteral(" Leading blank"));
    m.txtMessage = QStringLiteral("Line one\nLine two\nLine three");
    QPointer<Delivery> sender = sendFrom(m, QStringLiteral("10.0.0.4,10.0.0.99"), true);
    QVERIFY(sender);
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);

    QVERIFY(sentFiles().isEmpty());
    QVERIFY(bob.connections.isEmpty());
    QCOMPARE(frmMessageBox::shownText(),
             QStringLiteral("The address 10.0.0.99 for Dan does not exist on your network!"));
    QList<frmNewMessage *> given;
    for (frmNewMessage *w : composeWindows())
        if (!before.contains(w))
            given.append(w);
    QCOMPARE(given.size(), 2);
    QVERIFY(!shared->isVisible());
    for (frmNewMessage *w : given) {
        QVERIFY(w != frmNewMessage::instance());
        QVERIFY(w->isVisible());
        QCOMPARE(w->chkUrgent->isChecked(), true);
        QCOMPARE(w->chkMustReply->isChecked(), false);
        QCOMPARE(w->txtSubject->text(), m.txtSubject);
        QCOMPARE(w->txtName->text(), m.txtName);
        QCOMPARE(w->txtCompany->text(), m.txtCompany);
        QCOMPARE(w->txtAccountNum->text(), m.txtAccountNum);
        QCOMPARE(w->txtPhoneNum->text(), m.txtPhoneNum);
        QCOMPARE(w->txtExt->text(), m.txtExt);
        QCOMPARE(w->txtFaxNum->text(), m.txtFaxNum);
        const QList<bool> checks{w->chkTelephoned->isChecked(),       w->chkCameToSeeYou->isChecked(),
                                 w->chkWantsToSeeYou->isChecked(),    w->chkPleaseCall->isChecked(),
                                 w->chkReturnedYourCall->isChecked(), w->chkWillCallAgain->isChecked(),
                                 w->chkManualFax->isChecked()};
        QCOMPARE(checks, (QList<bool>{true, false, true, false, true, false, true}));
        QCOMPARE(w->txtMessage->toPlainText(), m.txtMessage);
        QVERIFY(w->lstEmployees->count() > 0);
        QVERIFY(w->lstEmployees->selectedItems().isEmpty());
        QVERIFY(w->lstGroups->selectedItems().isEmpty());
    }
    // Each window holds the entry kept for its recipient: the queue holds one per recipient.
    QCOMPARE(programState().sendQueue.scheduler().deliveriesOpen(), 2);
    QCOMPARE(Delivery::running(), 0);
}

// An acknowledgement that does not arrive is only reported.
void tst_sendMessage::acknowledgementFailureOpensNothing()
{
    const QList<frmNewMessage *> before = composeWindows();
    QPointer<Delivery> sender =
        sendFrom(payload::ackMessage(QStringLiteral("Me"), QStringLiteral("10.0.0.12"), QStringLiteral("Hi")),
                 QStringLiteral("10.0.0.3"), false);
    QVERIFY(sender);
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    QCOMPARE(frmMessageBox::shownText(), QStringLiteral("'Dorvane' is not running on user know as Cid"));
    QCOMPARE(composeWindows(), before);
    QVERIFY(sentFiles().isEmpty());
    QCOMPARE(programState().sendQueue.scheduler().deliveriesOpen(), 0);
}

// A compose window that the user opened while its message was being delivered is the
// user's: the end of the chain leaves it open, with what it holds.
void tst_sendMessage::originOpenedMeanwhileStays()
{
    Recipient ann;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QPointer<frmNewMessage> origin = makeOrigin(sampleMessage());
    QPointer<Delivery> sender = sendFromCompose(origin, sampleMessage(), QStringLiteral("10.0.0.1"));
    origin->show();
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(ann.finished(1));
    QCOMPARE(ann.received().size(), 1);
    QVERIFY(!origin.isNull());
    QVERIFY(origin->isVisible());
    QCOMPARE(sentFiles().size(), 1);
}

// A Sent copy that cannot be written is reported; the chain still ends as usual.
void tst_sendMessage::sentCopyFailureIsReported()
{
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("OldMessages/Sent"))).removeRecursively());
    Recipient ann;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QPointer<frmNewMessage> origin = makeOrigin(sampleMessage());
    QPointer<Delivery> sender = sendFromCompose(origin, sampleMessage(), QStringLiteral("10.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    QTRY_VERIFY(ann.finished(1));
    QVERIFY2(frmMessageBox::shownText().startsWith(QStringLiteral("The Sent copy could not be saved: ")),
             qPrintable(frmMessageBox::shownText()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(origin.isNull());
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("OldMessages/Sent"))));
}

// The sender's copy of the address book holds 101 entries; a recipient further down the
// file is nameless, one within them is named.
void tst_sendMessage::addressBookCapacity()
{
    QStringList book;
    for (int i = 0; i < 100; ++i)
        book.append(QStringLiteral("Filler %1,10.1.%2.%3,X").arg(i).arg(i / 200).arg(i % 200 + 1));
    book << "Last In,10.0.0.1,X"
         << "Too Far,10.0.0.3,X";
    QVERIFY(
        testSupport::writeAll(m_dir->filePath(QStringLiteral("employee.dat")), testSupport::crlfLines(book)));
    Recipient ann, cid;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QVERIFY(cid.listen(QStringLiteral("10.0.0.3")));
    QPointer<Delivery> sender =
        sendFromCompose(makeOrigin(sampleMessage()), sampleMessage(), QStringLiteral("10.0.0.1,10.0.0.3"));
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    const QStringList files = sentFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(sentLines(files.first()).value(0), QStringLiteral("Last In,"));
}

// The program ends in the middle of a delivery: it stops quietly (no further recipient, no
// Sent copy, the compose window left alone), and the message stays queued for the next start.
void tst_sendMessage::stoppedByTheProgramsEnd()
{
    Recipient ann, cid;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QVERIFY(cid.listen(QStringLiteral("10.0.0.3")));
    QPointer<frmNewMessage> origin = makeOrigin(sampleMessage());
    QPointer<Delivery> sender = sendFromCompose(origin, sampleMessage(), QStringLiteral("10.0.0.1,10.0.0.3"));
    QVERIFY(!sender.isNull());
    QCOMPARE(Delivery::running(), 1);
    program().endProgram();
    QTRY_VERIFY(sender.isNull());
    QCOMPARE(Delivery::running(), 0);
    QTest::qWait(200);
    QVERIFY(cid.connections.isEmpty());
    QVERIFY(ann.received().value(0).isEmpty());
    QVERIFY(sentFiles().isEmpty());
    QVERIFY(!origin.isNull());
    QVERIFY(!origin->isVisible());
    QCOMPARE(
        testSupport::readAll(m_dir->filePath(QStringLiteral("fMessage.dat"))).count("`~`NewMessageDate`~`"),
        1);
}

// The window a message came from is closed while the message is on its way (a close of the
// program walks every window, and may stop at one that refuses): the delivery goes on to every
// recipient, writes the Sent copy and takes the message out of the queue.
void tst_sendMessage::originClosedMeanwhile()
{
    frmNewMessage::instance()->load(); // as at start-up: the program has other windows
    Recipient ann, cid;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QVERIFY(cid.listen(QStringLiteral("10.0.0.3")));
    QPointer<frmNewMessage> origin = makeOrigin(sampleMessage());
    QPointer<Delivery> sender = sendFromCompose(origin, sampleMessage(), QStringLiteral("10.0.0.1,10.0.0.3"));
    QVERIFY(sender);
    QVERIFY(origin->unload(CloseReason::Code));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(origin.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    QTRY_VERIFY(ann.finished(1) && cid.finished(1));
    QCOMPARE(sentFiles(), QStringList{"9_4_2026-10_30_15_AM-10.0.0.1_10.0.0.3.mes"});
    QCOMPARE(testSupport::readAll(m_dir->filePath(QStringLiteral("fMessage.dat"))), QByteArray());
}

// Two deliveries at once (a scheduled message and an acknowledgement to the same recipients):
// both deliver everything, and both Sent copies are kept although they were written
// in the same second for the same recipients.
void tst_sendMessage::twoChainsAtOnce()
{
    Recipient ann, cid;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QVERIFY(cid.listen(QStringLiteral("10.0.0.3")));
    const QString scheduled = payload::join(sampleMessage(QStringLiteral("Scheduled")));
    const QString ack = payload::join(
        payload::ackMessage(QStringLiteral("Me"), QStringLiteral("10.0.0.12"), QStringLiteral("Hi")));

    QPointer<Delivery> firstGuard =
        sendFrom(sampleMessage(QStringLiteral("Scheduled")), QStringLiteral("10.0.0.1,10.0.0.3"), true);
    QPointer<Delivery> secondGuard =
        sendFrom(payload::ackMessage(QStringLiteral("Me"), QStringLiteral("10.0.0.12"), QStringLiteral("Hi")),
                 QStringLiteral("10.0.0.1,10.0.0.3"), false);
    QVERIFY(firstGuard && secondGuard);
    QCOMPARE(Delivery::running(), 2);

    QTRY_VERIFY_WITH_TIMEOUT(firstGuard.isNull(), chainTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(secondGuard.isNull(), chainTimeout);
    QTRY_VERIFY(ann.finished(2) && cid.finished(2));

    const QList<QByteArray> both{legacy::toCp1252(scheduled), legacy::toCp1252(ack)};
    for (Recipient *r : {&ann, &cid}) {
        QList<QByteArray> got = r->received();
        std::sort(got.begin(), got.end());
        QList<QByteArray> want = both;
        std::sort(want.begin(), want.end());
        QCOMPARE(got, want);
    }
    QCOMPARE(sentFiles(), (QStringList{"9_4_2026-10_30_15_AM-10.0.0.1_10.0.0.3.mes",
                                       "9_4_2026-10_30_16_AM-10.0.0.1_10.0.0.3.mes"}));
    QStringList subjects;
    for (const QString &name : sentFiles()) {
        const QStringList lines = sentLines(name);
        QVERIFY(lines.size() > 6);
        QCOMPARE(lines.at(0), QStringLiteral("Ann,Cid"));
        subjects.append(lines.at(6));
    }
    subjects.sort();
    QCOMPARE(subjects, (QStringList{"Ack: Hi", "Scheduled"}));
    QCOMPARE(Delivery::running(), 0);
    QVERIFY(frmMessageBox::shownText().isEmpty());
}

// A delivery on a disk whose syncs are slow: the message's entry put into the queue at the
// hand-off, an entry of its own for a recipient that is not running, the Sent copy and the
// message's entry taken out at the end all wait for the disk; the windows do not (their event
// loop goes on at its pace from the hand-off on), and the end's work is done before the
// delivery says it has finished.
void tst_sendMessage::slowDisk_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("queuedAfter");
    QTest::addColumn<int>("syncsAtLeast");
    // Syncs: the entry added (the file, the folder), the copy, the entry taken out.
    QTest::newRow("delivered") << "10.0.0.1" << QStringList() << 5;
    QTest::newRow("a recipient not running")
        << "10.0.0.1,10.0.0.2" << QStringList{"10.0.0.2"} << 7; // and the entry kept for it
}

void tst_sendMessage::slowDisk()
{
    QFETCH(QString, to);
    QFETCH(QStringList, queuedAfter);
    QFETCH(int, syncsAtLeast);
    Recipient ann;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QPointer<frmNewMessage> origin = makeOrigin(sampleMessage());
    // Every sync takes 0.8 s: a change of the queue (two syncs) made on the windows' thread would
    // hold it up 1.6 s.
    const testSupport::SlowSyncs slow(800);

    // The windows' thread's longest wait, the hand-off itself included.
    const testSupport::Ticker ticker;
    QPointer<Delivery> sender = sendFromCompose(origin, sampleMessage(), to);
    QVERIFY(sender);
    QSignalSpy finished(sender.data(), &Delivery::finished);
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    const qint64 longestGap = ticker.longestGap();
    qInfo("syncs %d, the windows' longest wait %lld ms", slow.begun(), longestGap);

    QCOMPARE(finished.count(), 1);
    QVERIFY2(slow.begun() >= syncsAtLeast, qPrintable(QString::number(slow.begun())));
    QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("the windows waited %1 ms").arg(longestGap)));
    QCOMPARE(ann.connections.size(), 1);
    QCOMPARE(sentFiles(), QStringList{"9_4_2026-10_30_15_AM-10.0.0.1.mes"});
    QCOMPARE(testSupport::queuedRecipients(m_dir->path()), queuedAfter);
    // The entry kept for a recipient not reached is held for the window, which is back.
    QCOMPARE(programState().sendQueue.scheduler().deliveriesOpen(), int(queuedAfter.size()));
    QCOMPARE(origin && origin->isVisible(), !queuedAfter.isEmpty());
}

// The queue cannot take the message (its file cannot be synced): nothing goes out, the user is
// told why, and the compose window comes back as it was, still holding the entry it kept for a
// recipient it had not reached before (closing it asks first).
void tst_sendMessage::refusedByTheQueue()
{
    Recipient ann;
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    const Message message = sampleMessage();
    QPointer<frmNewMessage> origin = makeOrigin(message);
    origin->show();
    const queueFile::queueEntry kept =
        queueFile::fromMessage(message, QStringLiteral("9/4/2026,10:29:00 AM"), QStringLiteral(",10.0.0.2"));
    QVERIFY(programState().sendQueue.store().append(kept).ok());
    QueueScheduler &scheduler = programState().sendQueue.scheduler();
    const int keptDelivery = scheduler.holdAhead(kept);
    QVERIFY(scheduler.holdAdded(keptDelivery, true));
    origin->holdDelivery(keptDelivery);
    const QByteArray queueBefore = testSupport::readAll(m_dir->filePath(QStringLiteral("fMessage.dat")));

    std::optional<testSupport::FailingSyncs> failing(std::in_place, legacy::SyncKind::Data);
    QPointer<Delivery> sender = sendFromCompose(origin, message, QStringLiteral("10.0.0.1"));
    QVERIFY(sender);
    QSignalSpy refused(sender.data(), &Delivery::refused);
    QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), chainTimeout);
    failing.reset();

    QCOMPARE(refused.count(), 1);
    QVERIFY2(frmMessageBox::shownText().startsWith(QStringLiteral("The message was not sent: ")),
             qPrintable(frmMessageBox::shownText()));
    QVERIFY(origin && origin->isVisible());
    QTest::qWait(200);
    QVERIFY(ann.connections.isEmpty());
    QCOMPARE(testSupport::readAll(m_dir->filePath(QStringLiteral("fMessage.dat"))), queueBefore);
    QCOMPARE(programState().sendQueue.scheduler().deliveriesOpen(), 1);
    testSupport::QuestionAnswers questions;
    questions.answers = {QMessageBox::No};
    m_context->setDialogs(&questions);
    QVERIFY(!origin->discardConfirmed());
    m_context->setDialogs(nullptr);
    QCOMPARE(questions.asked.size(), 1);
}

QTEST_MAIN(tst_sendMessage)
#include "tst_sendMessage.moc"
