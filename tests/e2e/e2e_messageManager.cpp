// Bob keeps the messages Ann sent him in order, all from his message manager: he makes a folder
// of his own, files the messages into it, finds one of them, prints it to a PDF file and
// deletes it to Trash. The cases follow one another; each is checked in the files on his disk.
#include "common/pdfReader.h"
#include "common/testSupport.h"
#include "e2e/computer.h"
#include "e2e/officeNetwork.h"
#include "e2e/userActions.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <memory>

using namespace e2e;

namespace
{
const QString managerTitle = QStringLiteral("Messages - Dorvane\\(tm\\)$");

// The two messages Ann sends: the first has its caller's fields filled in, so that the printed
// page shows them; the search looks for a word of its text that the other does not hold.
QList<Slip> annsSlips()
{
    Slip order;
    order.subject = QStringLiteral("Order 4711");
    order.name = QStringLiteral("Carl Jones");
    order.company = QStringLiteral("Miller and Sons");
    order.phone = QStringLiteral("555-1234");
    order.checks[3] = true; // please call
    order.textLines = QStringList{QStringLiteral("Wants the blue ones.")};
    order.recipientRows = {0};
    Slip lunch;
    lunch.subject = QStringLiteral("Lunch");
    lunch.textLines = QStringList{QStringLiteral("At one?")};
    lunch.recipientRows = {0};
    return {order, lunch};
}
} // namespace

class e2e_messageManager : public QObject
{
    Q_OBJECT
    std::unique_ptr<OfficeNetwork> network;
    std::unique_ptr<Computer> ann, bob;
    QString manager;
    // Bob's stored messages by subject: the file's name and its bytes as they were received.
    QMap<QString, QString> names;
    QMap<QString, QByteArray> received;

