// The message window's commands: the menus and their keys, the pop-up, the read-only text,
// Acknowledge (the exact bytes on a listener at the sender's port 9001), Reply, Forward,
// Print (read back from PDF), Line up, Close, and the commands that open other windows.
#include "app/ProgramAssembly.h"
#include "app/frmServer.h"
#include "common/fakePeer.h"
#include "common/pdfReader.h"
#include "common/printAnswers.h"
#include "common/privateNetwork.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "compose/frmNewMessage.h"
#include "compose/frmPrint.h"
#include "compose/frmReply.h"
#include "folders/frmOpenFile.h"
#include "messages/frmServerWindow.h"
#include "net/delivery.h"
#include "platform/DialogRunner.h"
#include "platform/PlainTextView.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"
#include "store/queueFile.h"
#include "toolbar/ImageToolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

using testSupport::ArrivingMessage;
using testSupport::PrintAnswers;
using testSupport::YourDataLines;

namespace
{

const QString peerAddress = QStringLiteral("10.0.0.1"); // the message's sender
const QString ownAddress = QStringLiteral("10.0.0.12"); // this computer (yourdata.dat line 2)

// Dark pixels of a printed page inside a rectangle in centimetres from the printable area
// (which starts 1 cm from the page's corner), at 150 dots per inch.
int darkPixels(const QImage &page, const QRectF &cm)
{
    // Converts a centimetre value to a pixel index: it adds the 1 cm margin, then scales by
    // 150/2.54 ≈ 59.06 pixels per cm and truncates. For tickPlaces[0], the left edge 7.43 gives
    // int(8.43 × 59.06) = 497, the right edge 7.68 gives 512, the top 0.68 gives 99 and the bottom
    // 0.96 gives 115.
    auto px = [](double v) { return int((v + 1.0) * 150 / 2.54); };
    int dark = 0;
    // Both loops include their end pixels, so a rectangle covers every pixel from its left to its
    // right edge. QImage::valid skips points that fall off the page instead of reading past it.
    for (int y = px(cm.top()); y <= px(cm.bottom()); ++y)
        for (int x = px(cm.left()); x <= px(cm.right()); ++x)
            if (page.valid(x, y) && qGray(page.pixel(x, y)) < 128)
                ++dark;
    // A pixel counts as dark when its grey level is under 128, the midpoint of 0–255. Anti-aliased
    // edges of a tick count only where they are darker than that midpoint.
    return dark;
}

// The tick places of the printed sheet: Urgent, then items 0..5 in the sheet's order, then
// nothing for manual fax (it prints words instead).
const QRectF tickPlaces[7] = {{7.43, 0.68, 0.25, 0.28}, {5.33, 5.78, 0.25, 0.28}, {5.33, 6.18, 0.25, 0.28},
                              {5.33, 6.58, 0.25, 0.28}, {9.13, 5.78, 0.25, 0.28}, {9.13, 6.18, 0.25, 0.28},
                              {9.13, 6.58, 0.25, 0.28}};

// Builds the exact bytes a delivered acknowledgement must carry, for comparison with what a
// listener receives.
QByteArray ackBytes(const QString &subject)
{
    // Every field, including empty ones, is followed by this separator except the closing text. A
    // value that holds it would shift every later field, which acknowledgementWithSeparator relies
    // on.
    const QString s = QStringLiteral("`~`");
    // The first five fields are the own name "Me", this computer's address, two "0" fields and
    // "Ack: " plus the subject. An empty subject still leaves "Ack: " with its trailing space.
    QString text = QStringLiteral("Me") + s + ownAddress + s + QStringLiteral("0") + s + QStringLiteral("0") +
                   s + QStringLiteral("Ack: ") + subject + s;
    // Six separators in a row make six empty fields.
    for (int i = 0; i < 6; ++i)
        text += s;
    // Seven "0" fields follow, each with its own separator.
    for (int i = 0; i < 7; ++i)
        text += QStringLiteral("0") + s;
    text += QStringLiteral("Message acknowledged.");
    // The text ends without a separator and is encoded as Windows-1252, so the comparison is byte
    // for byte on that encoding.
    return legacy::toCp1252(text);
}

// A message window that notes the order in which windows become the active one.
class ActivationLog : public frmServerWindow
{
public:
    // The log is static and inline, so all ActivationLog windows append to one list. A test must
    // clear it before the step it watches, because it outlives each window and each test.
    static inline QList<Form *> log;

protected:
    // The entry is appended before the base handler runs, so the log shows the order in which
    // activation starts, even if the base handler activates something else.
    void Form_Activate() override
    {
        log.append(this);
        frmServerWindow::Form_Activate();
    }
};

} // namespace

// Each slot gets a fresh temporary main directory and program context from init, and cleanup tears
// them down. Windows made through newWindow are tracked so cleanup can unload them even after a
// test has closed some of them.
class tst_serverWindowCommands : public QObject
{
    Q_OBJECT

private:
    // Owned by the fixture: created in init and deleted last in cleanup, after the context that
    // uses it as its main directory.
    QTemporaryDir *dir = nullptr;
    std::unique_ptr<ProgramContext> context; // one per test
    // QPointer entries become null when a window is deleted, so cleanup skips windows a test has
    // already closed.
    QList<QPointer<frmServerWindow>> windows;
    // Collects every URL the program asks to open, because init installs testSupport::notingOpener
    // as the opener. Help and the logo can then be checked without starting a browser.
    QList<QUrl> opened;

