// The reply window against real recipients: listeners on port 9001 of extra loopback addresses
// inside the test's own network namespace (an address with nothing listening refuses, one
// outside the namespace's loopback cannot be reached). The reply's exact bytes, its Sent copy,
// the error reports, replies sent while another is on its way, the subject's width limit, the
// menus and the one-button toolbar in its three styles.
#include "common/fakePeer.h"
#include "common/privateNetwork.h"
#include "common/questionAnswers.h"
#include "common/recipient.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/settingsWindowSupport.h"
#include "common/testSupport.h"
#include "compose/frmReply.h"
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "platform/WindowPaint.h"
#include "platform/dates.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"
#include "toolbar/ImageToolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QWindow>

using testSupport::ArrivingMessage;
using testSupport::Recipient;
using testSupport::YourDataLines;

namespace
{

const int deliveryTimeout = 30000;

// The reply exactly as it must travel: own name and address, the two flags, the subject,
// six empty caller fields, seven "0" flags, the text.
QByteArray replyBytes(const QByteArray &urgent, const QByteArray &mustReply, const QByteArray &subject,
                      const QByteArray &text)
{
    return "Me`~`10.0.0.12`~`" + urgent + "`~`" + mustReply + "`~`" + subject +
           "`~``~``~``~``~``~``~`0`~`0`~`0`~`0`~`0`~`0`~`0`~`" + text;
}

// The Sent copy's lines before the text.
QStringList sentCopyHead(const QString &name, const QString &address, const QString &time,
                         const QString &urgent, const QString &mustReply, const QString &subject)
{
    QStringList lines{name, address, QStringLiteral("9/4/2026"), time, urgent, mustReply, subject};
    for (int i = 0; i < 6; ++i)
        lines << QString();
    for (int i = 0; i < 7; ++i)
        lines << QStringLiteral("0");
    return lines;
}

QImage imageOf(const QPixmap &picture)
{
    return picture.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class tst_frmReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loading();
    void withoutSettings();
    void toolbarStyle_data();
    void toolbarStyle();
    void toolbarSends_data();
    void toolbarSends();
    void menus();
    void commands();
    void subjectWidthLimit();

    void replyFromMessageWindow_data();
    void replyFromMessageWindow();
    void separatorBeforeTheText_data();
    void separatorBeforeTheText();
    void errorReports_data();
    void errorReports();
    void sendAgainAfterFailure();
    void unconfirmedReplyComesBack_data();
    void unconfirmedReplyComesBack();
    void closingAReplyNotDeliveredAsks_data();
    void closingAReplyNotDeliveredAsks();
    void twoRepliesInOneSecond();
    void secondReplyWhileConnecting();
    void sentCopyFailureIsReported();

private:
    void writeSettings(const QString &style, const QString &saveSent = QStringLiteral("SaveSent"));
    // A message window that received a message, shown.
    frmServerWindow *messageFrom(const QString &name, const QString &address, const QString &subject);
    // The reply window filled as the Reply commands fill it, and shown.
    frmReply *openReply(const QString &name, const QString &address, const QString &subject);
    void pointerTo(frmReply *w, const QPoint &p);
    void mouse(frmReply *w, const QPoint &p, bool press);
    QStringList sentFiles() const;
    QStringList sentLines(const QString &name) const;

    QTemporaryDir *dir = nullptr;
    testSupport::FixedClock clock;
    QList<QUrl> opened;
    std::unique_ptr<ProgramContext> context; // one per test
};

void tst_frmReply::initTestCase()
{
    QString error;
    QVERIFY2(testSupport::enterPrivateNetwork({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.12"}, &error),
             qPrintable(error));
}

void tst_frmReply::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    ProgramOptions options;
    options.mainDir = dir->path();
    options.clock = &clock;
    options.openUrl = testSupport::notingOpener(&opened);
    context = std::make_unique<ProgramContext>(options);
    for (const char *folder : {"OldMessages/Sent", "OldMessages/Trash", "Sounds"})
        QVERIFY(QDir(dir->path()).mkpath(QString::fromLatin1(folder)));
    writeSettings(QStringLiteral("pictures only"));
    // Four colleagues, then the book filled past its 101 entries.
    QStringList book{"Ann,10.0.0.1,X", "Bob,10.0.0.2,0", "Carl,10.0.0.3,X", "Dan,10.0.0.99,X"};
    for (int i = 4; i <= 101; ++i)
        book << QStringLiteral("Person %1,10.0.1.%1,X").arg(i);
    QVERIFY(
        testSupport::writeAll(dir->filePath(QStringLiteral("employee.dat")), testSupport::crlfLines(book)));
    clock.at = QDateTime(QDate(2026, 9, 4), QTime(10, 30, 15));
    opened.clear();
}

void tst_frmReply::cleanup()
{
    testSupport::unloadAllForms();
    context.reset();
    delete dir;
    dir = nullptr;
}

void tst_frmReply::writeSettings(const QString &style, const QString &saveSent)
{
    QVERIFY(YourDataLines()
                .set(7, QStringLiteral(" 255 "))
                .set(8, QStringLiteral(" 65280 "))
                .set(13, saveSent)
                .set(15, style)
                .writeTo(dir->path()));
}

frmServerWindow *tst_frmReply::messageFrom(const QString &name, const QString &address,
                                           const QString &subject)
{
    ArrivingMessage m;
    m.fromName = name;
    m.fromAddress = address;
    m.subject = subject;
    auto *w = new frmServerWindow;
    m.fill(w);
    w->show();
    return w;
}

frmReply *tst_frmReply::openReply(const QString &name, const QString &address, const QString &subject)
{
    frmReply *reply = frmReply::instance();
    reply->setWindowTitle(QStringLiteral("Reply To: ") + name);
    reply->toAddress = address;
    reply->toName = name;
    reply->txtSubject->setText(QStringLiteral("Re: ") + subject);
    reply->move(100, 100);
    reply->show();
    if (!QTest::qWaitForWindowActive(reply))
        return nullptr;
    return reply;
}

void tst_frmReply::pointerTo(frmReply *w, const QPoint &p)
{
    QCursor::setPos(w->client->mapToGlobal(p));
    QCoreApplication::processEvents();
}

void tst_frmReply::mouse(frmReply *w, const QPoint &p, bool press)
{
    pointerTo(w, p);
    QWindow *h = w->windowHandle();
    const QPoint at = h->mapFromGlobal(w->client->mapToGlobal(p));
    if (press)
        QTest::mousePress(h, Qt::LeftButton, {}, at);
    else
        QTest::mouseRelease(h, Qt::LeftButton, {}, at);
}

QStringList tst_frmReply::sentFiles() const
{
    return QDir(dir->filePath(QStringLiteral("OldMessages/Sent"))).entryList(QDir::Files, QDir::Name);
}

QStringList tst_frmReply::sentLines(const QString &name) const
{
    QStringList lines;
    lines = legacy::readLines(dir->filePath(QStringLiteral("OldMessages/Sent/") + name)).valueOr({});
    return lines;
}

// ---- the window ----

void tst_frmReply::loading()
{
    frmReply *reply = frmReply::instance();
    QVERIFY(reply->isLoaded());
    QVERIFY(!reply->isVisible());
    QCOMPARE(reply->windowTitle(), QStringLiteral("Reply To:"));
    QCOMPARE(reply->ownName, QStringLiteral("Me"));
    QCOMPARE(reply->ownAddress, QStringLiteral("10.0.0.12"));
    QCOMPARE(reply->toolbarStyle, ToolbarStyle::PicturesOnly);
    // Colours: the background and the captions of the regular message; the text boxes keep theirs.
    const QColor red(255, 0, 0), green(0, 255, 0);
    QCOMPARE(windowPaint::backgroundOf(reply->client), red);
    for (QWidget *w : std::initializer_list<QWidget *>{reply->chkUrgent, reply->chkMustReply,
                                                       reply->subjectLabel, reply->messageLabel}) {
        QCOMPARE(w->palette().color(w->backgroundRole()), red);
        QCOMPARE(w->palette().color(w->foregroundRole()), green);
    }
    QVERIFY(reply->txtMessage->palette().color(QPalette::Base) != red);
    QVERIFY(!reply->chkUrgent->isChecked());
    QVERIFY(!reply->chkMustReply->isChecked());
    QCOMPARE(reply->chkUrgent->text(), QStringLiteral("Urgent"));
    QCOMPARE(reply->chkMustReply->text(), QStringLiteral("Must Reply"));
    QCOMPARE(reply->subjectLabel->text(), QStringLiteral("Subject:"));
    QCOMPARE(reply->messageLabel->text(), QStringLiteral("Message:"));
    QCOMPARE(reply->imageToolbar->hoverFlags, std::vector<bool>(2, false));
    QVERIFY(!reply->imageToolbar->timer->isActive());
    QVERIFY(!reply->isDelivering());
    // The first access made it; the next one finds it.
    QCOMPARE(frmReply::instance(), reply);
}

void tst_frmReply::withoutSettings()
{
    QVERIFY(QFile::remove(dir->filePath(QStringLiteral("yourdata.dat"))));
    QVERIFY(QFile::remove(dir->filePath(QStringLiteral("employee.dat"))));
    frmReply *reply = openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    QVERIFY(reply->ownName.isEmpty());
    QVERIFY(reply->imageToolbar->rest(ButtonFamily::but, 1)->isVisible());
    // Without a settings file nothing is saved.
    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    QPointer<frmReply> guard(reply);
    reply->mnuSend->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(bob.finished(1), deliveryTimeout);
    // Empty own name and address.
    QCOMPARE(bob.received(), QList<QByteArray>{"`~``~`0`~`0`~`Re: Budget`~``~``~``~``~``~``~`"
                                               "0`~`0`~`0`~`0`~`0`~`0`~`0`~`"});
    QTRY_VERIFY(guard.isNull());
    QVERIFY(sentFiles().isEmpty());
}

void tst_frmReply::toolbarStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QRect>("restPlace");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("shift");
    const QString tip = QStringLiteral("Send Reply Now");
    QTest::newRow("pictures only") << "pictures only" << int(ButtonFamily::but) << "but"
                                   << QRect(6, 3, 27, 21) << tip << 0;
    QTest::newRow("text only") << "text only" << int(ButtonFamily::text) << "text" << QRect(4, 3, 46, 21)
                               << tip << 0;
    QTest::newRow("pictures and text")
        << "pictures and text" << int(ButtonFamily::tp) << "tp" << QRect(4, 3, 46, 32) << "" << 11;
    QTest::newRow("other text") << "Text only" << int(ButtonFamily::but) << "but" << QRect(6, 3, 27, 21)
                                << tip << 0;
    QTest::newRow("empty") << "" << int(ButtonFamily::but) << "but" << QRect(6, 3, 27, 21) << tip << 0;
}

void tst_frmReply::toolbarStyle()
{
    QFETCH(QString, style);
    QFETCH(int, family);
    QFETCH(QString, picture);
    QFETCH(QRect, restPlace);
    QFETCH(QString, tip);
    QFETCH(int, shift);
    writeSettings(style);
    frmReply *reply = openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    ImageToolbar *toolbar = reply->imageToolbar;
    QCOMPARE(toolbar->buttonCount(), 1);
    QCOMPARE(int(toolbar->polledFamily()), family);
    for (int f = 0; f < 3; ++f) {
        QCOMPARE(toolbar->rest(ButtonFamily(f), 1)->isVisible(), f == family);
        QVERIFY(!toolbar->hover(ButtonFamily(f), 1)->isVisible());
        QVERIFY(toolbar->rest(ButtonFamily(f), 1)->toolTip().isEmpty());
    }
    const ButtonFamily chosen = ButtonFamily(family);
    const QString store = QStringLiteral(":/resources/toolbar/reply/");
    QCOMPARE(toolbar->rest(chosen, 1)->geometry(), restPlace);
    QCOMPARE(toolbar->hover(chosen, 1)->geometry(), restPlace.adjusted(-1, -1, 3, 3));
    QCOMPARE(imageOf(toolbar->rest(chosen, 1)->picture()), imageOf(QPixmap(store + picture + "1.png")));
    QCOMPARE(imageOf(toolbar->hover(chosen, 1)->picture()), imageOf(QPixmap(store + picture + "Over1.png")));
    QCOMPARE(toolbar->hover(chosen, 1)->toolTip(), tip);
    // The logos: the large one for the tall pictures.
    QCOMPARE(reply->brannockLogo->isVisible(), shift == 0);
    QCOMPARE(reply->brannockLogoBig->isVisible(), shift != 0);
    QCOMPARE(reply->brannockLogo->geometry(), QRect(285, 2, 31, 25));
    QCOMPARE(reply->brannockLogoBig->geometry(), QRect(276, 2, 40, 36));
    // The band, its rules and the controls below it; the taller pictures move them down.
    QCOMPARE(reply->client->size(), QSize(320, 165 + shift));
    QCOMPARE(reply->Line1->geometry(), QRect(0, 0, 320, 1));
    QCOMPARE(reply->Line2->geometry(), QRect(0, 1, 320, 1));
    QCOMPARE(reply->Frame1->geometry(), QRect(0, 2, 320, 25 + shift));
    QCOMPARE(reply->Line4->geometry(), QRect(0, 27 + shift, 320, 1));
    QCOMPARE(reply->subjectLabel->geometry(), QRect(8, 34 + shift, 41, 17));
    QCOMPARE(reply->txtSubject->geometry(), QRect(56, 34 + shift, 161, 19));
    // As designed: the window font fits the captions in (tst_windowLook).
    QCOMPARE(reply->chkUrgent->geometry(), QRect(240, 32 + shift, 57, 17));
    QCOMPARE(reply->chkMustReply->geometry(), QRect(240, 50 + shift, 73, 17));
    QCOMPARE(reply->messageLabel->geometry(), QRect(8, 56 + shift, 49, 17));
    QCOMPARE(reply->txtMessage->geometry(), QRect(8, 72 + shift, 305, 89));
    // The window holds exactly the menu bar and the client area.
    QCOMPARE(reply->size(), QSize(320, reply->menuBar->height() + 165 + shift));
}

// Hover, press and release of the one button in each style: the release sends the reply only
// strictly inside the rest picture (its left and top edge lines and the lines just past its
// right and bottom edges are outside).
void tst_frmReply::toolbarSends_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("sends");
    QTest::newRow("pictures only, first pixel inside") << "pictures only" << QPoint(7, 4) << true;
    QTest::newRow("pictures only, last pixel inside") << "pictures only" << QPoint(32, 23) << true;
    QTest::newRow("pictures only, left edge") << "pictures only" << QPoint(6, 10) << false;
    QTest::newRow("pictures only, top edge") << "pictures only" << QPoint(20, 3) << false;
    QTest::newRow("pictures only, right of it") << "pictures only" << QPoint(33, 10) << false;
    QTest::newRow("pictures only, below it") << "pictures only" << QPoint(20, 24) << false;
    QTest::newRow("text only, first pixel inside") << "text only" << QPoint(5, 4) << true;
    QTest::newRow("text only, last pixel inside") << "text only" << QPoint(49, 23) << true;
    QTest::newRow("text only, left edge") << "text only" << QPoint(4, 10) << false;
    QTest::newRow("text only, right of it") << "text only" << QPoint(50, 10) << false;
    QTest::newRow("pictures and text, last pixel inside") << "pictures and text" << QPoint(49, 34) << true;
    QTest::newRow("pictures and text, below it") << "pictures and text" << QPoint(20, 35) << false;
    QTest::newRow("other text, last pixel inside") << "Pictures" << QPoint(32, 23) << true;
}

