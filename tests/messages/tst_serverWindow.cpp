// The message window: loading with the settings it keeps, its look in each toolbar style,
// the title rules, the colours of the first activation, and its six toolbar buttons driven
// through the window system's mouse path.
#include "app/ProgramAssembly.h"
#include "app/frmServer.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "messages/frmServerWindow.h"
#include "platform/PlainTextView.h"
#include "platform/ProgramContext.h"
#include "platform/WindowPaint.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "store/ProgramState.h"
#include "toolbar/ImageToolbar.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

using testSupport::ArrivingMessage;
using testSupport::YourDataLines;

namespace
{

// A message window that notes which command each toolbar button ran; its acknowledge
// command disables button 6 and lays the greyed picture over it, as the real one does.
class RecordingWindow : public frmServerWindow
{
public:
    // Each toolbar command appends its button number, 1 to 6, so a test can compare the whole
    // list: {3} for one click on button 3, empty when a release landed outside.
    QList<int> commands;
    void mnuNewMessage_Click() override { commands.append(1); }
    void mnuOpenOldMessage_Click() override { commands.append(2); }
    void mnuPrintMessage_Click() override { commands.append(3); }
    void mnuReplyTo_Click() override { commands.append(4); }
    void mnuForwardTo_Click() override { commands.append(5); }
    // acknowledgedButtonIgnoresPointer checks both of these steps after its first click: the
    // disabled but(6) and the visible ackDisable overlay.
    void mnuAcknowledge_Click() override
    {
        commands.append(6);
        but(6)->setEnabled(false);
        ackDisable->show();
    }
};

// Both overloads convert to ARGB32 so that QImage equality compares pixels and not the format a
// file or pixmap happened to load in.
QImage imageOf(const QString &resource)
{
    return QImage(resource).convertToFormat(QImage::Format_ARGB32);
}
// Turns a widget's pixmap into the same format as the resource overload, so a control's picture
// compares equal to its file.
QImage imageOf(const QPixmap &p)
{
    return p.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each slot gets a fresh temporary directory, program context and yourdata.dat from init, and
// cleanup unloads every window it created before the context goes.
class tst_serverWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadingKeepsSettings();
    void titleRules();
    void peerTextIsPlain();
    void colours_data();
    void colours();
    void settingsChangeDoesNotReachOpenWindow();
    void damagedColoursAreNamedOnce();
    void toolbarStyle_data();
    void toolbarStyle();
    void hoverPressRelease_data();
    void hoverPressRelease();
    void acknowledgedButtonIgnoresPointer();
    void drawnToolbarStandsInForTheBoxes_data();
    void drawnToolbarStandsInForTheBoxes();
    void drawnToolbarKeepsItsClicks_data();
    void drawnToolbarKeepsItsClicks();
    void windowsHaveTheirOwnToolbar();
    void lowMemory();
    void noSettingsFile();
    void screenshots_data();
    void screenshots();

private:
    // Writes the toolbar style, then builds, fills and shows a RecordingWindow; it returns nullptr
    // when the window is never exposed, so callers QVERIFY the result.
    RecordingWindow *shownWindow(const QString &style, const ArrivingMessage &m = ArrivingMessage());
    // The three helpers take points in the window's client coordinates.
    void pointerTo(frmServerWindow *w, const QPoint &p);
    void press(frmServerWindow *w, const QPoint &p);
    void release(frmServerWindow *w, const QPoint &p);

    // Owned by the test object; deleted at the end of cleanup, after the context that uses it as
    // mainDir.
    QTemporaryDir *dir = nullptr;
    // Reset only in cleanup, after every window is unloaded and its deferred deletion has run, so
    // no window outlives its context.
    std::unique_ptr<ProgramContext> context; // one per test
    // QPointer becomes null when a window is deleted elsewhere, and cleanup skips those entries.
    QList<QPointer<frmServerWindow>> windows;
};

void tst_serverWindow::init()
{
    // The temporary directory becomes mainDir, so yourdata.dat and any saved files stay inside it.
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    ProgramOptions options;
    options.mainDir = dir->path();
    context = std::make_unique<ProgramContext>(options);
    assembleProgram(*context); // damaged settings are named in the message box
    // Writes a complete default yourdata.dat; a test that needs other values rewrites lines before
    // it constructs a window, because a window reads the file while it loads.
    QVERIFY(YourDataLines().writeTo(dir->path()));
}

void tst_serverWindow::cleanup()
{
    // Every window goes, also one still to be acknowledged.
    programState().pEntered = true;
    // Null entries are windows already deleted and need nothing.
    for (const auto &w : windows)
        if (w) {
            // Clearing mustReply lets the QVERIFY expect a true result from unload, also for a
            // window built from a message that asked for an acknowledgement.
            w->mustReply = Flag(false);
            QVERIFY(w->unload(CloseReason::Code));
        }
    // A test that showed a box, such as damaged settings or low memory, may leave it open; closing
    // it here keeps frmMessageBox::shownText empty for the next test.
    if (frmMessageBox *box = Form::existingSingle<frmMessageBox>())
        box->unload(CloseReason::Code);
    programState().pEntered = false;
    windows.clear();
    // Runs the deleteLater calls from the unloads now, while the context still exists; in the
    // reverse order the windows would be torn down after their context.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    context.reset();
    delete dir;
    dir = nullptr;
}

RecordingWindow *tst_serverWindow::shownWindow(const QString &style, const ArrivingMessage &m)
{
    YourDataLines().set(15, style).writeTo(dir->path());
    auto *w = new RecordingWindow;
    // Registered at once, so cleanup unloads the window even when exposure fails below.
    windows.append(w);
    // A default ArrivingMessage gives the title "From: Ann - 10:30:15 AM Budget" that titleRules
    // expects.
    m.fill(w);
    // A fixed place, so that client points mapped to the screen land on this window; tests with
    // two windows move one aside.
    w->move(100, 100);
    w->ShowMessage();
    if (!QTest::qWaitForWindowExposed(w))
        return nullptr;
    return w;
}

void tst_serverWindow::pointerTo(frmServerWindow *w, const QPoint &p)
{
    // Moves the real pointer, so hover arrives through the window system's move events;
    // processEvents delivers them before the caller checks the toolbar state.
    QCursor::setPos(w->client->mapToGlobal(p));
    QCoreApplication::processEvents();
}

void tst_serverWindow::press(frmServerWindow *w, const QPoint &p)
{
    // The pointer is moved first so the hover state matches the place of the press, as with a real
    // mouse.
    pointerTo(w, p);
    QWindow *h = w->windowHandle();
    // The event goes to the top-level QWindow, so the client point is mapped client to global to
    // window coordinates.
    QTest::mousePress(h, Qt::LeftButton, {}, h->mapFromGlobal(w->client->mapToGlobal(p)));
}

void tst_serverWindow::release(frmServerWindow *w, const QPoint &p)
{
    // Same mapping as press; the pointer moves first, so a release outside the button also ends
    // its hover.
    pointerTo(w, p);
    QWindow *h = w->windowHandle();
    QTest::mouseRelease(h, Qt::LeftButton, {}, h->mapFromGlobal(w->client->mapToGlobal(p)));
}

void tst_serverWindow::loadingKeepsSettings()
{
    YourDataLines()
        .set(1, "Me Myself")
        .set(3, "/snd/normal, with comma.wav")
        .set(5, "countBox")
        .set(12, "AutoAddLock")
        .set(15, "text only")
        .writeTo(dir->path());
    // Construction loads the window but does not show it.
    auto *w = new frmServerWindow;
    windows.append(w);
    QVERIFY(w->isLoaded());
    QVERIFY(!w->isVisible());
    QCOMPARE(w->tag(), QStringLiteral("ServerWindow"));
    // The title before any message is filled in.
    QCOMPARE(w->windowTitle(), QStringLiteral("Message from:"));
    QVERIFY(w->haveSettings);
    QCOMPARE(w->settings.ownName, QStringLiteral("Me Myself"));
    QCOMPARE(w->settings.normalSound.file, QStringLiteral("/snd/normal, with comma.wav"));
    QCOMPARE(w->settings.notifyStyle, NotifyStyle::CountBox);
    QCOMPARE(w->settings.autoAddMode, AutoAddMode::AutoAddLock);
    QCOMPARE(w->settings.toolbarStyle, ToolbarStyle::TextOnly);
    QCOMPARE(w->settings.windowColors[2], 255);
    // Stays true until the first ShowMessage; titleRules checks that it is false afterwards.
    QVERIFY(w->isLoadingWindow());
    // The hidden fields start empty.
    QVERIFY(!w->urgent && !w->mustReply.isSet() && w->mustReply.text().isEmpty() && w->outfile.isEmpty() &&
            !w->openMessage);
    // The picture store was let go at the end of the loading.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only after the deferred deletes are run can the check see that no "Images" form is left.
    QVERIFY(Form::formsWithTag(QStringLiteral("Images")).isEmpty());
    // hoverFlags is indexed by button number 1 to 6.
    for (int i = 1; i <= 6; ++i)
        QVERIFY(!w->imageToolbar->hoverFlags[size_t(i)]);
    QVERIFY(!w->imageToolbar->timer->isActive());
}

void tst_serverWindow::titleRules()
{
    RecordingWindow *w = shownWindow(QStringLiteral("pictures only"));
    QVERIFY(w);
    // The title is "From: " + name + " - " + time + " " + subject.
    QCOMPARE(w->windowTitle(), QStringLiteral("From: Ann - 10:30:15 AM Budget"));
    QVERIFY(!w->isLoadingWindow());
    // Switching to another window of the program and back runs no first activation again.
    ArrivingMessage other;
    other.fromName = QStringLiteral("Bob");
    other.subject = QStringLiteral("Lunch");
    RecordingWindow *w2 = shownWindow(QStringLiteral("pictures only"), other);
    QVERIFY(w2);
    // The window shown last is the active one.
    QCOMPARE(Form::activeForm(), w2);
    w->show();
    QCOMPARE(Form::activeForm(), w);
    w->activateWindow();
    // Activation through the window system is asynchronous, hence QTRY.
    QTRY_COMPARE(Form::activeForm(), w);
    // The titles are unchanged after switching back, so activating again did not rebuild them.
    QCOMPARE(w->windowTitle(), QStringLiteral("From: Ann - 10:30:15 AM Budget"));
    QCOMPARE(w2->windowTitle(), QStringLiteral("From: Bob - 10:30:15 AM Lunch"));
    // Each change of the received time appends it; the same text again is no change.
    w->setTimeReceived(QStringLiteral("10:30:15 AM"));
    QCOMPARE(w->windowTitle(), QStringLiteral("From: Ann - 10:30:15 AM Budget"));
    // A different time is appended after " - ", and the earlier time stays in the title.
    w->setTimeReceived(QStringLiteral("11:00:00 AM"));
    QCOMPARE(w->windowTitle(), QStringLiteral("From: Ann - 10:30:15 AM Budget - 11:00:00 AM"));
    // The received time is shown only in the title; the label stays hidden.
    QVERIFY(!w->lblTimeReceived->isVisible());
}

void tst_serverWindow::peerTextIsPlain()
{
    ArrivingMessage m;
    // Each field carries markup that must appear as literal characters, not be rendered.
    m.fromName = QStringLiteral("<i>Eve</i>");
    m.subject = QStringLiteral("<b>x</b>");
    m.text = QStringLiteral("<h1>big</h1>\nline 2");
    RecordingWindow *w = shownWindow(QStringLiteral("pictures only"), m);
    QVERIFY(w);
    QCOMPARE(w->lblSubject->textFormat(), Qt::PlainText);
    QCOMPARE(w->lblSubject->text(), QStringLiteral("<b>x</b>"));
    // The message text keeps both its tags and its line break.
    QCOMPARE(w->txtMessage->toPlainText(), QStringLiteral("<h1>big</h1>\nline 2"));
    // The title also keeps the tags as typed.
    QCOMPARE(w->windowTitle(), QStringLiteral("From: <i>Eve</i> - 10:30:15 AM <b>x</b>"));
    // Every value box is checked for plain text, not only the subject.
    for (DrawnControl *l :
         std::initializer_list<DrawnControl *>{w->lblName, w->lblCompany, w->lblAccountNum, w->lblPhoneNum,
                                               w->lblExt, w->lblFaxNum, w->lblDateReceived})
        QCOMPARE(l->textFormat(), Qt::PlainText);
}

void tst_serverWindow::colours_data()
{
    QTest::addColumn<QString>("urgent");
    QTest::addColumn<int>("backgroundLine");
    QTest::addColumn<int>("textLine");
    QTest::newRow("urgent") << "1" << 9 << 10;
    QTest::newRow("regular") << "" << 7 << 8;
    QTest::newRow("flag 0") << "0" << 7 << 8;
}

void tst_serverWindow::colours()
{
    QFETCH(QString, urgent);
    QFETCH(int, backgroundLine);
    QFETCH(int, textLine);
    // The values have padding spaces, and the fourth is negative; the expected colours below are
    // derived through legacy::leadingNumber and legacy::colorFromLegacy, not written out.
    const QStringList values{" 16711680 ", " 65535 ", " 255 ", "-2147483640 "}; // lines 7..10
    YourDataLines lines;
    for (int k = 0; k < 4; ++k)
        lines.set(7 + k, values[k]);
    lines.writeTo(dir->path());
    auto *w = new frmServerWindow;
    windows.append(w);
    ArrivingMessage m;
    m.fill(w);
    // The same rule as in the rows: true only for "1".
    w->urgent = urgent == QLatin1String("1");
    // Before ShowMessage the client still has the design background; the colours from the file
    // take effect only when the window is shown.
    const QColor design(255, 176, 216);
    QCOMPARE(windowPaint::backgroundOf(w->client), design);
    w->ShowMessage();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QColor bg = legacy::colorFromLegacy(legacy::leadingNumber(values[backgroundLine - 7]));
    const QColor fg = legacy::colorFromLegacy(legacy::leadingNumber(values[textLine - 7]));
    QCOMPARE(windowPaint::backgroundOf(w->client), bg);
    const QList<DrawnControl *> coloured{
        w->lblDateReceived,       w->subjectLabel,       w->nameLabel,          w->companyLabel,
        w->accountNumLabel,       w->phoneNumLabel,      w->faxNumLabel,        w->messageLabel,
        w->telephonedLabel,       w->cameToSeeYouLabel,  w->wantsToSeeYouLabel, w->pleaseCallLabel,
        w->returnedYourCallLabel, w->willCallAgainLabel, w->manualFaxLabel,     w->extLabel,
        w->mustAcknowledgeLabel};
    // Keeps the list at all 17 labels, so one dropped from it would be noticed.
    QCOMPARE(coloured.size(), 17);
    for (DrawnControl *l : coloured) {
        QVERIFY(l->autoFillBackground());
        QCOMPARE(l->palette().color(QPalette::Window), bg);
        QCOMPARE(l->palette().color(QPalette::WindowText), fg);
    }
    // The value boxes and the text stay white.
    for (DrawnControl *l :
         std::initializer_list<DrawnControl *>{w->lblSubject, w->lblName, w->lblCompany, w->lblAccountNum,
                                               w->lblPhoneNum, w->lblExt, w->lblFaxNum}) {
        // The value boxes keep white on black whatever the colour lines say.
        QCOMPARE(l->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    // The rendered window shows the background colour, and the text area white.
    const QImage shot = w->client->grab().toImage();
    // (5, 60) lies left of every label, so it shows the bare client background.
    QCOMPARE(QColor(shot.pixel(5, 60)), bg);
    // textArea is relative to txtMessage; translating by its position gives client coordinates,
    // and two pixels in from the bottom-right corner stays clear of the border.
    const QRect textArea = w->txtMessage->textArea().translated(w->txtMessage->pos());
    QCOMPARE(QColor(shot.pixel(textArea.bottomRight() - QPoint(2, 2))), QColor(Qt::white));
}

void tst_serverWindow::settingsChangeDoesNotReachOpenWindow()
{
    auto *w = new frmServerWindow;
    windows.append(w);
    ArrivingMessage m;
    m.fill(w);
    // The settings change after the window loaded: colours, style, sounds.
    YourDataLines().set(7, " 65280 ").set(15, "text only").set(3, "/other.wav").writeTo(dir->path());
    w->ShowMessage();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // None of the checks below shows the values just written: no 65280 background, no text-only
    // style, no sound to play.
    QCOMPARE(windowPaint::backgroundOf(w->client), QColor(255, 176, 216));
    QCOMPARE(w->settings.toolbarStyle, ToolbarStyle::PicturesAndText);
    QVERIFY(!w->settings.normalSound.play);
    // 46x32 is the pictures-and-text rest size from toolbarStyle_data, not text only's 46x21.
    QCOMPARE(w->but(1)->geometry().size(), QSize(46, 32));
    // The next message's window uses the new settings.
    auto *w2 = new frmServerWindow;
    windows.append(w2);
    // A window built after the rewrite reads it: 46x21 is the text-only size.
    QCOMPARE(w2->settings.toolbarStyle, ToolbarStyle::TextOnly);
    QCOMPARE(w2->but(1)->geometry().size(), QSize(46, 21));
}

// Colour lines that are no colours give the first set-up colours, not black on black, and the
// user hears once that yourdata.dat is damaged, not again from the next window.
void tst_serverWindow::damagedColoursAreNamedOnce()
{
    QVERIFY(YourDataLines().set(7, QStringLiteral("\u0001\u00fe%z")).set(8, "").writeTo(dir->path()));
    auto *w = new frmServerWindow;
    windows.append(w);
    ArrivingMessage().fill(w);
    w->ShowMessage();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(windowPaint::backgroundOf(w->client), QColor(255, 176, 216));
    // The unreadable text colour falls back to the system window-text colour.
    QCOMPARE(w->subjectLabel->palette().color(QPalette::WindowText), legacy::systemColor(legacy::WindowText));
    QCOMPARE(frmMessageBox::shownText(), yourDataDamagedNotice(w->settings));
    QVERIFY(frmMessageBox::shownText().contains("yourdata.dat"));
    // Dismissing the box clears shownText, so the check after the second window sees only a box
    // that it raises itself.
    Form::existingSingle<frmMessageBox>()->cmdOk_Click();

    auto *next = new frmServerWindow;
    windows.append(next);
    ArrivingMessage().fill(next);
    next->ShowMessage();
    QVERIFY(QTest::qWaitForWindowExposed(next));
    QCOMPARE(windowPaint::backgroundOf(next->client), QColor(255, 176, 216));
    // An empty shownText means the second window named the damage no more.
    QCOMPARE(frmMessageBox::shownText(), QString());
}

void tst_serverWindow::toolbarStyle_data()
{
    QTest::addColumn<QString>("style");
    // Each picture file is this name plus the button number plus ".png".
    QTest::addColumn<QString>("rest"); // picture name in the store
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QSize>("restSize");
    QTest::addColumn<int>("firstLeft");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("ackPicture");
    QTest::addColumn<int>("ackLeft");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("heightTwips");
    // Pictures only: 27x21 buttons from x = 6 every 34 pixels, so button 6 is at 6 + 5 * 34 = 176
    // and its hover and greyed rectangle at 175.
    QTest::newRow("pictures only") << "pictures only"
                                   << "but"
                                   << "butOver" << QSize(27, 21) << 6 << 34 << "ackButDis" << 175 << true << 0
                                   << 4980;
    // Text only: from x = 3 every 53, so button 6 is at 3 + 5 * 53 = 268 and the greyed picture at
    // 267; no logo.
    QTest::newRow("text only") << "text only"
                               << "text"
                               << "textOver" << QSize(46, 21) << 3 << 53 << "ackTextDis" << 267 << false << 0
                               << 4980;
    // The 32-pixel pictures are 11 taller than the 21-pixel ones, which is the shift below the
    // toolbar, and the window's height grows to 5171 twips.
    QTest::newRow("pictures and text")
        << "pictures and text"
        << "tp"
        << "tpOver" << QSize(46, 32) << 3 << 53 << "ackTpDis" << 267 << false << 11 << 5171;
    // A style string that differs only in case is not recognised and falls back to pictures only.
    QTest::newRow("unknown text") << "Text only"
                                  << "but"
                                  << "butOver" << QSize(27, 21) << 6 << 34 << "ackButDis" << 175 << true << 0
                                  << 4980;
    // An empty style also gives pictures only.
    QTest::newRow("empty") << ""
                           << "but"
                           << "butOver" << QSize(27, 21) << 6 << 34 << "ackButDis" << 175 << true << 0
                           << 4980;
}

void tst_serverWindow::toolbarStyle()
{
    QFETCH(QString, style);
    QFETCH(QString, rest);
    QFETCH(QString, hover);
    QFETCH(QSize, restSize);
    QFETCH(int, firstLeft);
    QFETCH(int, step);
    QFETCH(QString, ackPicture);
    QFETCH(int, ackLeft);
    QFETCH(bool, logo);
    QFETCH(int, shift);
    QFETCH(int, heightTwips);
    ArrivingMessage m;
    // A message that must be acknowledged makes mustAcknowledgeChecked visible and gives the
    // toolbar a button 6 to grey out.
    m.mustReply = QStringLiteral("1");
    RecordingWindow *w = shownWindow(style, m);
    QVERIFY(w);
    const QString store = QStringLiteral(":/resources/toolbar/serverWindow/");
    for (int i = 1; i <= 6; ++i) {
        // For pictures only, button 3 is at 6 + 34 * 2 = 74.
        const int left = firstLeft + step * (i - 1);
        QCOMPARE(w->but(i)->geometry(), QRect(QPoint(left, 3), restSize));
        // The hover picture is one pixel up and left and four pixels larger: pictures-only button
        // 1 rests at (6,3,27,21) and hovers at (5,2,31,25).
        QCOMPARE(w->butOver(i)->geometry(), QRect(QPoint(left - 1, 2), restSize + QSize(4, 4)));
        QVERIFY(w->but(i)->isVisible());
        QVERIFY(!w->butOver(i)->isVisible());
        QCOMPARE(imageOf(w->but(i)->picture()), imageOf(store + rest + QString::number(i) + ".png"));
        QCOMPARE(imageOf(w->butOver(i)->picture()), imageOf(store + hover + QString::number(i) + ".png"));
        // Only the hover pictures have tool tips; the rest picture is hidden while the pointer is
        // over a button.
        QVERIFY(w->but(i)->toolTip().isEmpty());
    }
    QCOMPARE(w->butOver(1)->toolTip(), QStringLiteral("Create a New Message"));
    QCOMPARE(w->butOver(2)->toolTip(), QStringLiteral("View Old Messages"));
    QCOMPARE(w->butOver(3)->toolTip(), QStringLiteral("Print Message"));
    QCOMPARE(w->butOver(4)->toolTip(), QStringLiteral("Reply To This Message"));
    QCOMPARE(w->butOver(5)->toolTip(), QStringLiteral("Forward Message To"));
    QCOMPARE(w->butOver(6)->toolTip(), QStringLiteral("Acknowledge Arrival of this Message"));
    // The greyed acknowledge picture covers the hover rectangle of button 6 exactly.
    QVERIFY(!w->ackDisable->isVisible());
    // Taking the hover rectangle lets the overlay hide both the rest and the hover picture of
    // button 6.
    QCOMPARE(w->ackDisable->geometry(), w->butOver(6)->geometry());
    QCOMPARE(w->ackDisable->geometry().left(), ackLeft);
    QCOMPARE(imageOf(w->ackDisable->picture()), imageOf(store + ackPicture + ".png"));
    // The logo is shown only in pictures-only style, yet its place is the same in every style.
    QCOMPARE(w->brannockLogo->isVisible(), logo);
    QCOMPARE(w->brannockLogo->geometry(), QRect(285, 2, 31, 25));
    if (logo)
        QCOMPARE(imageOf(w->brannockLogo->picture()),
                 imageOf(QStringLiteral(":/resources/pictures/brannockLogo.png")));
    // Below the toolbar everything moves down by the shift; the toolbar and the hidden
    // time label stay, and the band grows with the taller pictures so that it stays behind
    // every one of them.
    QCOMPARE(w->Frame1->geometry(), QRect(0, 2, 345, 25 + shift));
    QCOMPARE(w->Line4->y(), 27 + shift);
    QCOMPARE(w->Line1->y(), 0);
    QCOMPARE(w->Line2->y(), 1);
    QCOMPARE(w->lblSubject->geometry(), QRect(83, 30 + shift, 161, 17));
    QCOMPARE(w->subjectLabel->geometry(), QRect(38, 30 + shift, 41, 17));
    QCOMPARE(w->lblExt->geometry(), QRect(195, 106 + shift, 49, 17));
    QCOMPARE(w->lblDateReceived->geometry(), QRect(256, 32 + shift, 57, 17));
    // The only control below the toolbar that does not move with the shift.
    QCOMPARE(w->lblTimeReceived->geometry(), QRect(248, 56, 65, 17));
    QCOMPARE(w->dorvaneImage->geometry(), QRect(253, 56 + shift, 60, 81));
    QCOMPARE(w->telephonedUnchecked->geometry(), QRect(8, 147 + shift, 13, 13));
    QCOMPARE(w->telephonedChecked->geometry(), QRect(8, 147 + shift, 13, 13));
    QCOMPARE(w->manualFaxUnchecked->geometry(), QRect(168, 128 + shift, 13, 13));
    QCOMPARE(w->wantsToSeeYouLabel->geometry(), QRect(216, 164 + shift, 89, 17));
    QCOMPARE(w->mustAcknowledgeChecked->geometry(), QRect(200, 180 + shift, 13, 13));
    // Visible because the message asked for an acknowledgement.
    QVERIFY(w->mustAcknowledgeChecked->isVisible());
    QCOMPARE(w->mustAcknowledgeLabel->geometry(), QRect(216, 180 + shift, 97, 17));
    QCOMPARE(w->messageLabel->geometry(), QRect(8, 180 + shift, 49, 17));
    QCOMPARE(w->txtMessage->geometry(), QRect(6, 194 + shift, 305, 89));
    // The fixed outer size, in twips.
    QCOMPARE(w->frameGeometry().width() * legacy::TwipsPerPixel, 4890);
    // The height is converted to pixels and rounded, as the frame size has to be a whole number of
    // pixels.
    QCOMPARE(w->frameGeometry().height(), qRound(heightTwips / double(legacy::TwipsPerPixel)));
    // Everything fits in the client area.
    QVERIFY(w->client->height() >= w->txtMessage->geometry().bottom());
}

void tst_serverWindow::hoverPressRelease_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("releaseInside");
    // Three styles times six buttons times two release places give 36 rows.
    for (const char *style : {"pictures only", "text only", "pictures and text"})
        for (int i = 1; i <= 6; ++i)
            for (bool inside : {true, false})
                QTest::addRow("%s, button %d, released %s", style, i, inside ? "inside" : "outside")
                    << style << i << inside;
}

void tst_serverWindow::hoverPressRelease()
{
    QFETCH(QString, style);
    QFETCH(int, button);
    QFETCH(bool, releaseInside);
    RecordingWindow *w = shownWindow(style);
    QVERIFY(w);
    // Starting away from the toolbar makes the next move a fresh entry onto the button.
    pointerTo(w, QPoint(300, 250));
    const QRect r = w->but(button)->geometry();
    // Hover: the hover picture with its tool tip, the flag and the poll.
    pointerTo(w, r.center());
    QVERIFY(w->butOver(button)->isVisible());
    QVERIFY(!w->but(button)->isVisible());
    // The hover sets the button's flag, records it as curButton and starts the timer that polls
    // for the pointer leaving.
    QVERIFY(w->imageToolbar->hoverFlags[size_t(button)]);
    QCOMPARE(w->imageToolbar->curButton, button);
    QVERIFY(w->imageToolbar->timer->isActive());
    // Press: the pressed look.
    press(w, r.center());
    // Pressing shows the framed rest picture in place of the hover picture.
    QVERIFY(w->but(button)->isVisible());
    QVERIFY(w->but(button)->framed());
    QVERIFY(!w->butOver(button)->isVisible());
    // Release: the command runs only inside the button (the last pixel row inside, or the
    // edge line just below it).
    release(w, releaseInside ? QPoint(r.right(), r.bottom()) : QPoint(r.right(), r.bottom() + 1));
    QCOMPARE(w->commands, releaseInside ? QList<int>{button} : QList<int>{});
    QVERIFY(!w->but(button)->framed());
    // The pressed look does not move or resize the button.
    QCOMPARE(w->but(button)->geometry(), r);
    if (releaseInside) {
        // Released inside, the pointer is still over the button, so the hover picture returns.
        QVERIFY(w->butOver(button)->isVisible());
    } else {
        QVERIFY(w->but(button)->isVisible());
        QVERIFY(!w->butOver(button)->isVisible());
    }
    // Leaving: the poll puts the rest picture back.
    pointerTo(w, QPoint(300, 250));
    // The hover ends at a timer tick, not on the move itself, hence QTRY.
    QTRY_VERIFY(!w->imageToolbar->timer->isActive());
    QVERIFY(!w->butOver(button)->isVisible());
    QVERIFY(w->but(button)->isVisible());
    QVERIFY(!w->imageToolbar->hoverFlags[size_t(button)]);
}

// Until the pointer first comes over the toolbar (or code asks for a button), the client area
// draws the rest pictures: the window looks the same as with the picture boxes, and the first
// move over a picture makes the boxes and starts that button's hover.
void tst_serverWindow::drawnToolbarStandsInForTheBoxes_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QRect>("firstRest");
    QTest::addColumn<int>("step");
    QTest::newRow("pictures only") << "pictures only" << QRect(6, 3, 27, 21) << 34;
    QTest::newRow("text only") << "text only" << QRect(3, 3, 46, 21) << 53;
    QTest::newRow("pictures and text") << "pictures and text" << QRect(3, 3, 46, 32) << 53;
}

void tst_serverWindow::drawnToolbarStandsInForTheBoxes()
{
    QFETCH(QString, style);
    QFETCH(QRect, firstRest);
    QFETCH(int, step);
    ArrivingMessage m;
    m.mustReply = QStringLiteral("1");
    RecordingWindow *w = shownWindow(style, m);
    QVERIFY(w);
    // Keeps the pointer off the toolbar, so no move over it makes the boxes early.
    pointerTo(w, QPoint(300, 250));
    QVERIFY(!w->hasToolbarBoxes());
    for (int i = 1; i <= 6; ++i)
        QVERIFY(!w->client->findChild<PictureBox *>(QStringLiteral("but%1").arg(i)));
    const QImage drawn = w->client->grab().toImage();
    w->ensureToolbarBoxes();
    QVERIFY(w->hasToolbarBoxes());
    // Making the boxes must not change a single pixel of the client area.
    QCOMPARE(w->client->grab().toImage(), drawn);
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(w->but(i)->geometry(), firstRest.translated(step * (i - 1), 0));

    // A second window: the pointer's first move over a drawn picture hovers that button.
    RecordingWindow *other = shownWindow(style, m);
    QVERIFY(other);
    other->move(500, 100); // beside the first, so that the pointer finds it
    QCoreApplication::processEvents();
    pointerTo(other, QPoint(300, 250));
    QVERIFY(!other->hasToolbarBoxes());
    const int button = 3;
    // For pictures only this is the centre of (74,3,27,21), button 3's drawn picture.
    pointerTo(other, firstRest.translated(step * (button - 1), 0).center());
    QVERIFY(other->hasToolbarBoxes());
    QVERIFY(other->butOver(button)->isVisible());
    QVERIFY(!other->but(button)->isVisible());
    QVERIFY(other->imageToolbar->hoverFlags[size_t(button)]);
    QCOMPARE(other->imageToolbar->curButton, button);
    // From there on the boxes work as ever: a click runs the button's command.
    press(other, firstRest.translated(step * (button - 1), 0).center());
    release(other, firstRest.translated(step * (button - 1), 0).center());
    // The boxes made by the hover take a full click like boxes that existed from the start.
    QCOMPARE(other->commands, QList<int>{button});
}

// A drawn rest picture keeps its clicks as its box would: a right click on it pops up no menu
// (one on the window's background does); a drag that began on the background does not hover a
// button it crosses.
void tst_serverWindow::drawnToolbarKeepsItsClicks_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("right click on a picture") << "right click";
    QTest::newRow("drag from the background over a picture") << "drag";
}

