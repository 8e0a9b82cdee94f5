// Message windows keep to the program's budget for their text: a message that arrives once the
// open windows' text has spent it is stored as read without a window and the user is told; a
// window that closes gives its share back; the start-up's reopening leaves the messages it has
// no room for unread. Real TCP on loopback into the start-up window, real files.
#include "app/frmServer.h"
#include "common/sampleMessage.h"
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "common/waitingSender.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

using testSupport::ServerHarness;

Q_DECLARE_METATYPE(std::optional<legacy::SyncKind>)

using testSupport::WaitingSender;

namespace
{
const QString S = QStringLiteral("`~`");
const QString notice =
    QStringLiteral("You have too many messages open at once!\nSending message to received folder.");

QByteArray request(const QString &subject, const QString &text)
{
    QStringList fields = testSupport::sampleFields();
    fields[4] = subject;
    fields[18] = text;
    return legacy::toCp1252(fields.join(S));
}

QList<frmServerWindow *> messageWindows()
{
    QList<frmServerWindow *> out;
    for (Form *f : Form::formsWithTag(QStringLiteral("ServerWindow")))
        if (auto *w = qobject_cast<frmServerWindow *>(f); w && !w->isUnloading())
            out.append(w);
    return out;
}

// The subjects of the stored messages with this ending, sorted.
QStringList storedSubjects(const QString &mainDir, const QString &extension)
{
    const QDir received(QDir(mainDir).filePath(messageFile::receivedFolder));
    QStringList subjects;
    for (const QString &name : received.entryList({QLatin1Char('*') + extension}, QDir::Files)) {
        const auto m = messageFile::readMessageFile(received.filePath(name));
        subjects.append(m ? m->txtSubject : QStringLiteral("(unreadable %1)").arg(name));
    }
    subjects.sort();
    return subjects;
}

// Whether the message with this subject has been dealt with: shown in a window, counted by the
// counter box while it waits for one (its file unread), or stored as read without one (its read
// file written, then its unread file removed). A probe is no such sign: it is answered while
// earlier messages are still being stored and announced.
bool dealtWith(const QString &mainDir, const QString &subject)
{
    for (frmServerWindow *w : messageWindows())
        if (w->message().txtSubject == subject)
            return true;
    // The read files are listed first: an unread file removed is never written again.
    const bool read = storedSubjects(mainDir, messageFile::readExtension).contains(subject);
    const QStringList unread = storedSubjects(mainDir, messageFile::unreadExtension);
    if (read)
        return !unread.contains(subject);
    const frmCounterBox *box = Form::existingSingle<frmCounterBox>();
    return unread.contains(subject) && box && box->count() >= unread.size() - messageWindows().size();
}

void closeNotice()
{
    if (frmMessageBox *box = Form::existingSingle<frmMessageBox>())
        box->unload(CloseReason::Code);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class tst_windowBudget : public QObject
{
    Q_OBJECT
private slots:
    // Messages in the "popUp" style, one after another, of several shapes of text: windows are
    // made while their text stays under the budget, every later message is stored as read and
    // the user told; closing a window makes room for the next message's window; at the next
    // start the reopening shows what fits and leaves the rest unread.
    void arrivalsKeepToTheBudget_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("two lines") << QStringLiteral("Line one\r\nLine two");
        QTest::newRow("one long line") << QString(200000, u'x');
        QTest::newRow("line feeds") << QString(100000, u'\n');
        QTest::newRow("CR LF lines") << QStringLiteral("ab\r\n").repeated(30000);
    }
    void arrivalsKeepToTheBudget()
    {
        QFETCH(QString, text);
        QTemporaryDir programDir;
        QVERIFY(programDir.isValid());
        const QString mainDir = programDir.path();
        qint64 cost = 0; // of one message's window
        {
            ServerHarness harness(mainDir);
            harness.writeSettings("Ann", "127.0.0.1");
            harness.start();
            WindowTextBudget &budget = programState().windowText;
            QCOMPARE(budget.held(), qint64(0));
            auto arrive = [&](int number) {
                const QString subject = QStringLiteral("M%1").arg(number, 2, 10, QLatin1Char('0'));
                harness.send(request(subject, text));
                return QTest::qWaitFor([&] { return dealtWith(mainDir, subject); }, 10000) &&
                       harness.ask("searchNet") == QByteArray("Ann <127.0.0.1>");
            };
            QVERIFY(arrive(1));
            QCOMPARE(messageWindows().size(), 1);
            cost = budget.held();
            QVERIFY2(cost >= 2 * text.size(), qPrintable(QString::number(cost)));
            QCOMPARE(cost, WindowTextBudget::cost(messageWindows().first()->message()));
            // Room for two and a half windows: the third is set up while two are held, and
            // takes the held text past the limit.
            budget.setLimit(cost * 5 / 2);
            for (int number = 2; number <= 8; ++number)
                QVERIFY(arrive(number));
            QCOMPARE(messageWindows().size(), 3);
            QCOMPARE(budget.held(), 3 * cost);
            QCOMPARE(frmMessageBox::shownText(), notice);
            // Nothing is lost: the three shown are unread, the five without a window read.
            QCOMPARE(storedSubjects(mainDir, messageFile::unreadExtension),
                     (QStringList{"M01", "M02", "M03"}));
            QCOMPARE(storedSubjects(mainDir, messageFile::readExtension),
                     (QStringList{"M04", "M05", "M06", "M07", "M08"}));
            closeNotice();

            // The user closes the first window: its share comes back, and the next message
            // gets a window again; the one after it does not.
            QVERIFY(messageWindows().first()->unload(CloseReason::User));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(budget.held(), 2 * cost);
            QVERIFY(arrive(9));
            QCOMPARE(messageWindows().size(), 3);
            QCOMPARE(frmMessageBox::shownText(), QString());
            QVERIFY(arrive(10));
            QCOMPARE(messageWindows().size(), 3);
            QCOMPARE(frmMessageBox::shownText(), notice);
            QCOMPARE(storedSubjects(mainDir, messageFile::unreadExtension),
                     (QStringList{"M02", "M03", "M09"}));
            QCOMPARE(storedSubjects(mainDir, messageFile::readExtension).size(), 7);
            closeNotice();
            testSupport::unloadEveryForm();
            QCOMPARE(budget.held(), qint64(0));
        }
        // The next start, with room for one window: the first unread message is shown, the
        // others stay unread for the start after.
        ServerHarness harness(mainDir);
        programState().windowText.setLimit(1);
        harness.startAndReopen();
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 10000);
        // The same message as read back from its file (its flags as the file holds them).
        const qint64 held = programState().windowText.held();
        QVERIFY2(held >= 2 * messageWindows().first()->message().txtMessage.size() && held <= cost + 100,
                 qPrintable(QStringLiteral("%1 of %2").arg(held).arg(cost)));
        QCOMPARE(frmMessageBox::shownText(), notice);
        QCOMPARE(storedSubjects(mainDir, messageFile::unreadExtension), (QStringList{"M02", "M03", "M09"}));
        closeNotice();
    }

