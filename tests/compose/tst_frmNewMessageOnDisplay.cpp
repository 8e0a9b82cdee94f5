// The new-message window on an X display under a window manager, used as a person uses it with
// real pointer and key events: the four picture buttons in each toolbar style (their pictures,
// the greyed Send and Send Later while nobody is chosen and after every activation, hover and
// release running the commands), a right click on a list, Enter in the one-line boxes, typing
// into a full subject box, Send Later from the File menu and Ctrl+P printing the draft; the
// window's fixed size, which the window manager offers no way to maximise.
#include "app/ProgramAssembly.h"
#include "app/frmServer.h"
#include "common/pdfReader.h"
#include "common/printAnswers.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "compose/frmNewMessage.h"
#include "compose/frmSendTime.h"
#include "folders/frmOpenFile.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "store/ProgramState.h"
#include "toolbar/ImageToolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

using testSupport::PrintAnswers;
using testSupport::XDisplay;

class tst_frmNewMessageOnDisplay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<Delivery::Order> m_handOffs;
    std::unique_ptr<ProgramContext> m_context;         // on m_dir, for the whole test
    std::unique_ptr<sending::OrderTaker> m_orderTaker; // takes what the windows hand over

    const XDisplay &x() const { return *XDisplay::current(); }
    static QWidget *focused() { return QApplication::focusWidget(); }
    bool pointAt(QWidget *w, const QPoint &local) { return x().pointerTo(w->mapToGlobal(local)); }
    bool click(QWidget *w, const QPoint &local, int button = 1)
    {
        return pointAt(w, local) && x().xdotool({QStringLiteral("click"), QString::number(button)});
    }
    bool click(QWidget *w) { return click(w, w->rect().center()); }
    void writeStyle(const QString &style)
    {
        QVERIFY(testSupport::YourDataLines()
                    .set(2, "10.0.0.99")
                    .set(12, "AutoAddUpdate")
                    .set(15, style)
                    .writeTo(m_dir.path()));
    }
    // The default window, shown, managed and active.
    frmNewMessage *openWindow()
    {
        frmNewMessage *w = frmNewMessage::instance();
        w->show();
        return XDisplay::waitForManaged(w) ? w : nullptr;
    }
    // A bare spot of the window's background, in every layout.
    static QPoint background() { return QPoint(314, 100); }
    // Comes back to the window after another window of the program had the focus, with a
    // click on its background as a person would.
    bool comeBack(frmNewMessage *w)
    {
        if (w->client->childAt(background()) || !click(w->client, background()))
            return false;
        return QTest::qWaitForWindowActive(w, 20000) &&
               QTest::qWaitFor([w] { return Form::activeForm() == w; });
    }
    bool chooseFirstColleague(frmNewMessage *w)
    {
        QListWidget *list = w->lstEmployees;
        if (list->item(0)->isSelected())
            return true;
        return click(list->viewport(), list->visualItemRect(list->item(0)).center()) &&
               QTest::qWaitFor([list] { return list->item(0)->isSelected(); });
    }
    static bool overlaysShown(frmNewMessage *w)
    {
        return w->sendDisable[size_t(w->styleIndex)]->isVisible() &&
               w->laterDisable[size_t(w->styleIndex)]->isVisible();
    }
    static bool overlaysHidden(frmNewMessage *w)
    {
        for (size_t k = 0; k < 3; ++k)
            if (w->sendDisable[k]->isVisible() || w->laterDisable[k]->isVisible())
                return false;
        return true;
    }
    // The toolbar strip and the logo, as the screen shows them.
    QImage toolbarShot(frmNewMessage *w)
    {
        const QPoint origin = w->client->mapToGlobal(QPoint(0, 0));
        return x().screenshot(QRect(origin, QSize(w->client->width(), 42)));
    }