void tst_serverWindow::drawnToolbarKeepsItsClicks()
{
    QFETCH(QString, gesture);
    RecordingWindow *w = shownWindow(QStringLiteral("pictures only"));
    QVERIFY(w);
    // Button 3 is at x = 6 + 2 * 34 = 74; adding (13, 10) lands inside its 27x21 picture.
    const QPoint picture(74 + 13, 3 + 10); // button 3
    const QPoint background(316, 250);     // right of the message text
    QWindow *h = w->windowHandle();
    // Client point to global to window coordinates, as in press and release.
    const auto at = [&](const QPoint &p) { return h->mapFromGlobal(w->client->mapToGlobal(p)); };
    // The drag is sent with QTest events only, so the pointer does not pass over the toolbar on
    // its own.
    if (gesture == "drag") {
        pointerTo(w, background);
        QTest::mousePress(h, Qt::LeftButton, {}, at(background));
        QTest::mouseMove(h, at(picture));
        QTest::mouseRelease(h, Qt::LeftButton, {}, at(picture));
    } else {
        QTest::mousePress(h, Qt::RightButton, {}, at(picture));
        QTest::mouseRelease(h, Qt::RightButton, {}, at(picture));
    }
    QCoreApplication::processEvents();
    // Neither gesture may open a popup or run a command.
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(w->commands.isEmpty());
    if (gesture == "drag") {
        // A drag from the background does not make the boxes either.
        QVERIFY(!w->hasToolbarBoxes());
        // The background itself still takes its right click.
        QTest::mousePress(h, Qt::RightButton, {}, at(background));
        QTRY_VERIFY(QApplication::activePopupWidget());
        // The popup is closed before the release so it does not take that event.
        QApplication::activePopupWidget()->close();
        QTest::mouseRelease(h, Qt::RightButton, {}, at(background));
    }
}