    // In the "countBox" style a message waits for its window, counted, and its text counts as its
    // window's would: once the waiting text has spent the budget, later messages are stored as
    // read and the user told. Asked for, every waiting message gets its window (the window takes
    // the waiting message's share), and at the next start the reopening keeps to the budget too.
    void waitingMessagesKeepToTheBudget()
    {
        QTemporaryDir programDir;
        QVERIFY(programDir.isValid());
        const QString mainDir = programDir.path();
        const QString text(100000, u'x');
        {
            ServerHarness harness(mainDir);
            harness.writeSettings("Ann", "127.0.0.1", "countBox");
            frmServer *server = harness.start();
            WindowTextBudget &budget = programState().windowText;
            auto arrive = [&](int number) {
                const QString subject = QStringLiteral("M%1").arg(number, 2, 10, QLatin1Char('0'));
                harness.send(request(subject, text));
                return QTest::qWaitFor([&] { return dealtWith(mainDir, subject); }, 10000) &&
                       harness.ask("searchNet") == QByteArray("Ann <127.0.0.1>");
            };
            QVERIFY(arrive(1));
            const qint64 cost = budget.held();
            QVERIFY2(cost >= 2 * text.size(), qPrintable(QString::number(cost)));
            budget.setLimit(cost * 5 / 2);
            for (int number = 2; number <= 6; ++number)
                QVERIFY(arrive(number));
            QVERIFY(messageWindows().isEmpty());
            QCOMPARE(budget.held(), 3 * cost);
            QCOMPARE(frmMessageBox::shownText(), notice);
            QCOMPARE(storedSubjects(mainDir, messageFile::unreadExtension),
                     (QStringList{"M01", "M02", "M03"}));
            QCOMPARE(storedSubjects(mainDir, messageFile::readExtension), (QStringList{"M04", "M05", "M06"}));
            closeNotice();
            server->mnuShowMessages->trigger();
            QCOMPARE(messageWindows().size(), 3);
            QCOMPARE(budget.held(), 3 * cost);
            QCOMPARE(frmMessageBox::shownText(), QString());
            testSupport::unloadEveryForm();
            QCOMPARE(budget.held(), qint64(0));
        }
        ServerHarness harness(mainDir);
        programState().windowText.setLimit(1);
        harness.startAndReopen();
        QTRY_COMPARE_WITH_TIMEOUT(frmMessageBox::shownText(), notice, 10000);
        QVERIFY(messageWindows().isEmpty());
        QVERIFY(programState().windowText.held() > 0);
        QCOMPARE(storedSubjects(mainDir, messageFile::unreadExtension), (QStringList{"M01", "M02", "M03"}));
        closeNotice();
    }

