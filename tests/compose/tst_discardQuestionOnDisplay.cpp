// The question a compose window asks before it gives up a message it holds for recipients it did
// not reach, as a person meets it on an X display under a window manager: the program's own
// question box (no test runner answers it), closed with real keys. Enter takes its default, No:
// the window and the message's entry in the queue stay. Only a deliberate move to Yes discards.
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "compose/frmNewMessage.h"
#include "platform/ProgramContext.h"
#include "store/ProgramState.h"
#include "store/queueMessage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using testSupport::XDisplay;

namespace
{

Message heldMessage()
{
    Message m;
    m.fromName = QStringLiteral("Me");
    m.fromAddress = QStringLiteral("10.0.0.99");
    m.chkUrgent = Flag(false);
    m.chkMustReply = Flag(false);
    m.txtSubject = QStringLiteral("Quarterly figures");
    m.txtMessage = QStringLiteral("Please call back.");
    return m;
}

// Answers the next question box the program shows: once the box is on the screen and active, it
// presses the keys through the X server and notes what the box asked.
class KeysForTheQuestion : public QObject
{
public:
    KeysForTheQuestion(const XDisplay &x, const QStringList &keys) : m_x(x), m_keys(keys)
    {
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &KeysForTheQuestion::look);
        m_poll.start();
    }
    QString asked;     // the text of the box
    QString title;     // its title
    bool seen = false; // the box came
    bool pressed = false;
    QString trouble; // why the keys could not answer the box

private:
    void look()
    {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        m_poll.stop();
        seen = true;
        asked = box->text();
        title = box->windowTitle();
        QElapsedTimer took;
        took.start();
        bool ok = XDisplay::waitForManaged(box);
        if (!ok)
            trouble = QStringLiteral("the box was not made active in %1 ms").arg(took.elapsed());
        for (const QString &key : m_keys) {
            if (ok && !m_x.key(key)) {
                ok = false;
                trouble = QStringLiteral("the key %1 could not be pressed").arg(key);
            }
        }
        // The keys end the box; when they cannot, it is ended here, and the test fails on it.
        if (ok && !QTest::qWaitFor([&] { return !box || !box->isVisible(); }, 20000)) {
            ok = false;
            trouble = QStringLiteral("the box stayed open after the keys");
        }
        if (!ok && box)
            box->done(QMessageBox::Cancel);
        pressed = ok;
    }

    const XDisplay &m_x;
    QStringList m_keys;
    QTimer m_poll;
};

} // namespace

class tst_discardQuestionOnDisplay : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramContext> m_context; // one per case, with its own queue

    const XDisplay &x() const { return *XDisplay::current(); }
    QStringList queued() const { return testSupport::queuedRecipients(m_dir->path()); }
    // The user closes the window by its close box: Alt+F4, which the window manager turns into
    // the close box's request. The window manager takes the window as active first; a key press
    // it has not taken (it may come before its key bindings are in place) is pressed again.
    bool closeByItsBox(QWidget *w, const KeysForTheQuestion &answer) const
    {
        for (int tries = 0; tries < 3 && !answer.seen; ++tries) {
            x().xdotool(
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(w->winId())});
            if (!answer.seen)
                x().key(QStringLiteral("alt+F4"));
            QTest::qWaitFor([&] { return answer.seen; }, 10000);
        }
        return answer.seen;
    }

private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        ProgramOptions options;
        options.mainDir = m_dir->path();
        m_context = std::make_unique<ProgramContext>(options);
        QVERIFY(testSupport::YourDataLines().set(2, "10.0.0.99").writeTo(m_dir->path()));
        QVERIFY(testSupport::writeAll(m_dir->filePath("employee.dat"),
                                      testSupport::crlfLines({"Ann,10.0.0.1,X", "Bob,10.0.0.2,X"})));
    }
    void cleanup()
    {
        for (Form *f : Form::forms())
            f->unload(CloseReason::Code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_context.reset();
        m_dir.reset();
    }

    // The window holds the message for Bob, whom an earlier delivery did not reach; the user
    // closes it by its close box (through the window manager) or by File > Close, and answers the
    // question with keys.
    void questionAnsweredWithKeys_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("kept");
        QTest::newRow("close box, Enter") << "box" << QStringList{"Return"} << true;
        QTest::newRow("close box, Enter of the number pad") << "box" << QStringList{"KP_Enter"} << true;
        QTest::newRow("File > Close, Enter") << "menu" << QStringList{"Return"} << true;
        QTest::newRow("close box, Esc") << "box" << QStringList{"Escape"} << true;
        // The keys reach the box: moved to Yes, Enter gives the message up.
        QTest::newRow("close box, Tab to Yes, Enter") << "box" << QStringList{"Tab", "Return"} << false;
    }
    void questionAnsweredWithKeys()
    {
        QFETCH(QString, close);
        QFETCH(QStringList, keys);
        QFETCH(bool, kept);
        QPointer<frmNewMessage> w = new frmNewMessage;
        w->load();
        w->txtSubject->setText(heldMessage().txtSubject);
        const queueFile::queueEntry entry = queueFile::fromMessage(
            heldMessage(), QStringLiteral("9/4/2026,10:29:00 AM"), QStringLiteral(",10.0.0.2"));
        QVERIFY(programState().sendQueue.store().append(entry).ok());
        QueueScheduler &scheduler = programState().sendQueue.scheduler();
        const int held = scheduler.holdAhead(entry);
        QVERIFY(scheduler.holdAdded(held, true));
        w->holdDelivery(held);
        const int open = scheduler.deliveriesOpen();
        QCOMPARE(queued(), QStringList{"10.0.0.2"});
        w->show();
        QVERIFY(XDisplay::waitForManaged(w));

        KeysForTheQuestion answer(x(), keys);
        if (close == QStringLiteral("box"))
            QVERIFY2(closeByItsBox(w, answer), "no question box came");
        else
            w->mnuClose_Click();
        QTest::qWaitFor([&] { return answer.pressed || !answer.trouble.isEmpty(); }, 30000);
        QVERIFY2(answer.pressed, qPrintable(answer.trouble.isEmpty() ? QStringLiteral("no question box came")
                                                                     : answer.trouble));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(answer.title, QStringLiteral("Discard Message"));
        QCOMPARE(answer.asked,
                 QStringLiteral("This message has not been delivered to every recipient. Discard it?"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (kept) {
            QVERIFY(w && !w->isUnloading() && w->isVisible());
            QCOMPARE(w->txtSubject->text(), heldMessage().txtSubject);
            QTest::qWait(200); // a take-out would be under way on the queue's disk thread by now
            QCOMPARE(queued(), QStringList{"10.0.0.2"});
            QCOMPARE(scheduler.deliveriesOpen(), open);
            return;
        }
        QVERIFY(!w || w->isUnloading());
        QTRY_COMPARE(queued(), QStringList());
        QTRY_COMPARE(scheduler.deliveriesOpen(), open - 1);
    }
};

DORVANE_TEST_ON_X_MAIN(tst_discardQuestionOnDisplay)
#include "tst_discardQuestionOnDisplay.moc"