    QByteArray bytesIn(const QString &folder, const QString &subject) const
    {
        return testSupport::readAll(bob->path(folder + u'/' + names.value(subject)));
    }

private slots:
    void initTestCase()
    {
        QString skip;
        startAnnAndBob(network, ann, bob, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
    }
    void cleanupTestCase()
    {
        ann.reset();
        bob.reset();
        network.reset();
    }

    // Ann sends Bob two messages; he reads each and closes it, so both are kept as read, and
    // opens his message manager from the notification-area menu: both are listed in Received.
    void receiveAndOpenManager()
    {
        const QDateTime since = QDateTime::currentDateTime();
        for (const Slip &slip : annsSlips()) {
            const QStringList before = bob->files(QStringLiteral("OldMessages"));
            const QString window = composeMessage(*ann, slip);
            QVERIFY(!window.isEmpty());
            QVERIFY(ann->keys(window, {QStringLiteral("ctrl+s")}));
            const QString shown =
                bob->waitForWindow(QStringLiteral("^From: Ann - .* ") + slip.subject + u'$');
            QVERIFY2(!shown.isEmpty(), qPrintable(bob->output()));
            const QString file = waitForNewFile(*bob, QStringLiteral("OldMessages"), before);
            verifyStoredMessage(*bob, file, *ann, since, receivedLines(slip));
            QVERIFY(bob->closeWindow(shown));
            const QString read = QFileInfo(file).completeBaseName() + QStringLiteral(".mes");
            QVERIFY(bob->waitForFiles(QStringLiteral("OldMessages"), read, 1));
            names[slip.subject] = read;
            received[slip.subject] = bytesIn(QStringLiteral("OldMessages"), slip.subject);
        }

        QVERIFY(bob->trayCommand(1));
        // The newest message comes first and is shown.
        manager = bob->waitForWindow(QStringLiteral("^Lunch - Received - ") + managerTitle);
        QVERIFY(!manager.isEmpty());
        bob->keepScreen(QStringLiteral("received"));
    }

    // File, "Make a New Folder...": Bob names the folder; it is made under OldMessages. He
    // selects both messages and files them into it from the Message menu: they leave Received
    // and stand in the new folder as they were.
    void fileIntoNewFolder()
    {
        // The second item below "Create a New Message..." ("Open Message..." is enabled: one
        // message is selected).
        QVERIFY(bob->keys(manager, {QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Down"),
                                    QStringLiteral("Return")}));
        const QString prompt = bob->waitForWindow(QStringLiteral("^New Folder$"));
        QVERIFY(!prompt.isEmpty());
        QVERIFY(bob->type(prompt, QStringLiteral("Clients")));
        bob->keepScreen(QStringLiteral("new-folder"));
        QVERIFY(bob->keys(prompt, {QStringLiteral("Return")}));
        QVERIFY(bob->waitForGone(QStringLiteral("^New Folder$")));
        QVERIFY(QTest::qWaitFor(
            [&] { return QFileInfo(bob->path(QStringLiteral("OldMessages/Clients"))).isDir(); }, 5000));
        QVERIFY(bob->files(QStringLiteral("OldMessages/Clients")).isEmpty());

        // Both selected, Reply and Forward are off and "File Message into" is the first item; the
        // new folder is the last of its folders.
        QVERIFY(bob->keys(manager, {QStringLiteral("ctrl+a"), QStringLiteral("alt+m"),
                                    QStringLiteral("Right"), QStringLiteral("Up")}));
        bob->keepScreen(QStringLiteral("file-into"));
        QVERIFY(bob->keys(manager, {QStringLiteral("Return")}));
        QVERIFY(bob->waitForFiles(QStringLiteral("OldMessages/Clients"), QStringLiteral("*.mes"), 2));
        QVERIFY(bob->files(QStringLiteral("OldMessages"), QStringLiteral("*.mes")).isEmpty());
        for (auto it = received.cbegin(); it != received.cend(); ++it)
            QCOMPARE(bytesIn(QStringLiteral("OldMessages/Clients"), it.key()), it.value());
        QVERIFY(!bob->waitForWindow(QStringLiteral("^Received - ") + managerTitle).isEmpty());
        bob->keepScreen(QStringLiteral("filed"));
    }

    // Bob shows the new folder (the folder selector, its last entry) and looks for "BLUE" with
    // Find (Ctrl+F, Enter in the find dialog): the message whose text says "blue" is selected,
    // the other is not, and the selection stays when he closes the dialog (Esc).
    void findInFolder()
    {
        // The folder selector lies 250 pixels right and 4 down in the window below its menu bar.
        QVERIFY(bob->click(manager, QPoint(250 + 60, 18 + 4 + 10)));
        QTest::qWait(300);
        QVERIFY(bob->keys(manager, {QStringLiteral("End"), QStringLiteral("Return")}));
        QVERIFY(!bob->waitForWindow(QStringLiteral("^Lunch - Clients - ") + managerTitle).isEmpty());

        QVERIFY(bob->keys(manager, {QStringLiteral("ctrl+f")}));
        const QString find = bob->waitForWindow(QStringLiteral("^Find Messages$"));
        QVERIFY(!find.isEmpty());
        QVERIFY(bob->type(find, QStringLiteral("BLUE")));
        QVERIFY(bob->keys(find, {QStringLiteral("Return")}));
        QTest::qWait(300);
        bob->keepScreen(QStringLiteral("found"));
        QVERIFY(bob->keys(find, {QStringLiteral("Escape")}));
        QVERIFY(bob->waitForGone(QStringLiteral("^Find Messages$")));
    }

    // Print (Ctrl+P): in the printer dialog Bob writes to a PDF file of his choosing. The page
    // holds the found message, from Ann to Bob with its caller's fields and text, and nothing
    // of the other.
    void printFound()
    {
        const QString pdf = bob->path(QStringLiteral("printout.pdf"));
        QVERIFY(bob->keys(manager, {QStringLiteral("ctrl+p")}));
        const QString dialog = bob->waitForWindow(QStringLiteral("^Print$"));
        QVERIFY(!dialog.isEmpty());
        QVERIFY(bob->keys(dialog, {QStringLiteral("alt+f"), QStringLiteral("ctrl+a")}));
        QVERIFY(bob->type(dialog, pdf));
        bob->keepScreen(QStringLiteral("printer"));
        QVERIFY(bob->keys(dialog, {QStringLiteral("Return")}));
        QVERIFY(bob->waitForGone(QStringLiteral("^Print$")));
        QVERIFY(QTest::qWaitFor([&] { return testSupport::pdfPageCount(pdf) == 1; }, 20000));

        // The page beside the screenshots, for a person to look at.
        testSupport::pdfPageImage(pdf, 1, 60)
            .save(screenshotPath(bob->userName(), QStringLiteral("printed")));
        const QString text = testSupport::pdfText(pdf).simplified();
        for (const QString &expected :
             {QStringLiteral("Order 4711"), QStringLiteral("Carl Jones"), QStringLiteral("Miller and Sons"),
              QStringLiteral("555-1234"), QStringLiteral("Wants the blue ones."), QStringLiteral("Ann"),
              QStringLiteral("Bob")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in: ") + text));
        for (const QString &other : {QStringLiteral("Lunch"), QStringLiteral("At one?")})
            QVERIFY2(!text.contains(other), qPrintable(other + QStringLiteral(" in: ") + text));
    }

    // Bob clicks the found message (the second line of the list) and deletes it with the Del
    // key: it moves to Trash as it was; the other stays in the folder.
    void deleteToTrash()
    {
        // Lines of 14 pixels from 44 below the menu bar.
        QVERIFY(bob->click(manager, QPoint(60, 18 + 44 + 14 + 7)));
        QVERIFY(!bob->waitForWindow(QStringLiteral("^Order 4711 - Clients - ") + managerTitle).isEmpty());
        QVERIFY(bob->keys(manager, {QStringLiteral("Delete")}));
        QVERIFY(bob->waitForFiles(QStringLiteral("OldMessages/Trash"), QStringLiteral("*.mes"), 1));
        QCOMPARE(bob->files(QStringLiteral("OldMessages/Trash")),
                 QStringList{names[QStringLiteral("Order 4711")]});
        QCOMPARE(bytesIn(QStringLiteral("OldMessages/Trash"), QStringLiteral("Order 4711")),
                 received[QStringLiteral("Order 4711")]);
        QCOMPARE(bob->files(QStringLiteral("OldMessages/Clients")),
                 QStringList{names[QStringLiteral("Lunch")]});
        QCOMPARE(bytesIn(QStringLiteral("OldMessages/Clients"), QStringLiteral("Lunch")),
                 received[QStringLiteral("Lunch")]);
        QVERIFY(!bob->waitForWindow(QStringLiteral("^Lunch - Clients - ") + managerTitle).isEmpty());
        bob->keepScreen(QStringLiteral("deleted"));
    }
};

QTEST_GUILESS_MAIN(e2e_messageManager)
#include "e2e_messageManager.moc"