void tst_serverWindow::acknowledgedButtonIgnoresPointer()
{
    RecordingWindow *w = shownWindow(QStringLiteral("pictures only"));
    QVERIFY(w);
    const QRect r = w->but(6)->geometry();
    pointerTo(w, QPoint(300, 250));
    pointerTo(w, r.center());
    // One complete click on button 6 runs the acknowledge command, which disables the button and
    // shows the overlay.
    press(w, r.center());
    release(w, r.center());
    QCOMPARE(w->commands, QList<int>{6});
    QVERIFY(w->ackDisable->isVisible());
    QVERIFY(!w->but(6)->isEnabled());
    // The hover picture beneath the overlay goes at the next tick outside the button.
    QVERIFY(w->butOver(6)->isVisible());
    pointerTo(w, QPoint(300, 250));
    // It goes at the next timer tick after the pointer leaves, hence QTRY.
    QTRY_VERIFY(!w->butOver(6)->isVisible());
    QVERIFY(w->but(6)->isVisible());
    QVERIFY(!w->imageToolbar->timer->isActive());
    // From now on: no hover, no press, no release; the overlay stays.
    pointerTo(w, r.center());
    QVERIFY(!w->imageToolbar->hoverFlags[6]);
    QVERIFY(!w->butOver(6)->isVisible());
    press(w, r.center());
    release(w, r.center());
    // Still only the first 6: the disabled button ran nothing more.
    QCOMPARE(w->commands, QList<int>{6});
    QVERIFY(w->ackDisable->isVisible());
    // A hover start on another button puts button 6's rest picture back beneath the overlay.
    pointerTo(w, w->but(5)->geometry().center());
    QVERIFY(w->butOver(5)->isVisible());
    QVERIFY(w->but(6)->isVisible());
    QVERIFY(w->ackDisable->isVisible());
}