    // The template parameter lets lineUp create ActivationLog windows through the same tracking.
    // fill copies the arriving message's values into the new window.
    template <class W = frmServerWindow> W *newWindow(const ArrivingMessage &m = ArrivingMessage())
    {
        auto *w = new W; // a new window has its menus
        windows.append(w);
        m.fill(w);
        return w;
    }
    // Shows the window at a fixed place and waits until it is the active window. If activation
    // never comes it returns nullptr, so each caller must QVERIFY the result before using it.
    frmServerWindow *shownWindow(const ArrivingMessage &m = ArrivingMessage())
    {
        frmServerWindow *w = newWindow(m);
        w->move(120, 80);
        w->show();
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        return w;
    }
    // Lists a menu as "text|shortcut", using the portable text form of the key, with "-" for each
    // separator. An item without a key ends in a bare "|", as in "&Forward Message To...|".
    static QStringList entries(QMenu *menu)
    {
        QStringList list;
        for (QAction *a : menu->actions())
            list.append(a->isSeparator()
                            ? QStringLiteral("-")
                            : a->text() + u'|' + a->shortcut().toString(QKeySequence::PortableText));
        return list;
    }
    QString pdfPath() const { return dir->filePath(QStringLiteral("printed.pdf")); }
    // The subject and recipients of each entry of fMessage.dat, as "subject|recipients".
    QStringList queued() const
    {
        // Reads the send queue file straight from the main directory, so the result shows what is
        // stored on disk rather than what is in memory.
        QStringList entries;
        for (const auto &e :
             queueFile::parse(testSupport::readAll(dir->filePath(QStringLiteral("fMessage.dat")))).entries)
            entries << e.subject() + QLatin1Char('|') + e.recipients();
        return entries;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menus();
    void menusMadeOnFirstUse_data();
    void menusMadeOnFirstUse();
    void shortcutsWinOverTheText_data();
    void shortcutsWinOverTheText();
    void readOnlyText();
    void keyRules_data();
    void keyRules();
    void popUpOnBackground_data();
    void popUpOnBackground();

    void acknowledge_data();
    void acknowledge();
    void acknowledgementWithSeparator_data();
    void acknowledgementWithSeparator();
    void acknowledgementOutcome_data();
    void acknowledgementOutcome();
    void acknowledgementNotedOnASlowDisk();
    void acknowledgementStoppedStaysQueued();
    void reply();
    void forward_data();
    void forward();
    void print();
    void printItemsInTheSheetsOrder();
    void printCancelledOrFailing_data();
    void printCancelledOrFailing();
    void lineUp();
    void close_data();
    void close();
    void openOtherWindows();
    void logoOpensMakerPage();
};

// Runs once for the whole run and lets the test bind listeners to the sender's address and act as
// this computer. Without it, listen() on the peer address would fail in every acknowledgement
// test.
void tst_serverWindowCommands::initTestCase()
{
    QString error;
    QVERIFY2(testSupport::enterPrivateNetwork({peerAddress, ownAddress}, &error), qPrintable(error));
}

// The order matters: the context must exist and the program be assembled before the folders and
// settings are written into its main directory.
void tst_serverWindowCommands::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    ProgramOptions options;
    options.mainDir = dir->path();
    // Replaces opening a URL with noting it in `opened`.
    options.openUrl = testSupport::notingOpener(&opened);
    context = std::make_unique<ProgramContext>(options);
    assembleProgram(*context); // View Old Messages opens the manager
    // The folders start-up makes.
    for (const char *folder : {"OldMessages/Sent", "OldMessages/Trash", "Sounds"})
        QVERIFY(QDir(dir->path()).mkpath(QString::fromLatin1(folder)));
    QVERIFY(YourDataLines().set(15, QStringLiteral("pictures only")).writeTo(dir->path()));
    // Empties `opened`, so each test sees only the URLs it causes itself.
    opened.clear();
}

void tst_serverWindowCommands::cleanup()
{
    // pEntered is set to true while every window unloads and is reset to false afterwards.
    programState().pEntered = true;
    for (const auto &w : std::as_const(windows))
        if (w) {
            // Clears each window's must-reply flag before unloading. close() shows that a set flag
            // keeps a window open against user closes, and this rules that out for the teardown.
            w->mustReply = Flag(false);
            w->unload(CloseReason::Code);
        }
    windows.clear();
    // Unloads every other form the test opened, such as the compose, reply, print, manager and
    // about windows, but leaves the startup window that outlives the tests.
    for (Form *f : Form::forms())
        if (f != testSupport::startupWindow())
            f->unload(CloseReason::Code);
    programState().pEntered = false;
    // Runs pending deleteLater calls now, so the windows are really gone before the context and
    // the directory they use are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    context.reset();
    delete dir;
    dir = nullptr;
}

// Builds the window without showing it, so the menu contents are checked as newWindow creates
// them.
void tst_serverWindowCommands::menus()
{
    frmServerWindow *w = newWindow();
    QCOMPARE(w->mnuFile->title(), QStringLiteral("&File"));
    QCOMPARE(w->mnuHelp->title(), QStringLiteral("&Help"));
    QCOMPARE(entries(w->mnuFile), (QStringList{
                                      QStringLiteral("Create a New Message...|Ctrl+N"),
                                      QStringLiteral("&View Old Messages...|Ctrl+O"),
                                      QStringLiteral("-"),
                                      QStringLiteral("&Forward Message To...|"),
                                      QStringLiteral("&Reply To Message...|"),
                                      QStringLiteral("Acknowledge this message|Ctrl+A"),
                                      QStringLiteral("-"),
                                      QStringLiteral("&Print Message...|Ctrl+P"),
                                      QStringLiteral("Line up Messages|Ctrl+L"),
                                      QStringLiteral("-"),
                                      QStringLiteral("&Close|Ctrl+Q"),
                                  }));
    QCOMPARE(entries(w->mnuHelp),
             (QStringList{QStringLiteral("Dorvane Help...|F1"), QStringLiteral("&About Dorvane...|")}));
    for (QAction *a : w->mnuFile->actions() + w->mnuHelp->actions()) {
        QVERIFY(a->isEnabled());
        QVERIFY(a->isVisible());
    }
    // Indexes 5 and 10 tie the named members to the listed positions. This counts separators, so
    // Acknowledge is the sixth action and Close is the eleventh.
    QCOMPARE(w->mnuAcknowledge, w->mnuFile->actions().at(5));
    QCOMPARE(w->mnuClose, w->mnuFile->actions().at(10));
    // A second call changes nothing.
    w->createMenus();
    QCOMPARE(w->mnuFile->actions().size(), 11);
}

void tst_serverWindowCommands::menusMadeOnFirstUse_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("title"); // 0: File, 1: Help
    QTest::newRow("click on File") << QStringLiteral("click") << 0;
    QTest::newRow("click on Help") << QStringLiteral("click") << 1;
    QTest::newRow("Alt+F") << QStringLiteral("Alt+F") << 0;
    QTest::newRow("Alt+H") << QStringLiteral("Alt+H") << 1;
}

// After the window is shown, its menu bar already has its two titles, but the menus behind them
// are made only when a title is first opened.
void tst_serverWindowCommands::menusMadeOnFirstUse()
{
    QFETCH(QString, how);
    QFETCH(int, title);
    frmServerWindow *w = shownWindow();
    QVERIFY(w);
    // Shown, the window has its bar with both titles, but no menu yet.
    QVERIFY(w->findChildren<QMenu *>().isEmpty());
    QMenuBar *bar = w->menuBar;
    QCOMPARE(bar->actions().size(), 2);
    QAction *titleAction = bar->actions().at(title);
    if (how == QLatin1String("click"))
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(titleAction).center());
    else
        QTest::keyClick(w->txtMessage, title == 0 ? Qt::Key_F : Qt::Key_H, Qt::AltModifier);
    QMenu *menu = title == 0 ? w->mnuFile.get() : w->mnuHelp.get();
    // QTRY waits for the popup, because opening a menu from the bar completes through the event
    // loop.
    QTRY_COMPARE(QApplication::activePopupWidget(), menu);
    QCOMPARE(titleAction->menu(), menu);
    QCOMPARE(menu->title(), titleAction->text());
    QCOMPARE(bar->actions().size(), 2);
    // Opening either title makes both menus at once: there are exactly two QMenu children, and
    // still only two titles on the bar.
    QCOMPARE(w->findChildren<QMenu *>().size(), 2);
    menu->close();
}