void tst_frmReply::toolbarSends()
{
    QFETCH(QString, style);
    QFETCH(QPoint, release);
    QFETCH(bool, sends);
    writeSettings(style);
    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    QPointer<frmReply> reply =
        openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    reply->txtMessage->setPlainText(QStringLiteral("Agreed."));
    const ButtonFamily family = familyForStyle(toolbarStyleFromWord(style));
    PictureBox *rest = reply->imageToolbar->rest(family, 1);
    PictureBox *hover = reply->imageToolbar->hover(family, 1);
    const QRect restPlace = rest->geometry();

    // Hover: the pointer comes onto the button from the window's background.
    pointerTo(reply, QPoint(150, 62));
    pointerTo(reply, restPlace.center());
    QVERIFY(hover->isVisible());
    QVERIFY(!rest->isVisible());
    QVERIFY(reply->imageToolbar->hoverFlags[1]);
    QVERIFY(reply->imageToolbar->timer->isActive());

    // Press: the pressed look, one pixel up and left, framed.
    mouse(reply, restPlace.center(), true);
    QVERIFY(rest->isVisible());
    QVERIFY(rest->framed());
    QCOMPARE(rest->pos(), restPlace.topLeft() - QPoint(1, 1));
    QVERIFY(!hover->isVisible());

    mouse(reply, release, false);
    QVERIFY(!rest->framed());
    QCOMPARE(rest->geometry(), restPlace);
    if (!sends) {
        QVERIFY(rest->isVisible());
        QVERIFY(!hover->isVisible());
        QVERIFY(reply->isVisible());
        QVERIFY(!reply->isDelivering());
        QTest::qWait(100);
        QVERIFY(bob.connections.isEmpty());
        return;
    }
    QVERIFY(reply->isDelivering());
    QVERIFY(!reply->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(bob.finished(1), deliveryTimeout);
    QCOMPARE(bob.received(), QList<QByteArray>{replyBytes("0", "0", "Re: Budget", "Agreed.")});
    QTRY_VERIFY(reply.isNull());
}

void tst_frmReply::menus()
{
    frmReply *reply = frmReply::instance();
    auto entries = [](QMenu *menu) {
        QStringList list;
        for (QAction *a : menu->actions())
            list.append(a->isSeparator()
                            ? QStringLiteral("-")
                            : a->text() + u'|' + a->shortcut().toString(QKeySequence::PortableText) +
                                  (a->isEnabled() ? "" : " (unavailable)"));
        return list;
    };
    QCOMPARE(reply->mnuFile->title(), QStringLiteral("&File"));
    QCOMPARE(reply->mnuHelp->title(), QStringLiteral("&Help"));
    QCOMPARE(
        entries(reply->mnuFile),
        (QStringList{"&Send Reply Now|Ctrl+S", "Send Reply Later...| (unavailable)", "-", "&Close|Ctrl+Q"}));
    QCOMPARE(entries(reply->mnuHelp), (QStringList{"Dorvane Help...|F1", "&About Dorvane...|"}));
}

void tst_frmReply::commands()
{
    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    QVERIFY(testSupport::writeAll(dir->filePath(QStringLiteral("Dorvane.hlp")), "help"));
    QPointer<frmReply> reply =
        openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    reply->txtMessage->setFocus();

    QTest::keyClick(reply->txtMessage, Qt::Key_F1);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir->filePath(QStringLiteral("Dorvane.hlp")))});
    reply->mnuAbout->trigger();
    QVERIFY(Form::existingSingle<frmAbout>() && Form::existingSingle<frmAbout>()->isVisible());
    Form::existingSingle<frmAbout>()->unload(CloseReason::Code);

    // The logos open the maker's page.
    opened.clear();
    reply->brannockLogo_Click();
    QCOMPARE(opened, QList<QUrl>{QUrl(webPages::makerPage)});

    // The right button on the background, or on a rule, pops the File menu up; a control
    // keeps its click.
    struct Click {
        QPoint at;
        bool popsUp;
    };
    for (const Click &click : {Click{{150, 62}, true}, Click{{150, 27}, true}, Click{{20, 40}, false}}) {
        QWindow *h = reply->windowHandle();
        QTest::mousePress(h, Qt::RightButton, {}, h->mapFromGlobal(reply->client->mapToGlobal(click.at)));
        QCOMPARE(reply->mnuFile->isVisible(), click.popsUp);
        reply->mnuFile->hide();
        QTest::mouseRelease(h, Qt::RightButton, {}, h->mapFromGlobal(reply->client->mapToGlobal(click.at)));
    }

    // Close discards the reply.
    reply->txtMessage->setPlainText(QStringLiteral("Never mind"));
    QTest::keyClick(reply->txtMessage, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!reply || reply->isUnloading());
    QTest::qWait(100);
    QVERIFY(bob.connections.isEmpty());
    QVERIFY(sentFiles().isEmpty());
}