void tst_serverWindow::windowsHaveTheirOwnToolbar()
{
    RecordingWindow *a = shownWindow(QStringLiteral("pictures only"));
    // Both are shown at (100,100); b is moved aside so only a is under the pointer.
    RecordingWindow *b = shownWindow(QStringLiteral("pictures only"));
    QVERIFY(a && b);
    b->move(600, 100);
    pointerTo(a, QPoint(300, 250));
    pointerTo(a, a->but(2)->geometry().center());
    QVERIFY(a->butOver(2)->isVisible());
    // Hovering a's button 2 left every one of b's buttons, flags and its timer untouched.
    for (int i = 1; i <= 6; ++i) {
        QVERIFY(!b->butOver(i)->isVisible());
        QVERIFY(!b->imageToolbar->hoverFlags[size_t(i)]);
    }
    QVERIFY(!b->imageToolbar->timer->isActive());
}

void tst_serverWindow::lowMemory()
{
    // Only the next window set-up fails, so the second window below loads normally.
    context->failNextWindowSetUps(1);
    auto *w = new frmServerWindow;
    windows.append(w);
    QVERIFY(w->lowMemory);
    // The low-memory path names its reason in the message box.
    QCOMPARE(frmMessageBox::shownText(),
             QStringLiteral("You have too many messages open at once!\nSending message to received folder."));
    w->unload(CloseReason::Code);
    auto *next = new frmServerWindow;
    windows.append(next);
    // One failed set-up leaves no lasting state: the next window has neither lowMemory nor missing
    // settings.
    QVERIFY(!next->lowMemory);
    QVERIFY(next->haveSettings);
}