void tst_serverWindowCommands::shortcutsWinOverTheText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Ctrl+A acknowledges")
        << int(Qt::Key_A) << int(Qt::ControlModifier) << QStringLiteral("ack");
    QTest::newRow("Ctrl+Q closes") << int(Qt::Key_Q) << int(Qt::ControlModifier) << QStringLiteral("close");
    QTest::newRow("Ctrl+N new message")
        << int(Qt::Key_N) << int(Qt::ControlModifier) << QStringLiteral("new");
    QTest::newRow("F1 help") << int(Qt::Key_F1) << 0 << QStringLiteral("help");
}

// Each key is sent to the focused text box. Passing the test shows the window's shortcut took the
// key before the text control could use it.
void tst_serverWindowCommands::shortcutsWinOverTheText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    // Writes a help file first, so the F1 row can check a URL being opened instead of a
    // missing-file notice.
    QVERIFY(testSupport::writeAll(dir->filePath(QStringLiteral("Dorvane.hlp")), "help"));
    ArrivingMessage m;
    // With mustReply "0", Ctrl+Q can close the window at once, and Ctrl+A still acknowledges.
    m.mustReply = QStringLiteral("0");
    QPointer<frmServerWindow> w = shownWindow(m);
    QVERIFY(w);
    w->txtMessage->setFocus();
    QTRY_VERIFY(w->txtMessage->hasFocus());
    QTest::keyClick(w->txtMessage, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (effect == QLatin1String("ack")) {
        QVERIFY(!w->mnuAcknowledge->isEnabled());
        // Ctrl+A in a text control would normally select all. An empty selection together with a
        // disabled Acknowledge item shows the window's command handled the key.
        QCOMPARE(w->txtMessage->selectedText(), QString()); // not "select all"
    } else if (effect == QLatin1String("close")) {
        // The QPointer is null if the window has already been deleted, and unloading covers a
        // window still on its way out.
        QVERIFY(!w || w->isUnloading());
    } else if (effect == QLatin1String("new")) {
        QVERIFY(frmNewMessage::instance()->isVisible());
    } else if (effect == QLatin1String("help")) {
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir->filePath(QStringLiteral("Dorvane.hlp")))});
    }
}

// The text must stay unchanged under typing, deleting, Return, paste and cut, while caret moves,
// keyboard selection and copy keep working.
void tst_serverWindowCommands::readOnlyText()
{
    ArrivingMessage m;
    m.text = QStringLiteral("Hello there");
    frmServerWindow *w = shownWindow(m);
    QVERIFY(w);
    PlainTextView *text = w->txtMessage;
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());
    // The clipboard is filled first, so a Ctrl+V that got through would insert "pasted" and fail
    // the text check.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Right);
    QTest::keyClick(text, Qt::Key_Right);
    // Ctrl+Home puts the caret at 0 and two Right keys move it to 2, between "He" and "llo".
    QCOMPARE(text->cursorPosition(), 2); // the caret moves
    QTest::keyClicks(text, QStringLiteral("xyz"));
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(text->toPlainText(), QStringLiteral("Hello there"));
    // Selecting with the keyboard and copying still work.
    QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    // Three Shift+Right presses starting from position 2 select characters 2 to 4 of "Hello
    // there", which are "llo".
    QCOMPARE(text->selectedText(), QStringLiteral("llo"));
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("llo"));
    QCOMPARE(text->toPlainText(), QStringLiteral("Hello there"));
}

void tst_serverWindowCommands::keyRules_data()
{
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<int>("afterKeyDown");
    QTest::newRow("Backspace") << 8 << 0;
    QTest::newRow("Delete") << 46 << 0;
    QTest::newRow("left arrow") << 37 << 37;
    QTest::newRow("letter") << 65 << 65;
}

// Calls the key handlers directly on a window that is not shown, so only their by-reference
// rewriting of the code is checked.
void tst_serverWindowCommands::keyRules()
{
    QFETCH(int, keyCode);
    QFETCH(int, afterKeyDown);
    frmServerWindow *w = newWindow();
    int code = keyCode;
    // KeyDown sets the code to 0 for Backspace (8) and Delete (46) and leaves the left arrow (37)
    // and the letter (65) unchanged.
    w->txtMessage_KeyDown(code, Qt::NoModifier);
    QCOMPARE(code, afterKeyDown);
    int ascii = keyCode;
    // KeyPress sets every tested value to 0, so no character from a key press reaches the text.
    w->txtMessage_KeyPress(ascii);
    QCOMPARE(ascii, 0);
}

void tst_serverWindowCommands::popUpOnBackground_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("pops");
    QTest::newRow("background, right") << QStringLiteral("background") << int(Qt::RightButton) << true;
    QTest::newRow("background, left") << QStringLiteral("background") << int(Qt::LeftButton) << false;
    QTest::newRow("label, right") << QStringLiteral("label") << int(Qt::RightButton) << false;
    QTest::newRow("text, right") << QStringLiteral("text") << int(Qt::RightButton) << false;
}

// Only a right click on bare client area opens the File menu as a pop-up. A left click there, or a
// right click on a drawn label or on the text, opens nothing.
void tst_serverWindowCommands::popUpOnBackground()
{
    QFETCH(QString, where);
    QFETCH(int, button);
    QFETCH(bool, pops);
    frmServerWindow *w = shownWindow();
    QVERIFY(w);
    QWidget *target = w->client;
    QPoint at;
    if (where == QLatin1String("background")) {
        // A point of the client area with no control on it.
        for (int y = w->client->height() - 2; y > 0 && at.isNull(); --y)
            for (int x = 1; x < w->client->width() - 1; ++x)
                if (!w->client->childAt(x, y)) {
                    at = QPoint(x, y);
                    break;
                }
        QVERIFY(!at.isNull());
    } else if (where == QLatin1String("label")) {
        // The subject's value box, drawn by the client area.
        at = w->lblSubject->geometry().center();
        // The subject box is painted by the client area rather than being a child widget.
        // controlAt confirms that the point really hits it, which a childAt search would miss.
        QCOMPARE(w->client->controlAt(at), w->lblSubject.get());
    } else {
        target = w->txtMessage;
        at = target->rect().center();
    }
    QTest::mousePress(target, Qt::MouseButton(button), Qt::NoModifier, at);
    QTest::mouseRelease(target, Qt::MouseButton(button), Qt::NoModifier, at);
    if (pops)
        QTRY_VERIFY(w->mnuFile->isVisible());
    else
        QVERIFY(!w->mnuFile->isVisible());
    // The popup check holds both ways: the File menu is the active popup when the menu opens, and
    // no popup is active otherwise.
    QVERIFY(QApplication::activePopupWidget() == (pops ? w->mnuFile.get() : nullptr));
    w->mnuFile->close();
}