void tst_frmReply::subjectWidthLimit()
{
    frmReply *reply = openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QString());
    QVERIFY(reply);
    QLineEdit *subject = reply->txtSubject;
    subject->clear();
    subject->setFocus();
    const QFontMetrics metrics(reply->font());
    const int limit = subject->width() - 15;
    // Characters go in until the text reaches the limit, none after.
    auto typeMany = [&](char c) {
        for (int i = 0; i < 80; ++i)
            QTest::keyClick(subject, c);
        const QString text = subject->text();
        QVERIFY(metrics.horizontalAdvance(text) >= limit);
        QVERIFY(metrics.horizontalAdvance(text.chopped(1)) < limit);
        QVERIFY(text.endsWith(QLatin1Char(c)));
    };
    typeMany('W');
    const QString full = subject->text();
    QTest::keyClick(subject, Qt::Key_Backspace);
    QCOMPARE(subject->text(), full.chopped(1));
    typeMany('i');
    const QString narrow = subject->text();
    QVERIFY(narrow.startsWith(full.chopped(1)));
    // Pasted text is not limited; Delete still works.
    QApplication::clipboard()->setText(QStringLiteral(" pasted"));
    QTest::keyClick(subject, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(subject->text(), narrow + QStringLiteral(" pasted"));
    QTest::keyClick(subject, Qt::Key_Home);
    QTest::keyClick(subject, Qt::Key_Delete);
    QCOMPARE(subject->text(), narrow.mid(1) + QStringLiteral(" pasted"));
    // Tab moves on.
    QTest::keyClick(subject, Qt::Key_Tab);
    QVERIFY(!subject->hasFocus());
}