void tst_serverWindow::noSettingsFile()
{
    // With yourdata.dat removed the window loads without settings.
    QFile::remove(QDir(dir->path()).filePath(QStringLiteral("yourdata.dat")));
    auto *w = new RecordingWindow;
    windows.append(w);
    QVERIFY(!w->haveSettings);
    // Without a settings file notifyStyle is PopUp.
    QCOMPARE(w->settings.notifyStyle, NotifyStyle::PopUp);
    // The toolbar steps did not run: the buttons have no pictures.
    for (int i = 1; i <= 6; ++i)
        QVERIFY(w->but(i)->picture().isNull());
    ArrivingMessage().fill(w);
    w->ShowMessage(); // the empty style announces it the pop-up way
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->isVisible());
    // The pop-up way leaves the window visible and not minimized.
    QVERIFY(!w->isMinimized());
    w->PlayWav(); // nothing to play, returns at once
    QVERIFY(w->isVisible());
}

void tst_serverWindow::screenshots_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("urgent");
    QTest::newRow("pictures-only") << "pictures only"
                                   << "";
    QTest::newRow("text-only") << "text only"
                               << "1";
    QTest::newRow("pictures-and-text") << "pictures and text"
                                       << "";
}

void tst_serverWindow::screenshots()
{
    QFETCH(QString, style);
    QFETCH(QString, urgent);
    ArrivingMessage m;
    // Only the text-only row is urgent, so the shots show both colour sets.
    m.urgent = urgent;
    m.mustReply = QStringLiteral("1");
    // The \r\n line break checks that such a message shows as two lines.
    m.text = QStringLiteral("Mr. Lee called about the budget figures for the third quarter.\r\n"
                            "He needs them before Friday.");
    RecordingWindow *w = shownWindow(style, m);
    QVERIFY(w);
    w->lblName->setText(QStringLiteral("Robert Lee"));
    w->lblCompany->setText(QStringLiteral("Lee & Sons, Inc."));
    w->lblAccountNum->setText(QStringLiteral("A-1042"));
    w->lblPhoneNum->setText(QStringLiteral("555-0142"));
    w->lblExt->setText(QStringLiteral("12"));
    // The checked marks are made visible directly, so that the shot shows ticked boxes.
    w->telephonedChecked->setVisible(true);
    w->pleaseCallChecked->setVisible(true);
    pointerTo(w, QPoint(300, 250));
    // Entering from (300, 250) makes a fresh hover on button 4 for the picture.
    pointerTo(w, w->but(4)->geometry().center()); // one button hovered
    const QImage shot = w->grab().toImage();
    QVERIFY(!shot.isNull());
    const QString path =
        QDir(dir->path()).filePath(QStringLiteral("messageWindow-%1.png").arg(QTest::currentDataTag()));
    QVERIFY(shot.save(path));
    // Keep a copy beside the build for a person to look at.
    shot.save(QDir(QStringLiteral(DORVANE_BUILD_DIR)).filePath(QFileInfo(path).fileName()));
    // The toolbar band is grey, the value boxes white, and the pictures are drawn.
    const QImage client = w->client->grab().toImage();
    // In pictures-only style lblSubject's centre is near x = 83 + 80 = 163; 70 further right is
    // about 233, still inside the 161-pixel box.
    QCOMPARE(QColor(client.pixel(w->lblSubject->geometry().center() + QPoint(70, 0))), QColor(Qt::white));
    // Two pixels in from the right edge and up from Frame1's bottom lies in the band, clear of the
    // buttons and the logo.
    QCOMPARE(QColor(client.pixel(QPoint(client.width() - 2, w->Frame1->geometry().bottom() - 2))),
             QColor(192, 192, 192));
    const QImage logo = imageOf(QStringLiteral(":/resources/pictures/dorvaneLogo.png"));
    // The pixel at (30, 40) inside dorvaneImage must match the same pixel of the file, so the logo
    // is drawn unscaled from its top-left corner.
    QCOMPARE(QColor(client.pixel(w->dorvaneImage->geometry().topLeft() + QPoint(30, 40))),
             QColor(logo.pixel(30, 40)));
}

// QTEST_MAIN makes the QApplication that the widgets and the pointer moves need.
QTEST_MAIN(tst_serverWindow)
#include "tst_serverWindow.moc"
