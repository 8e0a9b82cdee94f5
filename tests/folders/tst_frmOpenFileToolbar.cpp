// The message manager's seven toolbar buttons: each runs its menu item's command when the
// pointer is released inside it; button 6 pops the folders of "File Message into" up at the
// pointer.
#include "common/managerFixture.h"
#include "exchange/frmServer.h"
#include "folders/frmOpenFile.h"
#include "platform/DialogRunner.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using testSupport::StoredMessage;

namespace
{

// Cancels every printer dialog and counts them.
class CancelPrinting : public DialogRunner
{
public:
    CancelPrinting() { DialogRunner::install(this); }
    ~CancelPrinting() override { DialogRunner::install(nullptr); }
    QStringList asked;
    int run(QDialog *, const QString &purpose) override
    {
        asked.append(purpose);
        return QDialog::Rejected;
    }
    void runForm(Form *form, const QString &purpose) override
    {
        asked.append(purpose);
        form->hide();
    }
};

} // namespace

class tst_frmOpenFileToolbar : public QObject, private testSupport::ManagerFixture
{
    Q_OBJECT

    static constexpr ButtonFamily f = ButtonFamily::but;

    static void pointerTo(frmOpenFile *m, const QPoint &inClient)
    {
        QCursor::setPos(m->client->mapToGlobal(inClient));
        QCoreApplication::processEvents();
    }
    static QPoint centreOf(frmOpenFile *m, int i) { return m->restPicture(f, i)->geometry().center(); }
    // A click on button i as the user makes it: the pointer onto it (hover), press, release.
    static void click(frmOpenFile *m, int i)
    {
        pointerTo(m, QPoint(5, 200));
        pointerTo(m, centreOf(m, i));
        QVERIFY(QTest::qWaitFor([&] { return m->hoverPicture(f, i)->isVisible(); }));
        const QPoint at = m->client->mapTo(m, centreOf(m, i));
        QTest::mousePress(m->windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(m->windowHandle(), Qt::LeftButton, {}, at);
    }
    void writeTwo() { QVERIFY(writeReceived({"First", "Second"})); }

private slots:
    void init() { setUpDirectory(); }
    void cleanup() { tearDownDirectory(); }

    void buttonsRunTheirMenuItems_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("item");
        QTest::newRow("1 New Message") << 1 << "Create a New Message...";
        QTest::newRow("2 Open Message") << 2 << "Open Message...";
        QTest::newRow("3 Reply To Message") << 3 << "Reply To Message...";
        QTest::newRow("4 Forward Message") << 4 << "Forward Message To...";
        QTest::newRow("7 Delete Message") << 7 << "Delete Message";
    }
    void buttonsRunTheirMenuItems()
    {
        QFETCH(int, button);
        QFETCH(QString, item);
        writeTwo();
        frmOpenFile *m = open();
        QAction *action = nullptr;
        for (QAction *a : m->actions())
            if (a->text() == item)
                action = a;
        QVERIFY(action);
        QSignalSpy ran(action, &QAction::triggered);
        click(m, button);
        QCOMPARE(ran.size(), 1);
        // A release outside the button runs nothing.
        pointerTo(m, centreOf(m, button));
        const QPoint at = m->client->mapTo(m, centreOf(m, button));
        QTest::mousePress(m->windowHandle(), Qt::LeftButton, {}, at);
        pointerTo(m, QPoint(5, 200));
        QTest::mouseRelease(m->windowHandle(), Qt::LeftButton, {}, m->client->mapTo(m, QPoint(5, 200)));
        QCOMPARE(ran.size(), 1);
    }

    void emptyingTheListWithAButton()
    {
        writeTwo();
        frmOpenFile *m = open();
        // Until the manager deletes by itself: the selected message's file goes and the folder
        // is listed again, as the Delete command does.
        connect(m->mnuDeleteMessage, &QAction::triggered, m, [m] {
            const QString name = m->sortedRows[size_t(m->lstMessages->currentRow())].key;
            QFile::remove(messageList::folderPath(frmServer::instance()->mainDir, "Received") + "/" + name);
            m->cboType_Click();
        });
        // One of two: the list keeps a line, so the button keeps its hover look until the poll
        // finds the pointer outside it.
        click(m, 7);
        QCOMPARE(subjects(m), QStringList{"Second"});
        QVERIFY(m->hoverPicture(f, 7)->isVisible());
        QVERIFY(m->imageToolbar->timer->isActive());
        QVERIFY(m->mnuFind->isEnabled());
        pointerTo(m, QPoint(5, 200));
        QTRY_VERIFY(!m->hoverPicture(f, 7)->isVisible());
        QVERIFY(!m->imageToolbar->timer->isActive());
        QVERIFY(m->restPicture(f, 7)->isVisible());

        // The last one: the hover look goes at once, the disabled picture shows, the poll stops
        // and the list commands are off.
        click(m, 7);
        QCOMPARE(subjects(m), QStringList{});
        QVERIFY(!m->hoverPicture(f, 7)->isVisible());
        QVERIFY(!m->restPicture(f, 7)->isVisible());
        QVERIFY(!m->restPicture(f, 7)->isEnabled());
        QVERIFY(m->disabledPicture(f, 7)->isVisible());
        QVERIFY(!m->imageToolbar->hoverFlags[7]);
        QVERIFY(!m->imageToolbar->timer->isActive());
        for (QAction *a :
             {m->mnuOpenMessage, m->mnuReplyTo, m->mnuForwardTo, m->mnuFileMessage->menuAction(),
              m->mnuCopyMessage->menuAction(), m->mnuPrint, m->mnuDeleteMessage, m->mnuSelectAll, m->mnuFind})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(m->mnuNewMessage->isEnabled());
        // The pointer still over the disabled button: no hover comes back.
        pointerTo(m, centreOf(m, 7) + QPoint(1, 0));
        QTest::qWait(150);
        QVERIFY(!m->hoverPicture(f, 7)->isVisible());
    }

    void printButtonPrints()
    {
        writeTwo();
        frmOpenFile *m = open();
        CancelPrinting printing;
        click(m, 5);
        QCOMPARE(printing.asked, QStringList{"print"});
    }

    void placeInFolderPopsTheFoldersUp()
    {
        writeTwo();
        QVERIFY(QDir(path("OldMessages")).mkpath("Clients"));
        frmOpenFile *m = open();
        m->activateWindow();
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        const QStringList before = subjects(m);
        QPointer<QMenu> shown;
        QPoint shownAt;
        QStringList entries;
        // Dismissed without a choice: everything stays as it was.
        QTimer::singleShot(50, this, [&] {
            shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!shown)
                return;
            shownAt = shown->pos();
            for (QAction *a : shown->actions())
                if (a->isVisible())
                    entries.append(a->text());
            shown->close();
        });
        click(m, 6);
        QCOMPARE(shown.data(), m->mnuFileMessage);
        QCOMPARE(shownAt, QCursor::pos());
        QCOMPARE(entries, (QStringList{"Received", "Sent", "Trash", "Clients"}));
        QCOMPARE(subjects(m), before);
        QVERIFY(m->restPicture(f, 7)->isEnabled());
        QVERIFY(m->mnuDeleteMessage->isEnabled());

        // A folder chosen there has run its command when the pop-up returns.
        QSignalSpy filed(m->mnuFileMes[4], &QAction::triggered);
        QTimer::singleShot(50, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menu->setActiveAction(m->mnuFileMes[4]);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        click(m, 6);
        QCOMPARE(filed.size(), 1);
    }
};

QTEST_MAIN(tst_frmOpenFileToolbar)
#include "tst_frmOpenFileToolbar.moc"
