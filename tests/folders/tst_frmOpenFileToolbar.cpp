// The message manager's seven toolbar buttons: each runs its menu item's command when the
// pointer is released inside it; button 6 pops the folders of "File Message into" up at the
// pointer.
#include "common/managerFixture.h"
#include "compose/frmNewMessage.h"
#include "folders/frmOpenFile.h"
#include "messages/frmServerWindow.h"
#include "platform/DialogRunner.h"
#include "platform/ProgramContext.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using testSupport::StoredMessage;

namespace
{

// Cancels every printer dialog and counts them.
class CancelPrinting : public DialogRunner
{
public:
    CancelPrinting() { m_previous = program().setDialogs(this); }
    ~CancelPrinting() override { program().setDialogs(m_previous); }
    DialogRunner *m_previous = nullptr;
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
    // Works the next pop-up menu as soon as it is up (the pop-up returns only when it closes).
    void whenPoppedUp(const std::function<void(QMenu *)> &work)
    {
        auto *poll = new QTimer(this);
        poll->setInterval(20);
        connect(poll, &QTimer::timeout, this, [poll, work] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            work(menu);
        });
        poll->start();
    }
    void chooseWhenPoppedUp(QAction *entry)
    {
        whenPoppedUp([entry](QMenu *menu) {
            menu->setActiveAction(entry);
            QTest::keyClick(menu, Qt::Key_Return);
        });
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

    void emptyingTheListWithAButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("into"); // where the messages go
        QTest::newRow("7 Delete Message") << 7 << "OldMessages/Trash";
        QTest::newRow("6 Place in Folder") << 6 << "OldMessages/Clients";
    }
    void emptyingTheListWithAButton()
    {
        QFETCH(int, button);
        QFETCH(QString, into);
        writeTwo();
        QVERIFY(QDir(path("OldMessages")).mkpath("Clients"));
        frmOpenFile *m = open();
        m->activateWindow(); // the folder menus hold Clients after an activation
        QTRY_COMPARE(Form::activeForm(), static_cast<Form *>(m));
        auto run = [&] {
            if (button == 6)
                chooseWhenPoppedUp(m->mnuFileMes[4]);
            click(m, button);
        };
        auto messagesIn = [&](const QString &folder) {
            return QDir(path(folder)).entryList({"*.mes"}, QDir::Files).size();
        };

        // One of two: the list keeps a line, so the button keeps its hover look until the poll
        // finds the pointer outside it.
        run();
        QCOMPARE(subjects(m), QStringList{"Second"});
        QCOMPARE(messagesIn(into), 1);
        QVERIFY(m->hoverPicture(f, button)->isVisible());
        QVERIFY(m->imageToolbar->timer->isActive());
        QVERIFY(m->mnuFind->isEnabled());
        pointerTo(m, QPoint(5, 200));
        QTRY_VERIFY(!m->hoverPicture(f, button)->isVisible());
        QVERIFY(!m->imageToolbar->timer->isActive());
        QVERIFY(m->restPicture(f, button)->isVisible());

        // The last one: the hover look goes at once, the disabled picture shows, the poll stops
        // and the list commands are off.
        run();
        QCOMPARE(subjects(m), QStringList{});
        QCOMPARE(messagesIn(into), 2);
        QVERIFY(!m->hoverPicture(f, button)->isVisible());
        QVERIFY(!m->restPicture(f, button)->isVisible());
        QVERIFY(!m->restPicture(f, button)->isEnabled());
        QVERIFY(m->disabledPicture(f, button)->isVisible());
        QVERIFY(!m->imageToolbar->hoverFlags[size_t(button)]);
        QVERIFY(!m->imageToolbar->timer->isActive());
        for (QAction *a :
             {m->mnuOpenMessage, m->mnuReplyTo, m->mnuForwardTo, m->mnuFileMessage->menuAction(),
              m->mnuCopyMessage->menuAction(), m->mnuPrint, m->mnuDeleteMessage, m->mnuSelectAll, m->mnuFind})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(m->mnuNewMessage->isEnabled());
        // The pointer still over the disabled button: no hover comes back.
        pointerTo(m, centreOf(m, button) + QPoint(1, 0));
        QTest::qWait(150);
        QVERIFY(!m->hoverPicture(f, button)->isVisible());
    }

    void newAndOpenButtons()
    {
        writeTwo();
        frmOpenFile *m = open();
        // Button 1: the new-message window.
        click(m, 1);
        QVERIFY(Form::existingSingle<frmNewMessage>() && Form::existingSingle<frmNewMessage>()->isVisible());
        // Button 2: the focus row's message in a message window, as "Open Message..." opens it.
        selectLines(m, {1});
        m->lstMessages->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        auto messageWindows = [] {
            QList<frmServerWindow *> found;
            for (Form *form : Form::forms())
                if (auto *w = qobject_cast<frmServerWindow *>(form))
                    found.append(w);
            return found;
        };
        QCOMPARE(messageWindows().size(), 0);
        click(m, 2);
        const QList<frmServerWindow *> windows = messageWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first()->lblSubject->text(), "Second");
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
        whenPoppedUp([&](QMenu *menu) {
            shown = menu;
            shownAt = menu->pos();
            for (QAction *a : menu->actions())
                if (a->isVisible())
                    entries.append(a->text());
            menu->close();
        });
        click(m, 6);
        QCOMPARE(shown.data(), m->mnuFileMessage);
        QCOMPARE(shownAt, QCursor::pos());
        QCOMPARE(entries, (QStringList{"Received", "Sent", "Trash", "Clients"}));
        QCOMPARE(subjects(m), before);
        QVERIFY(m->restPicture(f, 7)->isEnabled());
        QVERIFY(m->mnuDeleteMessage->isEnabled());
    }
};

QTEST_MAIN(tst_frmOpenFileToolbar)
#include "tst_frmOpenFileToolbar.moc"