// The empty-subject row calls the handler directly instead of the menu item, and the last row
// acknowledges a message that did not ask for it.
void tst_serverWindowCommands::acknowledge_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("mustReply");
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("must acknowledge, menu") << QStringLiteral("Budget") << QStringLiteral("1") << true;
    QTest::newRow("empty subject, toolbar's command") << QString() << QStringLiteral("1") << false;
    QTest::newRow("not asked for") << QStringLiteral("Lunch") << QStringLiteral("0") << true;
}

void tst_serverWindowCommands::acknowledge()
{
    QFETCH(QString, subject);
    QFETCH(QString, mustReply);
    QFETCH(bool, byMenu);
    QTcpServer listener;
    // The listener takes the sender's place on its address and port, so the acknowledgement
    // connects to this test.
    QVERIFY2(listener.listen(QHostAddress(peerAddress), 9001), qPrintable(listener.errorString()));

    ArrivingMessage m;
    m.subject = subject;
    m.mustReply = mustReply;
    m.fromAddress = peerAddress;
    QPointer<frmServerWindow> w = shownWindow(m);
    QVERIFY(w);
    if (byMenu)
        w->mnuAcknowledge->trigger();
    else
        w->mnuAcknowledge_Click();
    // These checks run right after the command and before anything is delivered: the window counts
    // as acknowledged and both the menu item and toolbar button 6 are disabled at once.
    QCOMPARE(w->mustReply.text(), QStringLiteral("0"));
    QVERIFY(!w->mnuAcknowledge->isEnabled());
    QVERIFY(!w->but(6)->isEnabled());
    QVERIFY(w->ackDisable->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections(), 30000);
    QTcpSocket *peer = listener.nextPendingConnection();
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT(
        (received += peer->readAll(), peer->state() == QAbstractSocket::UnconnectedState), 30000);
    received += peer->readAll();
    QCOMPARE(received, ackBytes(subject));

    // Now the close box closes it.
    w->close();
    QVERIFY(!w || w->isUnloading());
    QCOMPARE(frmMessageBox::shownText(), QString());
}

// An acknowledgement whose values before the text would arrive scrambled (an own name or a stored
// message's subject that holds the separator, written before such values were refused) is not
// sent: the notice names the field, nothing connects or is queued, and the message stays
// unacknowledged with the command offered.
void tst_serverWindowCommands::acknowledgementWithSeparator_data()
{
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("notice");
    QTest::newRow("own name")
        << "Me`~`"
        << "Budget"
        << "Your name in the settings holds \"`~`\", which cannot be sent. Change it in the settings and "
           "try again.";
    QTest::newRow("the message's subject")
        << "Me"
        << "Price `~` list"
        << "The subject of this message holds \"`~`\", which cannot be sent. Reply to the message instead.";
}

void tst_serverWindowCommands::acknowledgementWithSeparator()
{
    QFETCH(QString, ownName);
    QFETCH(QString, subject);
    QFETCH(QString, notice);
    QVERIFY(YourDataLines().set(1, ownName).set(15, QStringLiteral("pictures only")).writeTo(dir->path()));
    QTcpServer listener;
    QVERIFY2(listener.listen(QHostAddress(peerAddress), 9001), qPrintable(listener.errorString()));
    ArrivingMessage m;
    m.subject = subject;
    m.mustReply = QStringLiteral("1");
    m.fromAddress = peerAddress;
    QPointer<frmServerWindow> w = shownWindow(m);
    QVERIFY(w);
    w->mnuAcknowledge->trigger();

    // No delivery is running, the window state is unchanged and nothing is queued, so the check
    // happens before any send is attempted.
    QCOMPARE(Delivery::running(), 0);
    QCOMPARE(w->mustReply.text(), QStringLiteral("1"));
    QVERIFY(w->mnuAcknowledge->isEnabled());
    QVERIFY(w->but(6)->isEnabled());
    QVERIFY(!w->ackDisable->isVisible());
    QCOMPARE(frmMessageBox::shownText(), notice);
    // Waits long enough for a connection that had been started to reach the listener, so a stray
    // send cannot slip past the check on the next line.
    QTest::qWait(300);
    QVERIFY(!listener.hasPendingConnections());
    QCOMPARE(queued(), QStringList());
}

// The outcome of the acknowledgement: delivered, it is noted in the stored message (line 6
// becomes "0", nothing else changes), also when the window was closed before the delivery;
// not delivered, the message is unacknowledged again and the command can be used again.
void tst_serverWindowCommands::acknowledgementOutcome_data()
{
    QTest::addColumn<QString>("mustReply");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("closeAtOnce"); // the close box right after the command
    QTest::newRow("must acknowledge, delivered") << QStringLiteral("1") << true << false;
    QTest::newRow("not asked for, delivered") << QStringLiteral("0") << true << false;
    QTest::newRow("closed before the delivery") << QStringLiteral("1") << true << true;
    QTest::newRow("must acknowledge, not delivered") << QStringLiteral("1") << false << false;
    QTest::newRow("not asked for, not delivered") << QStringLiteral("0") << false << false;
}