    // A message past the budget is stored without a window; when that storing fails (its data
    // does not reach the disk), its sender, who waits for the end of the connection, sees it
    // reset, so that it does not take the message for delivered, and the user is told.
    void storingWithoutAWindowFails_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<std::optional<legacy::SyncKind>>("failing");
        QTest::newRow("popUp, stored") << "popUp" << std::optional<legacy::SyncKind>();
        QTest::newRow("popUp, data sync fails") << "popUp" << std::optional(legacy::SyncKind::Data);
        QTest::newRow("popUp, folder sync fails") << "popUp" << std::optional(legacy::SyncKind::Folder);
        QTest::newRow("countBox, stored") << "countBox" << std::optional<legacy::SyncKind>();
        QTest::newRow("countBox, data sync fails") << "countBox" << std::optional(legacy::SyncKind::Data);
    }
    void storingWithoutAWindowFails()
    {
        QFETCH(QString, style);
        QFETCH(std::optional<legacy::SyncKind>, failing);
        ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1", style);
        harness.start();
        programState().windowText.setLimit(0); // no room for any window
        std::optional<testSupport::FailingSyncs> failingSyncs;
        if (failing)
            failingSyncs.emplace(*failing);
        const WaitingSender sender(harness.port(), request(QStringLiteral("Lost?"), QStringLiteral("text")));
        QTRY_VERIFY_WITH_TIMEOUT(sender.end() != QLatin1String("open"), 10000);
        QVERIFY(messageWindows().isEmpty());
        if (!failing) {
            QCOMPARE(sender.end(), QStringLiteral("closed"));
            // The close comes once the message is on the disk; it is filed as read, and the user
            // told, when the windows' thread comes to it, which may be a moment later.
            QTRY_COMPARE_WITH_TIMEOUT(storedSubjects(harness.dir(), messageFile::readExtension),
                                      QStringList{"Lost?"}, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(frmMessageBox::shownText(), notice, 10000);
        } else {
            QCOMPARE(sender.end(), QStringLiteral("reset"));
            QTRY_VERIFY2_WITH_TIMEOUT(
                frmMessageBox::shownText().contains(QStringLiteral("A received message could not be saved.")),
                qPrintable(frmMessageBox::shownText()), 10000);
        }
        failingSyncs.reset();
        closeNotice();
        // The listener goes on.
        QCOMPARE(harness.ask("searchNet"), QByteArray("Ann <127.0.0.1>"));
    }
};

QTEST_MAIN(tst_windowBudget)
#include "tst_windowBudget.moc"