private slots:
    void initTestCase()
    {
        DORVANE_REQUIRE_X();
        QVERIFY(m_dir.isValid());
        ProgramOptions options;
        options.mainDir = m_dir.path();
        m_context = std::make_unique<ProgramContext>(options);
        m_orderTaker = std::make_unique<sending::OrderTaker>(
            [this](const Delivery::Order &order) { m_handOffs.append(order); });
        assembleProgram(*m_context);  // its toolbar opens the manager
        testSupport::startupWindow(); // the send-time dialog's queue and timer are its own
        QVERIFY(testSupport::writeAll(
            m_dir.filePath("employee.dat"),
            testSupport::crlfLines({"Ann,10.0.0.1,0", "Bob,10.0.0.12,X", "Cy,10.0.0.3,0"})));
        QVERIFY(testSupport::writeAll(m_dir.filePath("groups.dat"),
                                      testSupport::crlfLines({"Sales", "", "", "", "", "", "", "", "", ""})));
    }
    void cleanupTestCase()
    {
        delete frmServer::instance();
        m_orderTaker.reset();
        m_context.reset();
    }
    void init()
    {
        m_handOffs.clear();
        writeStyle("pictures only");
    }
    void cleanup()
    {
        programState().sendQueue.timer().stop();
        for (Form *f : Form::forms())
            if (f != frmServer::instance())
                f->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(m_dir.filePath("draft.pdf"));
    }

    // Each style: its pictures at their places, Send and Send Later greyed without a recipient
    // (no hover, no action), every button's hover look under the real pointer and its command
    // on the release, and the greyed looks back after every activation.
    void toolbarInEachStyle_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("step");
        QTest::newRow("pictures only") << "pictures only" << int(ButtonFamily::but) << 34;
        QTest::newRow("text only") << "text only" << int(ButtonFamily::text) << 53;
        QTest::newRow("pictures and text") << "pictures and text" << int(ButtonFamily::tp) << 53;
    }
    void toolbarInEachStyle()
    {
        QFETCH(QString, style);
        QFETCH(int, family);
        QFETCH(int, step);
        const auto f = ButtonFamily(family);
        const QString name = QStringLiteral("newMessageToolbar-") + QString(style).replace(u' ', u'-');
        writeStyle(style);
        PrintAnswers answers;
        answers.accept = false;
        QPointer<frmNewMessage> w = openWindow();
        QVERIFY(w);
        ImageToolbar *bar = w->imageToolbar;
        QCOMPARE(bar->polledFamily(), f);

        // The family's pictures, 3 pixels below the band's top, the others hidden.
        for (int i = 1; i <= 4; ++i) {
            PictureBox *rest = bar->rest(f, i);
            QVERIFY(rest->isVisible());
            QVERIFY(!rest->picture().isNull());
            QCOMPARE(rest->geometry(), QRect(QPoint(11 + step * (i - 1), 3), restSize(f)));
            QCOMPARE(bar->hover(f, i)->picture().size(), hoverSize(f));
            QCOMPARE(bar->hover(f, i)->toolTip(),
                     QStringList({"Send Message Now", "View Old Messages", "Print This Message",
                                  "Send Message Later"})[i - 1]);
            for (ButtonFamily other : {ButtonFamily::but, ButtonFamily::text, ButtonFamily::tp})
                if (other != f)
                    QVERIFY(!bar->rest(other, i)->isVisible());
        }
        QVERIFY(overlaysShown(w));
        QVERIFY(!w->sendDisable[size_t(w->styleIndex)]->picture().isNull());
        QVERIFY(!w->mnuSendNow->isEnabled() && !w->mnuSendLater->isEnabled());
        XDisplay::keep(toolbarShot(w), name + QStringLiteral("-nobody-chosen"));

        // Greyed: no hover, no action.
        for (int i : {1, 4}) {
            QVERIFY(pointAt(bar->rest(f, i), bar->rest(f, i)->rect().center()));
            QTest::qWait(250);
            QVERIFY(!bar->hover(f, i)->isVisible());
            QVERIFY(x().xdotool({QStringLiteral("click"), QStringLiteral("1")}));
            QTest::qWait(250);
        }
        QVERIFY(m_handOffs.isEmpty());
        QVERIFY(!Form::existingSingle<frmSendTime>());

        // Print This Message: the hover look under the pointer, the printer dialog on the
        // release; the poll ends the hover once the pointer has gone.
        PictureBox *print = bar->rest(f, 3);
        QVERIFY(pointAt(print, print->rect().center()));
        QTRY_VERIFY(bar->hover(f, 3)->isVisible());
        QVERIFY(!print->isVisible());
        XDisplay::keep(toolbarShot(w), name + QStringLiteral("-hover-print"));
        QVERIFY(x().xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE(answers.asked, 1);
        QVERIFY(pointAt(w->txtMessage, w->txtMessage->rect().center()));
        QTRY_VERIFY(!bar->hover(f, 3)->isVisible());
        QTRY_VERIFY(print->isVisible());
        QVERIFY(comeBack(w));

        // View Old Messages: the message manager opens.
        QVERIFY(click(bar->rest(f, 2)));
        QTRY_VERIFY(Form::existingSingle<frmOpenFile>() && Form::existingSingle<frmOpenFile>()->isLoaded());
        Form::existingSingle<frmOpenFile>()->unload(CloseReason::Code);
        QVERIFY(comeBack(w));
        QTRY_VERIFY(overlaysShown(w));

        // A colleague chosen: Send and Send Later come alive.
        QVERIFY(chooseFirstColleague(w));
        QTRY_VERIFY(overlaysHidden(w));
        QVERIFY(w->mnuSendNow->isEnabled() && w->mnuSendLater->isEnabled());
        QVERIFY(pointAt(bar->rest(f, 4), bar->rest(f, 4)->rect().center()));
        QTRY_VERIFY(bar->hover(f, 4)->isVisible());
        XDisplay::keep(toolbarShot(w), name + QStringLiteral("-chosen-hover-later"));

        // Send Message Later: the send-time dialog with the colleague's address.
        QVERIFY(x().xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY(Form::existingSingle<frmSendTime>() && Form::existingSingle<frmSendTime>()->isVisible());
        QCOMPARE(Form::existingSingle<frmSendTime>()->txtToAddress, QStringLiteral(",10.0.0.1"));
        Form::existingSingle<frmSendTime>()->unload(CloseReason::Code);
        // Coming back is an activation: the choice is gone and the greyed looks are back.
        QVERIFY(comeBack(w));
        QTRY_VERIFY(overlaysShown(w));
        QVERIFY(!w->lstEmployees->item(0)->isSelected());

        // Send Message Now.
        QVERIFY(chooseFirstColleague(w));
        QTRY_VERIFY(overlaysHidden(w));
        QVERIFY(click(bar->rest(f, 1)));
        QTRY_COMPARE(m_handOffs.size(), 1);
        QCOMPARE(m_handOffs.first().addresses, QStringList{QStringLiteral("10.0.0.1")});
        QVERIFY(answers.otherPurposes.isEmpty());
    }

    // Right click on a list, Enter through the boxes, a full subject box, Send Later from the
    // menu the right click pops up, Ctrl+P.
    void aPersonWritesAndPrints()
    {
        PrintAnswers answers;
        answers.pdf = m_dir.filePath("draft.pdf");
        frmNewMessage *w = openWindow();
        QVERIFY(w);
        QVERIFY(chooseFirstColleague(w));

        // A right click on the list pops the File menu up and leaves the choice alone.
        QListWidget *list = w->lstEmployees;
        QVERIFY(click(list->viewport(), list->visualItemRect(list->item(1)).center(), 3));
        QTRY_VERIFY(w->mnuFile->isVisible());
        QCOMPARE(list->selectedItems().size(), 1);
        QVERIFY(list->item(0)->isSelected() && !list->item(1)->isSelected());
        XDisplay::keep(x().screenshot(w->frameGeometry().united(w->mnuFile->geometry())),
                       QStringLiteral("newMessage-right-click-menu"));
        QVERIFY(x().key(QStringLiteral("Escape")));
        QTRY_VERIFY(!w->mnuFile->isVisible());

        // Enter moves on through the boxes and types nothing.
        QVERIFY(click(w->txtSubject));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(w->txtSubject));
        QVERIFY(x().type(QStringLiteral("Budget")));
        const QList<QLineEdit *> boxes = w->oneLineBoxes();
        for (int i = 0; i < boxes.size(); ++i) {
            QTRY_COMPARE(focused(), static_cast<QWidget *>(boxes[i]));
            QVERIFY(x().key(QStringLiteral("Return")));
            QWidget *next = i + 1 < boxes.size() ? static_cast<QWidget *>(boxes[i + 1]) : w->chkManualFax;
            QTRY_COMPARE(focused(), next);
        }
        QCOMPARE(w->txtSubject->text(), QStringLiteral("Budget"));
        for (int i = 1; i < boxes.size(); ++i)
            QCOMPARE(boxes[i]->text(), QString());

        // A full subject box stops taking letters; Backspace still deletes.
        QVERIFY(click(w->txtSubject));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(w->txtSubject));
        QVERIFY(x().key(QStringLiteral("End")));
        QVERIFY(x().type(QStringLiteral(" for the whole of next year")));
        QTRY_VERIFY(w->txtSubject->text().startsWith(QStringLiteral("Budget for the")));
        QTest::qWait(200);
        const QString full = w->txtSubject->text();
        QVERIFY2(full.size() < QStringLiteral("Budget for the whole of next year").size(), qPrintable(full));
        QVERIFY(QFontMetrics(w->font()).horizontalAdvance(full) >= w->txtSubject->width() - 15);
        XDisplay::keep(x().screenshot(w->frameGeometry()), QStringLiteral("newMessage-full-subject"));
        QVERIFY(x().key(QStringLiteral("BackSpace")));
        QTRY_COMPARE(w->txtSubject->text(), full.chopped(1));

        // Ctrl+P prints the draft.
        QVERIFY(x().key(QStringLiteral("ctrl+p")));
        QTRY_COMPARE(answers.asked, 1);
        QTRY_VERIFY(QFile::exists(answers.pdf));
        const QString printed = testSupport::pdfText(answers.pdf);
        QVERIFY2(printed.contains(full.chopped(1)), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("Ann")));
        QVERIFY(comeBack(w));

        // Send Later from the File menu that a right click on the background pops up (coming
        // back from the printer dialog may have chosen nobody again).
        QVERIFY(chooseFirstColleague(w));
        QVERIFY(click(w->client, background(), 3));
        QTRY_VERIFY(w->mnuFile->isVisible());
        QVERIFY(click(w->mnuFile, w->mnuFile->actionGeometry(w->mnuSendLater).center()));
        QTRY_VERIFY(Form::existingSingle<frmSendTime>() && Form::existingSingle<frmSendTime>()->isVisible());
        QCOMPARE(Form::existingSingle<frmSendTime>()->txtToAddress, QStringLiteral(",10.0.0.1"));
        QCOMPARE(frmMessageBox::shownText(), QString());
        QVERIFY(m_handOffs.isEmpty());
    }

    // "`~`" typed into the subject, then Send: the program's message box comes up on the screen
    // naming the subject box, nothing is handed over, and the window stays with the subject as
    // typed; its OK closes the box.
    void separatorTypedIntoTheSubject()
    {
        frmNewMessage *w = openWindow();
        QVERIFY(w);
        QVERIFY(chooseFirstColleague(w));
        QTRY_VERIFY(overlaysHidden(w));
        QVERIFY(click(w->txtSubject));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(w->txtSubject));
        QVERIFY(x().type(QStringLiteral("Price `~` list")));
        QTRY_COMPARE(w->txtSubject->text(), QStringLiteral("Price `~` list"));
        QVERIFY(click(w->txtMessage));
        QVERIFY(x().type(QStringLiteral("Text `~` too")));
        QTRY_COMPARE(w->messageText(), QStringLiteral("Text `~` too"));

        QVERIFY(click(w->imageToolbar->rest(ButtonFamily::but, 1)));
        QVERIFY(!x().waitForWindow(QStringLiteral("^Error$")).isEmpty());
        QCOMPARE(frmMessageBox::shownText(),
                 QStringLiteral(
                     "The \"Subject\" box holds \"`~`\", which cannot be sent. Remove it and try again."));
        XDisplay::keep(x().screenshot(), QStringLiteral("newMessage-separator-refused"));
        QTest::qWait(300);
        QVERIFY(m_handOffs.isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath("fMessage.dat")));
        QVERIFY(w->isVisible());
        QCOMPARE(w->txtSubject->text(), QStringLiteral("Price `~` list"));
        QCOMPARE(w->messageText(), QStringLiteral("Text `~` too"));
        frmMessageBox *box = Form::existingSingle<frmMessageBox>();
        QVERIFY(box && box->isVisible());
        QVERIFY(click(box->cmdOk));
        QVERIFY(x().waitForGone(QStringLiteral("^Error$")));
    }

    // The window keeps its size and place: the window manager offers no maximise (no button,
    // no action), and neither a double click on the title bar nor a maximise asked of the
    // window manager changes it.
    void keepsItsSize_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("byTitleBar"); // else through the window manager's window state
        QTest::newRow("compact, double click on the title bar") << "pictures only" << true;
        QTest::newRow("expanded, double click on the title bar") << "pictures and text" << true;
        QTest::newRow("compact, maximised through the window state") << "pictures only" << false;
    }
    void keepsItsSize()
    {
        QFETCH(QString, style);
        QFETCH(bool, byTitleBar);
        writeStyle(style);
        frmNewMessage *w = openWindow();
        QVERIFY(w);
        const QRect frame = w->frameGeometry();
        const QSize size = w->size();

        QByteArray allowed;
        QVERIFY(x().runTool(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")},
            &allowed));
        QVERIFY2(allowed.contains("_NET_WM_ACTION_MINIMIZE") && allowed.contains("_NET_WM_ACTION_CLOSE"),
                 allowed.constData());
        QVERIFY2(!allowed.contains("MAXIMIZE") && !allowed.contains("_NET_WM_ACTION_RESIZE"),
                 allowed.constData());

        if (byTitleBar) {
            const QPoint title(frame.left() + 60, (frame.top() + w->geometry().top()) / 2);
            QVERIFY(x().pointerTo(title));
            QVERIFY(x().xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
        } else {
            w->setWindowState(w->windowState() | Qt::WindowMaximized);
        }
        QTest::qWait(500); // what the window manager does with it comes in the meantime
        XDisplay::keep(x().screenshot(),
                       QStringLiteral("newMessage-keepsItsSize-") +
                           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(!(w->windowState() & Qt::WindowMaximized));
        QCOMPARE(w->size(), size);
        QCOMPARE(w->frameGeometry(), frame);
    }
};

DORVANE_TEST_ON_X_MAIN(tst_frmNewMessageOnDisplay)
#include "tst_frmNewMessageOnDisplay.moc"