void tst_serverWindowCommands::acknowledgementOutcome()
{
    QFETCH(QString, mustReply);
    QFETCH(bool, delivered);
    QFETCH(bool, closeAtOnce);
    QTcpServer listener; // the sender's copy of the program, when it runs
    // In the rows that are not delivered, nothing listens at the peer's port, so the connection
    // fails.
    if (delivered)
        QVERIFY2(listener.listen(QHostAddress(peerAddress), 9001), qPrintable(listener.errorString()));

    ArrivingMessage m;
    m.mustReply = mustReply;
    m.fromAddress = peerAddress;
    QPointer<frmServerWindow> w = shownWindow(m);
    QVERIFY(w);
    w->SaveNewMessage();
    const QString stored = w->outfile;
    QVERIFY(!stored.isEmpty());
    const QByteArray asStored = testSupport::readAll(stored);
    // The file uses CRLF line ends. Splitting on '\n' leaves '\r' on each line, so the replacement
    // keeps it and the rejoined bytes are the expected file.
    QByteArrayList lines = asStored.split('\n');
    lines[5] = "0\r";
    // A message that never asked for an acknowledgement already holds "0" there, so it must stay
    // byte for byte as stored.
    const QByteArray acknowledged = mustReply == QLatin1String("1") ? lines.join('\n') : asStored;
    auto chainOver = [] { return Delivery::running() == 0; };

    w->mnuAcknowledge->trigger();
    // Queued before anything goes out; the entry leaves at the end of the delivery, whatever its
    // outcome (a failure offers the command again instead).
    const auto atQueued = testSupport::whenQueued(&programState(), [this] { return queued(); });
    QString file = stored;
    if (closeAtOnce) {
        w->close();
        QVERIFY(!w || w->isUnloading());
        // The close box makes the unread file a read one by swapping the three-letter extension to
        // "mes", so in that row the note is expected in the renamed file.
        file = stored.chopped(3) + QStringLiteral("mes");
    }
    QTRY_VERIFY_WITH_TIMEOUT(chainOver(), 30000);
    // The default message's subject is "Budget", and the queued entry names the sender's address
    // as its recipient.
    QCOMPARE(*atQueued, QStringList{QStringLiteral("Ack: Budget|") + peerAddress});
    QCOMPARE(queued(), QStringList());
    if (delivered) {
        // Noted on the thread for the windows' file work.
        QTRY_COMPARE(testSupport::readAll(file), acknowledged);
        QVERIFY(!messageFile::readMessageFile(file)->chkMustReply.isSet()); // not asked for again
        if (w) {
            QCOMPARE(w->mustReply.text(), QStringLiteral("0"));
            QVERIFY(!w->mnuAcknowledge->isEnabled());
            QVERIFY(w->ackDisable->isVisible());
        }
        return;
    }

    // The notice text is compared exactly, including its wording.
    QCOMPARE(frmMessageBox::shownText(),
             QStringLiteral("'Dorvane' is not running on user know as ") + peerAddress);
    QCOMPARE(testSupport::readAll(stored), asStored);
    QCOMPARE(w->mustReply.text(), mustReply);
    QVERIFY(w->mnuAcknowledge->isEnabled());
    QVERIFY(w->but(6)->isEnabled());
    QVERIFY(!w->ackDisable->isVisible());
    if (mustReply == QLatin1String("1")) {
        w->close();
        // With the flag restored to "1", the close box is refused again. So a failed delivery
        // really leaves the message unacknowledged.
        QVERIFY(w && !w->isUnloading());
        QCOMPARE(frmMessageBox::shownText(),
                 QStringLiteral("You must acknowledge or reply to this message!"));
    }
    // Once the sender's copy runs, acknowledging again goes through and is noted.
    QVERIFY2(listener.listen(QHostAddress(peerAddress), 9001), qPrintable(listener.errorString()));
    w->mnuAcknowledge_Click();
    QTRY_VERIFY_WITH_TIMEOUT(chainOver(), 30000);
    QTRY_COMPARE(testSupport::readAll(stored), acknowledged);
    QVERIFY(!w->mnuAcknowledge->isEnabled());
    QCOMPARE(w->mustReply.text(), QStringLiteral("0"));
}

// On a slow disk the noting of a delivered acknowledgement never holds up the windows, and the
// window closed as it is delivered (its file renamed to a read file meanwhile) leaves one file,
// the read one, acknowledged.
void tst_serverWindowCommands::acknowledgementNotedOnASlowDisk()
{
    QTcpServer listener; // the sender's copy of the program
    QVERIFY2(listener.listen(QHostAddress(peerAddress), 9001), qPrintable(listener.errorString()));
    ArrivingMessage m;
    m.mustReply = QStringLiteral("1");
    m.fromAddress = peerAddress;
    QPointer<frmServerWindow> w = shownWindow(m);
    QVERIFY(w);
    w->SaveNewMessage();
    const QString stored = w->outfile;
    // A new message is saved with the unread extension, which closing later changes to "mes".
    QVERIFY(stored.endsWith(QStringLiteral(".unr")));
    QByteArrayList lines = testSupport::readAll(stored).split('\n');
    lines[5] = "0\r";
    const QByteArray acknowledged = lines.join('\n');
    const QString read = stored.chopped(3) + QStringLiteral("mes");

    // Slows the file syncs while this object lives, so noting the acknowledgement takes long
    // enough to overlap the close.
    const testSupport::SlowSyncs slow(1500);
    w->mnuAcknowledge->trigger();
    QPointer<Delivery> delivery = programState().findChild<Delivery *>();
    QVERIFY(delivery);
    // Closed as soon as the delivery is known, after the window has started its noting.
    connect(delivery, &Delivery::recipientServed, this, [w] {
        if (w)
            w->close();
    });
    // Measures the gaps in event-loop ticks until it is destroyed. A gap under 700 ms, against
    // 1500 ms syncs, shows the disk work did not run on the GUI thread.
    const testSupport::Ticker ticker;
    QTRY_COMPARE_WITH_TIMEOUT(testSupport::readAll(read), acknowledged, 30000);
    QVERIFY(!w || w->isUnloading());
    // Waits for the file-work thread to drain before listing the folder, so no write still in
    // progress can leave or remove a file after the check.
    programState().fileWork.finish();
    // Hidden files are listed too, so a leftover temporary or second copy of the message would
    // make the list longer than the one read file.
    QCOMPARE(QDir(QFileInfo(stored).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(read).fileName()});
    QCOMPARE(frmMessageBox::shownText(), QString());
    QVERIFY2(ticker.longestGap() < 700, qPrintable(QString::number(ticker.longestGap())));
}

// The program ends while the acknowledgement waits for its recipient's close: it stays in
// fMessage.dat, due, and goes out at the next start; the stored message is noted as acknowledged
// already (it was as the acknowledgement was queued, before anything went out), so that the next
// start does not ask for a second one.
void tst_serverWindowCommands::acknowledgementStoppedStaysQueued()
{
    // Hold keeps the connection open after the message arrives, so the delivery stays unfinished
    // while waiting for the peer to close.
    testSupport::FakePeer peer(testSupport::FakePeer::Ending::Hold);
    QVERIFY(peer.listen(peerAddress, 9001));
    ArrivingMessage m;
    m.subject = QStringLiteral("Budget");
    m.mustReply = QStringLiteral("1");
    m.fromAddress = peerAddress;
    QPointer<frmServerWindow> w = shownWindow(m);
    QVERIFY(w);
    w->SaveNewMessage();
    const QString stored = w->outfile;
    QVERIFY(messageFile::readMessageFile(stored)->chkMustReply.isSet());
    w->mnuAcknowledge->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 1, 30000);
    QCOMPARE(peer.received().first(), ackBytes(QStringLiteral("Budget")));
    // The message is already noted as acknowledged while the delivery is still open, before the
    // program ends.
    QVERIFY(!messageFile::readMessageFile(stored)->chkMustReply.isSet());
    QPointer<Delivery> sender = programState().findChild<Delivery *>();
    QVERIFY(sender && !sender->ended());
    program().endProgram();
    QTRY_VERIFY(!sender);
    QCOMPARE(queued(), QStringList{QStringLiteral("Ack: Budget|") + peerAddress});
    QVERIFY(!messageFile::readMessageFile(stored)->chkMustReply.isSet());
    // No tick of this run holds it back any more.
    const QueueScheduler::TickResult tick =
        programState().sendQueue.tick(QDateTime::currentDateTime().addSecs(1));
    QVERIFY(tick.due);
    QCOMPARE(tick.due->subject(), QStringLiteral("Ack: Budget"));
}