// ---- sending ----

// Reply from a message window, type, Ctrl+S: the exact bytes on one connection that the
// window closes, the Sent copy when the settings ask for it, and the window gone.
void tst_frmReply::replyFromMessageWindow_data()
{
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<bool>("mustReply");
    QTest::addColumn<QString>("saveSent");
    QTest::newRow("urgent, SaveSent") << true << false << "SaveSent";
    QTest::newRow("must reply, SaveSent") << false << true << "SaveSent";
    QTest::newRow("neither, NoSave") << false << false << "NoSave";
}

void tst_frmReply::replyFromMessageWindow()
{
    QFETCH(bool, urgent);
    QFETCH(bool, mustReply);
    QFETCH(QString, saveSent);
    writeSettings(QStringLiteral("pictures only"), saveSent);
    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    frmServerWindow *message =
        messageFrom(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    message->mnuReplyTo->trigger();
    QPointer<frmReply> reply = frmReply::instance();
    QVERIFY(reply->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(reply));
    QCOMPARE(reply->windowTitle(), QStringLiteral("Reply To: Bob"));
    reply->chkUrgent->setChecked(urgent);
    reply->chkMustReply->setChecked(mustReply);
    reply->txtMessage->setFocus();
    QTest::keyClicks(reply->txtMessage, QStringLiteral("Fine by me."));
    QTest::keyClick(reply->txtMessage, Qt::Key_Return);
    QTest::keyClicks(reply->txtMessage, QStringLiteral("See you, Bob"));
    QTest::keyClick(reply->txtMessage, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!reply->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(bob.finished(1), deliveryTimeout);
    QCOMPARE(bob.received(), QList<QByteArray>{replyBytes(urgent ? "1" : "0", mustReply ? "1" : "0",
                                                          "Re: Budget", "Fine by me.\r\nSee you, Bob")});
    QTRY_VERIFY(reply.isNull());
    if (saveSent == QLatin1String("NoSave")) {
        QVERIFY(sentFiles().isEmpty());
        return;
    }
    QTRY_COMPARE(sentFiles(), QStringList{"9_4_2026-10_30_15_AM-10.0.0.2.mes"});
    QCOMPARE(sentLines(sentFiles().first()),
             sentCopyHead("Bob", "10.0.0.2", "10:30:15 AM", urgent ? " 1 " : " 0 ", mustReply ? " 1 " : " 0 ",
                          "Re: Budget")
                 << "Fine by me."
                 << "See you, Bob");
}

// The separator in a value that travels before the text (the subject, the own name and address
// from the settings) would scramble the reply: Send refuses it, naming the field; nothing
// connects, nothing is queued or kept in Sent, and the window stays with the reply. In the text
// it goes out and arrives as typed.
void tst_frmReply::separatorBeforeTheText_data()
{
    QTest::addColumn<int>("line"); // of yourdata.dat given the value; 0: the subject box
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notice"); // empty: it goes
    const auto holds = [](const QString &where) {
        return where + " holds \"`~`\", which cannot be sent. Remove it and try again.";
    };
    QTest::newRow("subject") << 0 << "Re: Price `~` list"
                             << "Fine." << holds("The \"Subject\" box");
    QTest::newRow("subject ending with backtick tilde")
        << 0 << "Re: Price `~"
        << "Fine."
        << "The \"Subject\" box ends with \"`~\", which cannot be sent. Remove it and try again.";
    QTest::newRow("own name")
        << 1 << "Me`~`"
        << "Fine."
        << "Your name in the settings"
           " holds \"`~`\", which cannot be sent. Change it in the settings and try again.";
    QTest::newRow("own address")
        << 2 << "`~`10.0.0.12"
        << "Fine."
        << "Your IP address in the settings"
           " holds \"`~`\", which cannot be sent. Change it in the settings and try again.";
    QTest::newRow("in the text") << 0 << "Re: Budget"
                                 << "a`~`b\n`~`" << QString();
}

void tst_frmReply::separatorBeforeTheText()
{
    QFETCH(int, line);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, notice);
    if (line != 0)
        QVERIFY(YourDataLines().set(line, value).set(13, QStringLiteral("SaveSent")).writeTo(dir->path()));
    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    QPointer<frmReply> reply =
        openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    if (line == 0)
        reply->txtSubject->setText(value);
    reply->txtMessage->setPlainText(text);
    frmMessageBox::Mes(QString());
    reply->mnuSend->trigger();
    const QByteArray wireText =
        legacy::toCp1252(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    if (notice.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(bob.finished(1), deliveryTimeout);
        QCOMPARE(bob.received(), QList<QByteArray>{replyBytes("0", "0", "Re: Budget", wireText)});
        QTRY_VERIFY(reply.isNull());
        QTRY_COMPARE(sentFiles().size(), 1);
        QCOMPARE(sentLines(sentFiles().first()).mid(20), (QStringList{"a`~`b", "`~`"}));
        return;
    }
    QTest::qWait(300);
    QVERIFY(bob.connections.isEmpty());
    QVERIFY(testSupport::queuedRecipients(dir->path()).isEmpty());
    QVERIFY(sentFiles().isEmpty());
    QVERIFY(reply && reply->isVisible() && !reply->isDelivering());
    QCOMPARE(frmMessageBox::shownText(), notice);
    QCOMPARE(reply->txtSubject->text(), line == 0 ? value : QStringLiteral("Re: Budget"));
    QCOMPARE(reply->txtMessage->toPlainText(), text);
    if (line != 0)
        return;
    // Mended, it goes.
    reply->txtSubject->setText(QStringLiteral("Re: Price list"));
    reply->mnuSend->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(bob.finished(1), deliveryTimeout);
    QCOMPARE(bob.received(), QList<QByteArray>{replyBytes("0", "0", "Re: Price list", "Fine.")});
}

// A recipient that cannot be reached: one report naming the recipient, the window back with
// the reply, the socket closed, no Sent copy (nothing was connected).
void tst_frmReply::errorReports_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("number"); // 0: the real outcome of the connection
    QTest::addColumn<QString>("report");
    QTest::newRow("refused") << "10.0.0.2" << 0 << "Bob does not have 'Dorvane' running on their computer!";
    QTest::newRow("refused, not in the book")
        << "10.0.0.12" << 0 << "10.0.0.12 does not have 'Dorvane' running on their computer!";
    QTest::newRow("unresolvable name")
        << "nosuchhost.invalid" << 0
        << "Your setting for nosuchhost.invalid are incorrect or their IP address is not on the network!";
    QTest::newRow("several addresses")
        << "10.0.0.1,10.0.0.3" << 0
        << "Your setting for 10.0.0.1,10.0.0.3 are incorrect or their IP address is not on the network!";
    QTest::newRow("unreachable") << "10.0.0.99" << 0
                                 << "The address 10.0.0.99 for Dan does not exist on your network!";
    QTest::newRow("101st entry of the book")
        << "10.0.1.100" << 0 << "The address 10.0.1.100 for Person 100 does not exist on your network!";
    QTest::newRow("102nd entry, not read")
        << "10.0.1.101" << 0 << "The address 10.0.1.101 does not exist on your network!";
    QTest::newRow("host not found")
        << "10.0.0.1" << 11004
        << "Your setting for Ann are incorrect or their IP address is not on the network!";
    QTest::newRow("time-out") << "10.0.0.1" << 10060
                              << "The address 10.0.0.1 for Ann does not exist on your network!";
    QTest::newRow("other") << "10.0.0.1" << 10054 << "10054 The remote host closed the connection";
}

void tst_frmReply::errorReports()
{
    QFETCH(QString, to);
    QFETCH(int, number);
    QFETCH(QString, report);
    Recipient ann, carl; // running, but only reached when a case raises its error itself
    QVERIFY(ann.listen(QStringLiteral("10.0.0.1")));
    QVERIFY(carl.listen(QStringLiteral("10.0.0.3")));
    frmReply *reply = openReply(QStringLiteral("Someone"), to, QStringLiteral("Budget"));
    QVERIFY(reply);
    reply->chkUrgent->setChecked(true);
    reply->txtMessage->setPlainText(QStringLiteral("Still here?"));
    reply->mnuSend->trigger();
    QVERIFY(!reply->isVisible());
    if (number != 0) {
        QVERIFY(reply->delivery());
        // Once the reply is queued, the connection is under way.
        QSignalSpy queued(reply->delivery(), &Delivery::queued);
        QVERIFY(queued.wait());
        reply->delivery()->winsock_Error(number, QStringLiteral("The remote host closed the connection"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(frmMessageBox::shownText(), report, deliveryTimeout);
    QVERIFY(reply->isVisible());
    QVERIFY(!reply->isDelivering());
    QCOMPARE(reply->txtSubject->text(), QStringLiteral("Re: Budget"));
    QCOMPARE(reply->txtMessage->toPlainText(), QStringLiteral("Still here?"));
    QVERIFY(reply->chkUrgent->isChecked());
    QTest::qWait(100);
    QVERIFY(sentFiles().isEmpty());
    QVERIFY(carl.connections.isEmpty());
    if (number == 0)
        QVERIFY(ann.connections.isEmpty());
    // Further Reply commands fill this window again.
    QCOMPARE(frmReply::instance(), reply);
}

void tst_frmReply::sendAgainAfterFailure()
{
    QPointer<frmReply> reply =
        openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    reply->txtMessage->setPlainText(QStringLiteral("Second try"));
    reply->mnuSend->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(reply->isVisible(), deliveryTimeout);
    QCOMPARE(frmMessageBox::shownText(),
             QStringLiteral("Bob does not have 'Dorvane' running on their computer!"));

    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    reply->mnuSend->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(bob.finished(1), deliveryTimeout);
    QCOMPARE(bob.received(), QList<QByteArray>{replyBytes("0", "0", "Re: Budget", "Second try")});
    QTRY_VERIFY(reply.isNull());
    QTRY_COMPARE(sentFiles(), QStringList{"9_4_2026-10_30_15_AM-10.0.0.2.mes"});
}

// A recipient that reads the whole reply but resets the connection, or never closes it: the
// reply is not delivered (no Sent copy), the window comes back with a notice, and a second
// Send to a recipient that closes in order delivers it.
void tst_frmReply::unconfirmedReplyComesBack_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("reset after reading") << int(testSupport::FakePeer::Ending::Reset);
    QTest::newRow("never closes") << int(testSupport::FakePeer::Ending::Hold);
}

void tst_frmReply::unconfirmedReplyComesBack()
{
    QFETCH(int, ending);
    context->options().recipientCloseTimeoutMs = 1500;
    QPointer<frmReply> reply =
        openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    reply->txtMessage->setPlainText(QStringLiteral("Kept?"));
    {
        testSupport::FakePeer bob{testSupport::FakePeer::Ending(ending)};
        QVERIFY(bob.listen(QStringLiteral("10.0.0.2"), 9001));
        reply->mnuSend->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(reply && reply->isVisible(), deliveryTimeout);
        QCOMPARE(bob.received(), QList<QByteArray>{replyBytes("0", "0", "Re: Budget", "Kept?")});
    }
    QCOMPARE(frmMessageBox::shownText(),
             QStringLiteral("The message to Bob was not delivered: their computer did not confirm that it "
                            "received it."));
    QVERIFY(!reply->isDelivering());
    QCOMPARE(reply->txtMessage->toPlainText(), QStringLiteral("Kept?"));
    QVERIFY(sentFiles().isEmpty());
    // The reply stays queued for Bob while the window holds it; delivered, it leaves the queue.
    const auto queued = [this] { return testSupport::queuedRecipients(dir->path()); };
    QTRY_COMPARE(queued(), QStringList{"10.0.0.2"});

    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    reply->mnuSend->trigger();
    // The held entry goes only once the new delivery's own entry is kept: Bob stays queued, for a
    // moment twice.
    const QStringList sending = queued();
    QVERIFY2(!sending.isEmpty() && sending.size() <= 2 &&
                 sending.count(QStringLiteral("10.0.0.2")) == sending.size(),
             qPrintable(sending.join(u',')));
    QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), deliveryTimeout);
    QTRY_VERIFY(bob.finished(1));
    // The Sent copy and the queue's change come from the end's disk work, after the window went.
    QTRY_COMPARE(sentFiles(), QStringList{"9_4_2026-10_30_15_AM-10.0.0.2.mes"});
    QTRY_COMPARE(queued(), QStringList());
}

// A reply that came back undelivered stays queued until the user has decided: closing its
// window (File > Close or the close box) asks; No keeps the window open and the reply queued, Yes
// takes it out and closes. The program's own close asks nothing and keeps it queued.
void tst_frmReply::closingAReplyNotDeliveredAsks_data()
{
    QTest::addColumn<QString>("close");
    QTest::newRow("File > Close") << QStringLiteral("menu");
    QTest::newRow("close box") << QStringLiteral("box");
    QTest::newRow("closed by the program") << QStringLiteral("program");
}

void tst_frmReply::closingAReplyNotDeliveredAsks()
{
    QFETCH(QString, close);
    testSupport::QuestionAnswers questions;
    context->setDialogs(&questions);
    QPointer<frmReply> reply =
        openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    reply->mnuSend->trigger(); // nobody listens at 10.0.0.2
    QTRY_VERIFY_WITH_TIMEOUT(reply && reply->isVisible(), deliveryTimeout);
    const auto queued = [this] { return testSupport::queuedRecipients(dir->path()); };
    // The entry kept for Bob; the reply's own leaves with the end's disk work.
    QTRY_COMPARE(queued(), QStringList{"10.0.0.2"});
    const auto closeWindow = [&] {
        if (close == QStringLiteral("menu"))
            reply->mnuClose->trigger();
        else if (close == QStringLiteral("box"))
            reply->close();
        else
            reply->unload(CloseReason::Code);
    };
    if (close == QStringLiteral("program")) {
        closeWindow();
        QVERIFY(questions.asked.isEmpty());
        QVERIFY(!reply || reply->isUnloading());
        QCOMPARE(queued(), QStringList{"10.0.0.2"});
        context->setDialogs(nullptr);
        return;
    }
    questions.answers = {QMessageBox::No};
    closeWindow();
    QCOMPARE(questions.asked,
             QStringList{"This message has not been delivered to every recipient. Discard it?"});
    QVERIFY(reply && !reply->isUnloading() && reply->isVisible());
    QCOMPARE(queued(), QStringList{"10.0.0.2"});
    questions.answers = {QMessageBox::Yes};
    closeWindow();
    QCOMPARE(questions.asked.size(), 2);
    QVERIFY(!reply || reply->isUnloading());
    QTRY_COMPARE(queued(), QStringList());
    context->setDialogs(nullptr);
}

// The second Sent copy of the same second to the same address takes the next free second.
void tst_frmReply::twoRepliesInOneSecond()
{
    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    for (const char *text : {"One", "Two"}) {
        QPointer<frmReply> reply =
            openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
        QVERIFY(reply);
        reply->txtMessage->setPlainText(QString::fromLatin1(text));
        reply->mnuSend->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), deliveryTimeout);
    }
    QTRY_VERIFY(bob.finished(2));
    QTRY_COMPARE(sentFiles(),
                 (QStringList{"9_4_2026-10_30_15_AM-10.0.0.2.mes", "9_4_2026-10_30_16_AM-10.0.0.2.mes"}));
    const QStringList head = sentCopyHead("Bob", "10.0.0.2", "10:30:15 AM", " 0 ", " 0 ", "Re: Budget");
    QCOMPARE(sentLines(sentFiles().at(0)), QStringList(head) << "One");
    QCOMPARE(sentLines(sentFiles().at(1)), QStringList(head) << "Two");
}