void tst_serverWindowCommands::reply()
{
    ArrivingMessage m;
    m.mustReply = QStringLiteral("1");
    m.fromName = QStringLiteral("Ann");
    m.fromAddress = peerAddress;
    m.subject = QStringLiteral("Budget");
    QPointer<frmServerWindow> w = shownWindow(m);
    QVERIFY(w);
    // The reply window appears at once, top level, addressed from the message's sender and
    // subject.
    w->mnuReplyTo->trigger();
    QPointer<frmReply> reply = Form::existingSingle<frmReply>();
    QVERIFY(reply);
    QVERIFY(reply->isVisible());
    QVERIFY(!reply->parentWidget());
    QCOMPARE(reply->windowTitle(), QStringLiteral("Reply To: Ann"));
    QCOMPARE(reply->toAddress, peerAddress);
    QCOMPARE(reply->toName, QStringLiteral("Ann"));
    QCOMPARE(reply->txtSubject->text(), QStringLiteral("Re: Budget"));
    QCOMPARE(reply->ownName, QStringLiteral("Me"));
    // Replying clears the must-reply flag but leaves Acknowledge available, so the sender can
    // still be sent an acknowledgement.
    QCOMPARE(w->mustReply.text(), QStringLiteral("0"));
    QVERIFY(w->mnuAcknowledge->isEnabled()); // Reply does not acknowledge

    // A second reply from another window fills the same reply window and keeps its text.
    reply->txtMessage->setPlainText(QStringLiteral("Half written"));
    ArrivingMessage other;
    other.fromName = QStringLiteral("Carl");
    other.fromAddress = QStringLiteral("10.0.0.7");
    other.subject = QString();
    // The second message has an empty subject, so the reply subject becomes "Re: " with only the
    // prefix.
    frmServerWindow *second = shownWindow(other);
    QVERIFY(second);
    second->mnuReplyTo_Click();
    // There is a single reply window: the second reply reuses it, changes its title, address and
    // subject, and keeps the half-written text.
    QCOMPARE(Form::existingSingle<frmReply>(), reply.data());
    QCOMPARE(reply->windowTitle(), QStringLiteral("Reply To: Carl"));
    QCOMPARE(reply->toAddress, QStringLiteral("10.0.0.7"));
    QCOMPARE(reply->txtSubject->text(), QStringLiteral("Re: "));
    QCOMPARE(reply->txtMessage->toPlainText(), QStringLiteral("Half written"));

    // The reply window closed without sending; the message window may close now.
    reply->unload(CloseReason::User);
    // The reply already cleared the flag, so Close succeeds even though the message had to be
    // answered.
    w->mnuClose->trigger();
    QVERIFY(!w || w->isUnloading());
}

void tst_serverWindowCommands::forward_data()
{
    // Flags of the message in payload order: telephoned, came to see you, wants to see you,
    // please call, returned your call, will call again, manual fax.
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("composeUrgent");
    QTest::newRow("telephoned and manual fax") << QStringLiteral("1000001") << false;
    QTest::newRow("the five others") << QStringLiteral("0111110") << true;
    QTest::newRow("none") << QStringLiteral("0000000") << true;
    QTest::newRow("all") << QStringLiteral("1111111") << false;
}

// The window's labels and the pictures that stand for its flags are set by hand, and the forward
// must copy them into the compose window.
void tst_serverWindowCommands::forward()
{
    QFETCH(QString, flags);
    QFETCH(bool, composeUrgent);
    ArrivingMessage m;
    m.fromName = QStringLiteral("Ann");
    m.mustReply = QStringLiteral("1");
    m.text = QStringLiteral("Line one\nLine two");
    frmServerWindow *w = newWindow(m);
    w->lblName->setText(QStringLiteral("Carl"));
    w->lblCompany->setText(QStringLiteral("Acme"));
    w->lblAccountNum->setText(QStringLiteral("A-77"));
    w->lblPhoneNum->setText(QStringLiteral("555-0101"));
    w->lblExt->setText(QStringLiteral("42"));
    w->lblFaxNum->setText(QStringLiteral("555-0199"));
    const auto pictures = w->checkedPictures();
    for (int i = 0; i < 7; ++i)
        pictures[size_t(i)]->setVisible(flags.at(i) == u'1');

    // The compose window holds a half-written message.
    frmNewMessage *compose = frmNewMessage::instance();
    compose->txtSubject->setText(QStringLiteral("Half"));
    compose->txtMessage->setPlainText(QStringLiteral("half written"));
    compose->chkUrgent->setChecked(composeUrgent);
    compose->chkMustReply->setChecked(!composeUrgent);
    // Every compose tick starts checked, so rows with '0' prove that forwarding unticks them
    // rather than only adding ticks.
    for (QCheckBox *c :
         {compose->chkTelephoned, compose->chkCameToSeeYou, compose->chkWantsToSeeYou, compose->chkPleaseCall,
          compose->chkReturnedYourCall, compose->chkWillCallAgain, compose->chkManualFax})
        c->setChecked(true);

    w->show(); // the window shows while the listener's announcement would run
    w->mnuForwardTo->trigger();
    QCOMPARE(frmNewMessage::instance(), compose);
    QVERIFY(compose->isVisible());
    QVERIFY(!compose->parentWidget());
    QCOMPARE(compose->windowTitle(), QStringLiteral("Forward message from: Ann"));
    // The subject "Budget" comes from the default message, since this test does not set one.
    QCOMPARE(compose->txtSubject->text(), QStringLiteral("Fwd: Budget"));
    QCOMPARE(compose->txtName->text(), QStringLiteral("Carl"));
    QCOMPARE(compose->txtCompany->text(), QStringLiteral("Acme"));
    QCOMPARE(compose->txtAccountNum->text(), QStringLiteral("A-77"));
    QCOMPARE(compose->txtPhoneNum->text(), QStringLiteral("555-0101"));
    QCOMPARE(compose->txtExt->text(), QStringLiteral("42"));
    QCOMPARE(compose->txtFaxNum->text(), QStringLiteral("555-0199"));
    const QCheckBox *checks[7] = {compose->chkTelephoned,       compose->chkCameToSeeYou,
                                  compose->chkWantsToSeeYou,    compose->chkPleaseCall,
                                  compose->chkReturnedYourCall, compose->chkWillCallAgain,
                                  compose->chkManualFax};
    QString ticked;
    for (const QCheckBox *c : checks)
        ticked += c->isChecked() ? u'1' : u'0';
    QCOMPARE(ticked, flags);
    QCOMPARE(compose->txtMessage->toPlainText(), QStringLiteral("Line one\nLine two"));
    // The compose window keeps its own Urgent and must-reply ticks. composeUrgent flips both
    // between rows, so a forward that changed them would fail at least one row.
    QCOMPARE(compose->chkUrgent->isChecked(), composeUrgent);
    QCOMPARE(compose->chkMustReply->isChecked(), !composeUrgent);
    // Forwarding does not answer the message: the must-reply flag stays "1".
    QCOMPARE(w->mustReply.text(), QStringLiteral("1"));
}

void tst_serverWindowCommands::print()
{
    // PrintAnswers answers the print dialog for the test and records what it offered. The print
    // goes to the PDF path and is then read back.
    PrintAnswers answers;
    answers.pdf = pdfPath();
    ArrivingMessage m;
    m.fromName = QStringLiteral("Ann");
    m.subject = QString();
    m.date = QStringLiteral("9/4/2026");
    m.time = QStringLiteral("10:30:15 AM");
    m.text = QStringLiteral("Please call back.\nThanks");
    m.urgent = QStringLiteral("1");
    frmServerWindow *w = shownWindow(m);
    QVERIFY(w);
    w->lblName->setText(QStringLiteral("Carl"));
    w->lblCompany->setText(QStringLiteral("Acme"));
    w->lblFaxNum->setText(QStringLiteral("555-0199"));
    // Making the manual-fax picture visible marks the message as manual fax. The sheet then adds
    // words after the fax number instead of a tick.
    w->manualFaxChecked->setVisible(true);
    w->mnuPrintMessage->trigger();
    QCOMPARE(answers.asked, 1);
    // The PDF file output stays offered, so a computer with no printer set up can print.
    QVERIFY(answers.printToFileOffered);
    QVERIFY2(answers.printersListed.contains(QStringLiteral("Print to File (PDF)")),
             qPrintable(answers.printersListed.join(QStringLiteral(", "))));
    QVERIFY(!answers.selectionOffered);
    QCOMPARE(answers.copies, 1);
    QVERIFY(QFile::exists(pdfPath()));
    QVERIFY(!Form::existingSingle<frmPrint>()); // gone after printing

    const QList<testSupport::PdfWord> words = testSupport::pdfWords(pdfPath());
    // Reads the printed word found at a place on the page, given in the same centimetre frame as
    // tickPlaces.
    auto valueAt = [&](double x, double y) { return testSupport::printedValueAt(words, x, y); };
    QCOMPARE(valueAt(2.2, 0.35), QStringLiteral("Ann")); // from
    QCOMPARE(valueAt(2.2, 0.85), QStringLiteral("Me"));  // to: own name
    QCOMPARE(valueAt(3.0, 1.35), QStringLiteral("9/4/2026 - 10:30:15 AM"));
    // An empty subject is printed as "(no subject)".
    QCOMPARE(valueAt(2.6, 2.55), QStringLiteral("(no subject)"));
    QCOMPARE(valueAt(2.3, 3.05), QStringLiteral("Carl"));
    QCOMPARE(valueAt(2.9, 3.55), QStringLiteral("Acme"));
    QCOMPARE(valueAt(2.4, 5.05), QStringLiteral("555-0199 (manual fax)"));
    QCOMPARE(valueAt(0.5, 7.5), QStringLiteral("Please call back."));
    const QImage page = testSupport::pdfPageImage(pdfPath(), 1, 150);
    // The urgent tick needs more than 4 dark pixels, which allows for faint edge pixels from other
    // marks. The six item places must be fully blank, since no item picture was shown.
    QVERIFY(darkPixels(page, tickPlaces[0]) > 4); // urgent
    for (int i = 1; i < 7; ++i)
        QCOMPARE(darkPixels(page, tickPlaces[i]), 0);
    QCOMPARE(frmMessageBox::shownText(), QString());
}

void tst_serverWindowCommands::printItemsInTheSheetsOrder()
{
    PrintAnswers answers;
    answers.pdf = pdfPath();
    frmServerWindow *w = newWindow();
    // The window's pictures (payload order) and the tick each gives on the sheet.
    const std::pair<DrawnControl *, int> expected[] = {
        {w->telephonedChecked, 1}, {w->cameToSeeYouChecked, 2},  {w->returnedYourCallChecked, 3},
        {w->pleaseCallChecked, 4}, {w->wantsToSeeYouChecked, 5}, {w->willCallAgainChecked, 6},
    };
    for (const auto &[picture, tick] : expected) {
        // Shows only the one picture in each pass. Each print overwrites the same PDF, so the page
        // read afterwards belongs to this pass alone.
        for (DrawnControl *p : w->checkedPictures())
            p->setVisible(p == picture);
        w->mnuPrintMessage_Click();
        const QImage page = testSupport::pdfPageImage(pdfPath(), 1, 150);
        QList<int> ticks;
        for (int i = 0; i < 7; ++i)
            if (darkPixels(page, tickPlaces[i]) > 4)
                ticks.append(i);
        QCOMPARE(ticks, QList<int>{tick});
        // None of these items is manual fax, so the fax words must never appear.
        QVERIFY(!testSupport::pdfText(pdfPath()).contains(QStringLiteral("(manual fax)")));
    }
}

void tst_serverWindowCommands::printCancelledOrFailing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("printer fails") << false;
}

void tst_serverWindowCommands::printCancelledOrFailing()
{
    QFETCH(bool, cancel);
    PrintAnswers answers;
    answers.accept = !cancel;
    // The folder in the path does not exist, so an accepted print cannot be written and fails. A
    // cancelled one never tries.
    answers.pdf = dir->filePath(QStringLiteral("no/such/folder/printed.pdf"));
    frmServerWindow *w = newWindow();
    w->mnuPrintMessage_Click();
    QCOMPARE(answers.asked, 1);
    QVERIFY(!QFile::exists(answers.pdf));
    // A cancel ends the command without a word; a failing print is reported.
    QCOMPARE(frmMessageBox::shownText(),
             cancel ? QString() : QStringLiteral("Unable to print the message to %1!").arg(answers.pdf));
    QVERIFY(!Form::existingSingle<frmPrint>());
    // The dialog was asked nothing else beyond the single print question.
    QVERIFY(answers.otherPurposes.isEmpty());
    // The next print starts from empty fields and works.
    answers.accept = true;
    answers.pdf = pdfPath();
    // The second print must show the label text set now, which shows it did not reuse the failed
    // attempt's fields.
    w->lblSubject->setText(QStringLiteral("Second try"));
    w->mnuPrintMessage_Click();
    QVERIFY(testSupport::pdfText(pdfPath()).contains(QStringLiteral("Second try")));
}