// A Reply while a reply is still connecting gets a fresh window; the reply in flight goes out
// as it was when Send was pressed.
void tst_frmReply::secondReplyWhileConnecting()
{
    Recipient bob, carl;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    QVERIFY(carl.listen(QStringLiteral("10.0.0.3")));
    frmServerWindow *fromBob =
        messageFrom(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    frmServerWindow *fromCarl =
        messageFrom(QStringLiteral("Carl"), QStringLiteral("10.0.0.3"), QStringLiteral("Lunch"));

    fromBob->mnuReplyTo_Click();
    QPointer<frmReply> first = frmReply::instance();
    first->txtMessage->setPlainText(QStringLiteral("First answer"));
    first->mnuSend->trigger();
    QVERIFY(first->isDelivering());

    fromCarl->mnuReplyTo_Click(); // before the first connection is made
    QPointer<frmReply> second = frmReply::instance();
    QVERIFY(second != first);
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
    QCOMPARE(second->windowTitle(), QStringLiteral("Reply To: Carl"));
    QCOMPARE(second->txtSubject->text(), QStringLiteral("Re: Lunch"));
    QVERIFY(second->txtMessage->toPlainText().isEmpty());
    QCOMPARE(first->toAddress, QStringLiteral("10.0.0.2"));
    QCOMPARE(first->txtSubject->text(), QStringLiteral("Re: Budget"));
    // A further Reply finds the open window, not the one in flight and not a third one.
    QCOMPARE(frmReply::instance(), second.data());

    second->chkUrgent->setChecked(true);
    second->txtMessage->setPlainText(QStringLiteral("Second answer"));
    second->mnuSend->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(bob.finished(1) && carl.finished(1), deliveryTimeout);
    QCOMPARE(bob.received(), QList<QByteArray>{replyBytes("0", "0", "Re: Budget", "First answer")});
    QCOMPARE(carl.received(), QList<QByteArray>{replyBytes("1", "0", "Re: Lunch", "Second answer")});
    QTRY_VERIFY(first.isNull() && second.isNull());
    QTRY_COMPARE(sentFiles(),
                 (QStringList{"9_4_2026-10_30_15_AM-10.0.0.2.mes", "9_4_2026-10_30_15_AM-10.0.0.3.mes"}));
}

void tst_frmReply::sentCopyFailureIsReported()
{
    QVERIFY(QDir(dir->filePath(QStringLiteral("OldMessages/Sent"))).removeRecursively());
    QVERIFY(testSupport::writeAll(dir->filePath(QStringLiteral("OldMessages/Sent")), "not a folder"));
    Recipient bob;
    QVERIFY(bob.listen(QStringLiteral("10.0.0.2")));
    QPointer<frmReply> reply =
        openReply(QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("Budget"));
    QVERIFY(reply);
    reply->mnuSend->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(bob.finished(1), deliveryTimeout);
    // Written once the sender has seen the recipient's close, a moment after the recipient closed.
    QTRY_VERIFY(frmMessageBox::shownText().startsWith(QStringLiteral("The Sent copy could not be saved: ")));
    QTRY_VERIFY(reply.isNull());
}

QTEST_MAIN(tst_frmReply)
#include "tst_frmReply.moc"