// Line up places each visible, non-minimised message window at the position given by its own
// values and activates them in load order. It leaves minimised, hidden and other kinds of windows
// where they are.
void tst_serverWindowCommands::lineUp()
{
    // Windows in load order: a visible one, a minimised one, one hidden (counter-box style),
    // a visible one; and another kind of window in between.
    struct Placed {
        QPointer<ActivationLog> window;
        QPoint place; // pixels
    };
    QList<Placed> placed;
    for (int i = 0; i < 4; ++i) {
        ArrivingMessage m;
        m.subject = QStringLiteral("Message %1").arg(i);
        ActivationLog *w = newWindow<ActivationLog>(m);
        // The expected place in pixels is l/15 and t/15 in whole-number division. For i = 1, l =
        // 1630.4 gives 108, not a rounded 109, and t = 1500 gives 100.
        w->t = 1200 + 300 * i;
        w->l = 1500.4 + 130 * i;
        placed.append({w, QPoint((1500 + 130 * i) / 15, (1200 + 300 * i) / 15)});
        if (i == 1)
            frmNewMessage::instance()->show();
    }
    for (int i : {0, 1, 3}) {
        placed[i].window->show();
        QVERIFY(QTest::qWaitForWindowExposed(placed[i].window));
    }
    placed[1].window->showMinimized();
    QTRY_VERIFY(placed[1].window->isMinimized());
    for (const Placed &p : std::as_const(placed))
        p.window->move(400, 300);
    const QPoint composeAt = frmNewMessage::instance()->pos();
    ActivationLog::log.clear();

    placed[0].window->mnuLineUp->trigger();
    // Only windows 0 and 3 are activated, in load order, so the later of the two is left active.
    QCOMPARE(ActivationLog::log, (QList<Form *>{placed[0].window, placed[3].window}));
    QCOMPARE(placed[0].window->pos(), placed[0].place);
    QCOMPARE(placed[3].window->pos(), placed[3].place);
    QCOMPARE(placed[1].window->pos(), QPoint(400, 300));
    QVERIFY(placed[1].window->isMinimized());
    QCOMPARE(placed[2].window->pos(), QPoint(400, 300));
    QVERIFY(!placed[2].window->isVisible());
    QCOMPARE(frmNewMessage::instance()->pos(), composeAt);
    // The newest of them ends up the program's active window.
    QCOMPARE(Form::activeForm(), placed[3].window.data());
    // From the last window, the first comes back too.
    placed[0].window->move(10, 10);
    // Triggered from the last window, line up still reaches the first, so it does not only work
    // from the triggering window onward.
    placed[3].window->mnuLineUp_Click();
    QCOMPARE(placed[0].window->pos(), placed[0].place);
    QCOMPARE(Form::activeForm(), placed[3].window.data());
}

// The two closing routes refuse a must-reply message with different wording, and neither shows a
// notice when nothing is owed.
void tst_serverWindowCommands::close_data()
{
    QTest::addColumn<QString>("mustReply");
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<QString>("notice");
    QTest::newRow("Close, must acknowledge")
        << QStringLiteral("1") << false << QStringLiteral("You must reply to this message!");
    QTest::newRow("close box, must acknowledge")
        << QStringLiteral("1") << true << QStringLiteral("You must acknowledge or reply to this message!");
    QTest::newRow("Close") << QStringLiteral("0") << false << QString();
    QTest::newRow("close box") << QStringLiteral("0") << true << QString();
}

void tst_serverWindowCommands::close()
{
    QFETCH(QString, mustReply);
    QFETCH(bool, closeBox);
    QFETCH(QString, notice);
    // Writes a real unread file and makes it the window's file, so the test can see what each way
    // of closing does to it on disk.
    const QString unread =
        QDir(dir->path()).filePath(QStringLiteral("OldMessages/9_4_2026-10_30_15_AM-10.0.0.1.unr"));
    const QByteArray content = testSupport::crlfLines({QStringLiteral("Ann"), peerAddress});
    QVERIFY(testSupport::writeAll(unread, content));
    ArrivingMessage m;
    m.mustReply = mustReply;
    QPointer<frmServerWindow> w = shownWindow(m);
    QVERIFY(w);
    w->outfile = unread;
    if (closeBox)
        w->close();
    else
        w->mnuClose->trigger();
    QCOMPARE(frmMessageBox::shownText(), notice);
    const bool stays = !notice.isEmpty();
    // A notice means the window was refused and stays open and unloading has not begun. No notice
    // means it has closed or is closing.
    QCOMPARE(w && !w->isUnloading(), stays);
    if (stays) {
        QVERIFY(w->isVisible());
        QCOMPARE(w->mustReply.text(), QStringLiteral("1"));
    }
    // Close leaves the file unread; the close box makes it a read file.
    const bool becameRead = closeBox && !stays;
    QCOMPARE(QFile::exists(unread), !becameRead);
    if (!becameRead)
        QCOMPARE(testSupport::readAll(unread), content);
}

void tst_serverWindowCommands::openOtherWindows()
{
    frmServerWindow *w = shownWindow();
    QVERIFY(w);

    w->mnuNewMessage->trigger();
    QVERIFY(frmNewMessage::instance()->isVisible());
    QVERIFY(!frmNewMessage::instance()->parentWidget());

    // The message manager opens afresh every time.
    w->mnuOpenOldMessage->trigger();
    QPointer<frmOpenFile> first = Form::existingSingle<frmOpenFile>();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    w->mnuOpenOldMessage_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(Form::existingSingle<frmOpenFile>());
    QVERIFY(Form::existingSingle<frmOpenFile>()->isVisible());
    // The cursor is back to the arrow after the manager opens, so no wait cursor is left behind.
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);

    w->mnuAboutMessage->trigger();
    QVERIFY(Form::existingSingle<frmAbout>());
    QVERIFY(Form::existingSingle<frmAbout>()->isVisible());
    QVERIFY(!Form::existingSingle<frmAbout>()->parentWidget());

    // Help opens the help file of the program directory; a missing one is reported.
    w->mnuMessageHelp->trigger();
    QVERIFY(opened.isEmpty());
    QVERIFY(frmMessageBox::shownText().contains(QStringLiteral("Dorvane.hlp")));
    QVERIFY(testSupport::writeAll(dir->filePath(QStringLiteral("Dorvane.hlp")), "help"));
    w->mnuMessageHelp->trigger();
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir->filePath(QStringLiteral("Dorvane.hlp")))});
}

void tst_serverWindowCommands::logoOpensMakerPage()
{
    frmServerWindow *w = shownWindow();
    QVERIFY(w);
    QVERIFY(w->brannockLogo->isVisible());
    const QPoint centre = w->brannockLogo->rect().center();
    // Moves the real cursor over the logo before clicking, so the click lands where the pointer
    // is.
    QCursor::setPos(w->brannockLogo->mapToGlobal(centre));
    QTest::mouseClick(w->brannockLogo, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(opened, QList<QUrl>{QUrl(webPages::makerPage)});
    // A right click opens nothing more: `opened` still holds only the one page from the left
    // click.
    QTest::mouseClick(w->brannockLogo, Qt::RightButton, Qt::NoModifier, centre);
    QCOMPARE(opened.size(), 1);
}

// QTEST_MAIN creates the application object that the widgets, the clipboard and the event loops in
// these tests need, then runs every private slot in turn.
QTEST_MAIN(tst_serverWindowCommands)
#include "tst_serverWindowCommands.moc"
