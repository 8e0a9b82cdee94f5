// Announcing a message window by style, its sound, its closing rules, the password on
// restoring a minimised window, and its fixed size. Sounds go to a wave player that writes
// what it plays into a file; the message file is a real one in a temporary program folder.
#include "app/frmServer.h"
#include "common/netns.h"
#include "common/promptAnswers.h"
#include "common/serverHarness.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "messages/frmCounterBox.h"
#include "messages/frmServerWindow.h"
#include "net/receiver.h"
#include "platform/PlainTextView.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "settings/frmPassword.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/messageFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using testSupport::ArrivingMessage;
using testSupport::PromptAnswers;
using testSupport::YourDataLines;

namespace
{

// A mono 8-bit wave file of 4000 frames, every sample the given byte.
QByteArray waveOf(char sample)
{
    // 4000 frames at 8000 frames per second make half a second of sound.
    const int frames = 4000;
    QByteArray data(frames, sample);
    QByteArray w;
    // Writes v little-endian, low byte first, as RIFF requires.
    auto u32 = [&](quint32 v) {
        for (int k = 0; k < 4; ++k)
            w.append(char((v >> (8 * k)) & 0xff));
    };
    auto u16 = [&](quint16 v) {
        w.append(char(v & 0xff));
        w.append(char(v >> 8));
    };
    w.append("RIFF");
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the fmt chunk with its
    // header and 8 for the data header, plus the frames, so 36 + 4000 = 4036.
    u32(36 + frames);
    w.append("WAVEfmt ");
    u32(16);
    u16(1);    // PCM
    u16(1);    // mono
    u32(8000); // frames per second
    // Bytes per second are 8000 frames × 1 channel × 1 byte.
    u32(8000);
    // Block align is one byte per frame, and the next field gives 8 bits per sample.
    u16(1);
    u16(8);
    w.append("data");
    // The data chunk size is in bytes, one byte per frame.
    u32(frames);
    w.append(data);
    return w;
}

// The two sample bytes differ, so a run of either one in the recorded output shows which file was
// played.
const char normalSample = 0x30;
const char urgentSample = 0x50;

} // namespace

// Each test gets a fresh program folder and context from init; cleanup unloads every window and
// form except the startup window, so the next test starts with none.
class tst_announce : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void styles_data();
    void styles();
    void countsAndBlinks();
    void arrivalWithoutWindow_data();
    void arrivalWithoutWindow();
    void arrivalNotStored_data();
    void arrivalNotStored();
    void closing_data();
    void closing();
    void closeBoxAfterAcknowledge();
    void closeBoxWhenFileIsGone();
    void restoreAsksPassword();
    void restoreReportedAgainWhilePromptAsks_data();
    void restoreReportedAgainWhilePromptAsks();
    void restoreWithoutPassword();
    void fixedSize();

private:
    // Builds a window for the message, saves the message as a new file in the program folder and
    // points the window at that file; it neither shows the window nor plays a sound.
    frmServerWindow *arrive(const ArrivingMessage &m = ArrivingMessage());
    // The wave device set in init writes every played sound into this file.
    QString played() const { return QDir(soundDir.path()).filePath(QStringLiteral("played.wav")); }
    // Which of the two sounds the player wrote: "normal", "urgent" or "" for none.
    QString soundPlayed() const;

    // This folder lives for the whole run and holds both wave files and the recorded output.
    QTemporaryDir soundDir;
    // The current test's program folder, made in init and deleted in cleanup.
    QTemporaryDir *dir = nullptr;
    QString normalWav, urgentWav;
    // QPointer lets cleanup skip windows that are already deleted, such as those the "folder"
    // style removes.
    QList<QPointer<frmServerWindow>> windows;
    // Reset in cleanup before dir is deleted, because the context uses that folder.
    std::unique_ptr<ProgramContext> context; // one per test
};

void tst_announce::initTestCase()
{
    QVERIFY(soundDir.isValid());
    normalWav = QDir(soundDir.path()).filePath(QStringLiteral("normal.wav"));
    urgentWav = QDir(soundDir.path()).filePath(QStringLiteral("urgent.wav"));
    QVERIFY(testSupport::writeAll(normalWav, waveOf(normalSample)));
    QVERIFY(testSupport::writeAll(urgentWav, waveOf(urgentSample)));
}

void tst_announce::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    // OldMessages must exist before messages are saved, and the stored-file checks look in it.
    QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("OldMessages")));
    ProgramOptions options;
    options.mainDir = dir->path();
    // The "file:" device makes the player write what it plays into played(), so a test can read
    // the sound back.
    options.waveDevice = QStringLiteral("file:FILE=%1,FORMAT=wav").arg(played());
    context = std::make_unique<ProgramContext>(options);
    // Confirms that the context took the device.
    QCOMPARE(program().wavePlayer().device(), options.waveDevice);
    testSupport::startupWindow();
    // Every test starts with no password given.
    programState().pEntered = false;
    // Removes the previous test's recording, so an empty read means nothing was played.
    QFile::remove(played());
}

void tst_announce::cleanup()
{
    // With pEntered true, a minimised "min" window no longer refuses to close, as the closing rows
    // show.
    programState().pEntered = true;
    for (const auto &w : windows)
        if (w) {
            // Clearing the must-reply flag keeps a window from refusing the unload with a notice.
            w->mustReply = Flag(false);
            w->unload(CloseReason::Code);
        }
    windows.clear();
    // Other forms, such as the counter box, a message box or the password prompt, are unloaded
    // too; the startup window stays for the next test.
    for (Form *f : Form::forms())
        if (f != testSupport::startupWindow())
            f->unload(CloseReason::Code);
    // Runs deferred deletions now, so the windows are gone before the context and folder they use
    // are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    programState().pEntered = false;
    context.reset();
    delete dir;
    dir = nullptr;
}

frmServerWindow *tst_announce::arrive(const ArrivingMessage &m)
{
    auto *w = new frmServerWindow;
    windows.append(w);
    m.fill(w);
    const Message stored = w->message();
    // The new file ends in ".unr", the unread state that a user close renames to ".mes".
    const Result<QString> saved = messageFile::saveNewMessage(dir->path(), stored);
    // A failed save only warns, and outfile is then left empty.
    if (!saved.ok())
        qWarning() << saved.error();
    w->outfile = saved.ok() ? saved.value() : QString();
    w->move(100, 100);
    return w;
}

QString tst_announce::soundPlayed() const
{
    // The sound plays on after PlayWav has returned.
    if (!program().wavePlayer().waitUntilDone(10000))
        return QStringLiteral("still playing");
    // The file is read only after the player is done, so it holds the whole sound.
    const QByteArray bytes = testSupport::readAll(played());
    if (bytes.isEmpty())
        return QString();
    // Urgent is looked for first. A run of 1000 equal bytes is longer than the 44-byte header, so
    // it can only come from the samples.
    if (bytes.contains(QByteArray(1000, urgentSample)))
        return QStringLiteral("urgent");
    if (bytes.contains(QByteArray(1000, normalSample)))
        return QStringLiteral("normal");
    // Something was written, but it matches neither sound.
    return QStringLiteral("other");
}

void tst_announce::styles_data()
{
    // "urgent" is "1" or "". A sound column set to "set" means the matching wave file, and any
    // other value is written to the line as a keyword. "ending" is the message file's ending after
    // the announcement.
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("urgent");
    QTest::addColumn<QString>("normalSound"); // "set" or the keyword
    QTest::addColumn<QString>("urgentSound");
    QTest::addColumn<QString>("window"); // shown, minimised, hidden, gone
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("sound");
    QTest::newRow("popUp") << "popUp"
                           << ""
                           << "set"
                           << "set"
                           << "shown"
                           << ""
                           << ".unr"
                           << "normal";
    QTest::newRow("popUp urgent") << "popUp"
                                  << "1"
                                  << "set"
                                  << "set"
                                  << "shown"
                                  << ""
                                  << ".unr"
                                  << "urgent";
    // "PopUp" differs from "popUp" only in case, and it is announced like popUp.
    QTest::newRow("other text is popUp") << "PopUp"
                                         << ""
                                         << "set"
                                         << "set"
                                         << "shown"
                                         << ""
                                         << ".unr"
                                         << "normal";
    QTest::newRow("min") << "min"
                         << ""
                         << "set"
                         << "set"
                         << "minimised"
                         << ""
                         << ".unr"
                         << "normal";
    // In countBox, the window stays hidden and the counter box shows "1".
    QTest::newRow("countBox") << "countBox"
                              << ""
                              << "set"
                              << "set"
                              << "hidden"
                              << "1"
                              << ".unr"
                              << "normal";
    QTest::newRow("countBox urgent") << "countBox"
                                     << "1"
                                     << "set"
                                     << "set"
                                     << "hidden"
                                     << "1"
                                     << ".unr"
                                     << "urgent";
    // In folder, the window is deleted, the file is renamed to ".mes" and nothing plays, urgent or
    // not.
    QTest::newRow("folder urgent") << "folder"
                                   << "1"
                                   << "set"
                                   << "set"
                                   << "gone"
                                   << "1"
                                   << ".mes"
                                   << "";
    QTest::newRow("folder") << "folder"
                            << ""
                            << "set"
                            << "set"
                            << "gone"
                            << "1"
                            << ".mes"
                            << "";
    // With the urgent sound switched off, an urgent message plays nothing; the normal sound does
    // not take its place.
    QTest::newRow("urgent switched off") << "popUp"
                                         << "1"
                                         << "set"
                                         << "noUrgentSound"
                                         << "shown"
                                         << ""
                                         << ".unr"
                                         << "";
    QTest::newRow("normal switched off") << "popUp"
                                         << ""
                                         << "noSound"
                                         << "set"
                                         << "shown"
                                         << ""
                                         << ".unr"
                                         << "";
    // Switching off the normal sound leaves the urgent sound playing.
    QTest::newRow("urgent with normal off") << "popUp"
                                            << "1"
                                            << "noSound"
                                            << "set"
                                            << "shown"
                                            << ""
                                            << ".unr"
                                            << "urgent";
}

void tst_announce::styles()
{
    QFETCH(QString, style);
    QFETCH(QString, urgent);
    QFETCH(QString, normalSound);
    QFETCH(QString, urgentSound);
    QFETCH(QString, window);
    QFETCH(QString, counter);
    QFETCH(QString, ending);
    QFETCH(QString, sound);
    YourDataLines()
        .set(3, normalSound == "set" ? normalWav : normalSound)
        .set(4, urgentSound == "set" ? urgentWav : urgentSound)
        .set(5, style)
        .writeTo(dir->path());
    ArrivingMessage m;
    m.urgent = urgent;
    QPointer<frmServerWindow> w = arrive(m);
    const QString unread = w->outfile;
    QVERIFY(unread.endsWith(".unr"));
    // ShowMessage announces the message by style, then PlayWav plays whatever sound the style and
    // urgency call for.
    w->ShowMessage();
    w->PlayWav();
    // Runs deferred deletions, so a window the style deleted is really gone and the QPointer reads
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (window == "gone") {
        QVERIFY(!w);
        QVERIFY(Form::formsWithTag(QStringLiteral("ServerWindow")).isEmpty());
    } else {
        QVERIFY(w);
        QCOMPARE(w->isVisible(), window != "hidden");
        QCOMPARE(w->isMinimized(), window == "minimised");
    }
    frmCounterBox *box = Form::existingSingle<frmCounterBox>();
    if (counter.isEmpty()) {
        QVERIFY(!box);
    } else {
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->messages->text(), counter);
        // The counter blinks only for an urgent message.
        QCOMPARE(box->timer->isActive(), urgent == "1");
    }
    // Swaps the four-character ".unr" ending for the expected one.
    const QString expected = unread.left(unread.size() - 4) + ending;
    QVERIFY2(QFile::exists(expected), qPrintable(expected));
    // The unread file is renamed, not copied.
    if (ending == ".mes")
        QVERIFY(!QFile::exists(unread));
    QCOMPARE(soundPlayed(), sound);
}

void tst_announce::countsAndBlinks()
{
    YourDataLines().set(5, "countBox").writeTo(dir->path());
    // Only the second of the four messages is urgent.
    const QStringList urgents{"", "1", "", ""};
    for (int k = 0; k < urgents.size(); ++k) {
        ArrivingMessage m;
        m.urgent = urgents[k];
        frmServerWindow *w = arrive(m);
        w->ShowMessage();
        w->PlayWav();
        frmCounterBox *box = Form::existingSingle<frmCounterBox>();
        QVERIFY(box);
        QCOMPARE(box->messages->text(), QString::number(k + 1));
        // Before any urgent message the count is blue and still. Once an urgent message has been
        // counted, it stays red and blinking while later normal ones arrive.
        const bool red = k >= 1;
        QCOMPARE(box->messages->palette().color(QPalette::WindowText),
                 red ? QColor(255, 0, 0) : QColor(0, 0, 192));
        QCOMPARE(box->timer->isActive(), red);
    }
    frmCounterBox *box = Form::existingSingle<frmCounterBox>();
    // Checked after the loop: each blink step lasts half a second.
    QCOMPARE(box->timer->interval(), 500);
    // The count blinks.
    QTRY_VERIFY_WITH_TIMEOUT(box->messages->isHidden(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!box->messages->isHidden(), 5000);
    // The windows wait hidden.
    for (Form *f : Form::formsWithTag(QStringLiteral("ServerWindow")))
        QVERIFY(!f->isVisible());
}

// In the counter-box styles a message that arrives is stored, counted and (in "countBox") sounded
// without any window: one that could not be set up is never asked for.
void tst_announce::arrivalWithoutWindow_data()
{
    // Only the styles that count without a window appear here; "ending" is the ending of the one
    // stored file.
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("urgent");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("sound");
    QTest::newRow("countBox") << "countBox"
                              << "0"
                              << ".unr"
                              << "normal";
    QTest::newRow("countBox urgent") << "countBox"
                                     << "1"
                                     << ".unr"
                                     << "urgent";
    QTest::newRow("folder") << "folder"
                            << "0"
                            << ".mes"
                            << "";
    QTest::newRow("folder urgent") << "folder"
                                   << "1"
                                   << ".mes"
                                   << "";
}

void tst_announce::arrivalWithoutWindow()
{
    QFETCH(QString, style);
    QFETCH(QString, urgent);
    QFETCH(QString, ending);
    QFETCH(QString, sound);
    YourDataLines().set(3, normalWav).set(4, urgentWav).set(5, style).writeTo(dir->path());
    // The next window set-up will fail. A requested window would hit that failure, and the empty
    // message-box text checked below shows that none was reported.
    program().failNextWindowSetUps(1);
    // The separator placed between the wire fields.
    const QString S = QStringLiteral("`~`");
    // There are 19 fields: sender, address, the urgent value under test, a "0", the subject, six
    // empty values, seven flags with only the first set, and the text.
    const QStringList fields{
        "Bob", "10.0.0.5", urgent, "0", "Budget",           "", "", "", "", "", "", "1", "0", "0",
        "0",   "0",        "0",    "0", "Please call back."};
    // The listener stores it and hands it to the start-up window.
    Receiver receiver(dir->path(), 0, GathererLimits(), {});
    QObject::connect(&receiver, &Receiver::messageReceived, frmServer::instance(),
                     &frmServer::announceReceived);
    QVERIFY(receiver.Listen());
    // The joined fields are sent as Latin-1 bytes in one exchange.
    const auto sent = testSupport::tcpExchange(QString(), QHostAddress(QHostAddress::LocalHost),
                                               receiver.LocalPort(), fields.join(S).toLatin1(), true);
    // Here the receiver closes the connection itself once it has taken the message.
    QVERIFY(sent.closedByPeer);
    // The counter box appears only after the message has passed through the event loop, hence the
    // wait.
    QTRY_VERIFY(Form::existingSingle<frmCounterBox>());
    // Clears the failure count, so no later window set-up fails.
    program().failNextWindowSetUps(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(Form::formsWithTag(QStringLiteral("ServerWindow")).isEmpty());
    QCOMPARE(frmMessageBox::shownText(), QString());
    frmCounterBox *box = Form::existingSingle<frmCounterBox>();
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->messages->text(), QStringLiteral("1"));
    QCOMPARE(box->timer->isActive(), urgent == "1");
    // Hidden files are listed too; exactly one message file must exist, with the style's ending.
    const QStringList stored =
        QDir(QDir(dir->path()).filePath(QStringLiteral("OldMessages"))).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(stored.size(), 1);
    QVERIFY2(stored.first().endsWith(ending), qPrintable(stored.first()));
    QCOMPARE(soundPlayed(), sound);
}

// A message that arrives and cannot be stored (its data does not reach the disk) exists only in
// its window: shown whatever the style, counted nowhere, no file left, and its sound played as its
// style plays sounds: never in the "folder" style.
void tst_announce::arrivalNotStored_data()
{
    // The countBox row checks that a counter-box style shows a window when the message is not
    // stored.
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("urgent");
    QTest::addColumn<QString>("sound");
    QTest::newRow("popUp") << "popUp"
                           << "0"
                           << "normal";
    QTest::newRow("min") << "min"
                         << "0"
                         << "normal";
    QTest::newRow("countBox urgent") << "countBox"
                                     << "1"
                                     << "urgent";
    QTest::newRow("folder") << "folder"
                            << "0"
                            << "";
    QTest::newRow("folder urgent") << "folder"
                                   << "1"
                                   << "";
}

void tst_announce::arrivalNotStored()
{
    QFETCH(QString, style);
    QFETCH(QString, urgent);
    QFETCH(QString, sound);
    YourDataLines().set(3, normalWav).set(4, urgentWav).set(5, style).writeTo(dir->path());
    const QString S = QStringLiteral("`~`");
    const QStringList fields{
        "Bob", "10.0.0.5", urgent, "0", "Budget",           "", "", "", "", "", "", "1", "0", "0",
        "0",   "0",        "0",    "0", "Please call back."};
    Receiver receiver(dir->path(), 0, GathererLimits(), {});
    QObject::connect(&receiver, &Receiver::messageReceived, frmServer::instance(),
                     &frmServer::announceReceived);
    QVERIFY(receiver.Listen());
    // Data syncs fail while this object lives, so the message cannot reach the disk; the optional
    // lets the failure end partway through the test.
    std::optional<testSupport::FailingSyncs> failing(std::in_place, legacy::SyncKind::Data);
    const auto sent = testSupport::tcpExchange(QString(), QHostAddress(QHostAddress::LocalHost),
                                               receiver.LocalPort(), fields.join(S).toLatin1(), true);
    // Unlike arrivalWithoutWindow, where the receiver closes the connection, here the connection
    // is reset.
    QVERIFY(sent.reset);
    QTRY_COMPARE(Form::formsWithTag(QStringLiteral("ServerWindow")).size(), 1);
    // Ends the failing syncs once the window exists.
    failing.reset();
    auto *w = qobject_cast<frmServerWindow *>(Form::formsWithTag(QStringLiteral("ServerWindow")).first());
    QVERIFY(w);
    // Added to the list so that cleanup unloads it.
    windows.append(w);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    // No file name is set, so the window holds the only copy.
    QVERIFY(w->outfile.isEmpty());
    QCOMPARE(w->txtMessage->toPlainText(), QStringLiteral("Please call back."));
    QVERIFY(!Form::existingSingle<frmCounterBox>());
    // The notice names the sender.
    QVERIFY2(
        frmMessageBox::shownText().startsWith(QStringLiteral("The message from Bob could not be saved.\n")),
        qPrintable(frmMessageBox::shownText()));
    QCOMPARE(
        QDir(QDir(dir->path()).filePath(QStringLiteral("OldMessages"))).entryList(QDir::Files | QDir::Hidden),
        QStringList());
    QCOMPARE(soundPlayed(), sound);
}

void tst_announce::closing_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("mustReply");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("pEntered");
    QTest::addColumn<QString>("lowMemory");
    // "reason" is a CloseReason as an int; "closes" says whether the close went through, "notice"
    // gives the expected message-box text and "ending" the file's ending afterwards.
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("ending");
    const int user = int(CloseReason::User), code = int(CloseReason::Code),
              session = int(CloseReason::Session);
    const QString ack = QStringLiteral("You must acknowledge or reply to this message!");
    // A user close of a plain popUp window renames the file to ".mes"; a close from code or at
    // session end leaves it ".unr".
    QTest::newRow("close box") << "popUp"
                               << "0" << false << false << "" << user << true << ""
                               << ".mes";
    QTest::newRow("from code") << "popUp"
                               << "0" << false << false << "" << code << true << ""
                               << ".unr";
    QTest::newRow("session end") << "popUp"
                                 << "0" << false << false << "" << session << true << ""
                                 << ".unr";
    // Must-acknowledge refuses every close reason, even the session end, and shows the notice.
    QTest::newRow("must acknowledge, close box")
        << "popUp"
        << "1" << false << false << "" << user << false << ack << ".unr";
    QTest::newRow("must acknowledge, shut-down")
        << "popUp"
        << "1" << false << false << "" << code << false << ack << ".unr";
    QTest::newRow("must acknowledge, session")
        << "countBox"
        << "1" << false << false << "" << session << false << ack << ".unr";
    // A minimised "min" window silently refuses to close without a password; once a password is
    // given it closes and the file becomes ".mes".
    QTest::newRow("min minimised, no password given") << "min"
                                                      << "0" << true << false << "" << user << false << ""
                                                      << ".unr";
    QTest::newRow("min minimised, shut-down") << "min"
                                              << "1" << true << false << "" << code << false << ""
                                              << ".unr";
    QTest::newRow("min minimised, password given") << "min"
                                                   << "0" << true << true << "" << user << true << ""
                                                   << ".mes";
    QTest::newRow("min restored") << "min"
                                  << "0" << false << false << "" << user << true << ""
                                  << ".mes";
    // Low memory lets a must-acknowledge window close, but the file stays unread.
    QTest::newRow("low memory") << "popUp"
                                << "1" << false << false << "lowMem" << user << true << ""
                                << ".unr";
    // In the "folder" style, the close box closes the window even with must-reply set, and the
    // file stays unread.
    QTest::newRow("folder leaves the file") << "folder"
                                            << "1" << false << false << "" << user << true << ""
                                            << ".unr";
}

void tst_announce::closing()
{
    QFETCH(QString, style);
    QFETCH(QString, mustReply);
    QFETCH(bool, minimised);
    QFETCH(bool, pEntered);
    QFETCH(QString, lowMemory);
    QFETCH(int, reason);
    QFETCH(bool, closes);
    QFETCH(QString, notice);
    QFETCH(QString, ending);
    YourDataLines().set(5, style).writeTo(dir->path());
    ArrivingMessage m;
    m.mustReply = mustReply;
    QPointer<frmServerWindow> w = arrive(m);
    const QString unread = w->outfile;
    // ShowMessage minimises only in "min"; the other rows use show(), so the window appears
    // without an announcement or a sound.
    if (minimised)
        w->ShowMessage(); // "min" only
    else
        w->show();
    // A minimised window need not be exposed, so a failed wait is accepted in that case.
    QVERIFY(QTest::qWaitForWindowExposed(w) || minimised);
    QCOMPARE(w->isMinimized(), minimised);
    programState().pEntered = pEntered;
    w->lowMemory = lowMemory == QLatin1String("lowMem");
    bool closed;
    if (reason == int(CloseReason::User)) {
        // close() goes through the close event as the close box does; the window counts as closed
        // if it is deleted or unloading.
        w->close(); // the close box
        closed = !w || w->isUnloading();
    } else {
        // unload reports whether it went through.
        closed = w->unload(CloseReason(reason));
    }
    QCOMPARE(closed, closes);
    QCOMPARE(frmMessageBox::shownText(), notice);
    // A refused close leaves the window showing.
    if (!closes)
        QVERIFY(w && w->isVisible());
    QVERIFY(QFile::exists(unread.left(unread.size() - 4) + ending));
}

void tst_announce::closeBoxAfterAcknowledge()
{
    ArrivingMessage m;
    m.mustReply = QStringLiteral("1");
    QPointer<frmServerWindow> w = arrive(m);
    const QString unread = w->outfile;
    w->ShowMessage();
    // The first click on the close box is refused, and the notice is shown.
    w->close();
    QVERIFY(w && !w->isUnloading());
    QCOMPARE(frmMessageBox::shownText(), QStringLiteral("You must acknowledge or reply to this message!"));
    // Every refused request says it again.
    if (frmMessageBox *box = Form::existingSingle<frmMessageBox>())
        box->unload(CloseReason::Code);
    w->close();
    QCOMPARE(frmMessageBox::shownText(), QStringLiteral("You must acknowledge or reply to this message!"));
    // Clearing mustReply stands for acknowledging the message.
    w->mustReply = Flag(false); // acknowledged
    w->close();
    QVERIFY(!w || w->isUnloading());
    // The unread file has been renamed to ".mes".
    QVERIFY(!QFile::exists(unread));
    QVERIFY(QFile::exists(unread.left(unread.size() - 4) + ".mes"));
}

void tst_announce::closeBoxWhenFileIsGone()
{
    QPointer<frmServerWindow> w = arrive();
    w->ShowMessage();
    // The file is removed while the window is showing.
    QVERIFY(QFile::remove(w->outfile));
    // The close still goes through and reports the missing file.
    w->close();
    QVERIFY(!w || w->isUnloading());
    QVERIFY(frmMessageBox::shownText().contains(QStringLiteral("does not exist")));
    // Closing did not write a new copy of the message into OldMessages.
    QVERIFY(QDir(dir->path() + QStringLiteral("/OldMessages")).entryList(QDir::Files).isEmpty());
}

void tst_announce::restoreAsksPassword()
{
    YourDataLines().set(5, "min").set(6, makePasswordCode(QStringLiteral("Secret"))).writeTo(dir->path());
    QPointer<frmServerWindow> w = arrive();
    w->ShowMessage();
    QVERIFY(w->isMinimized());
    QVERIFY(!w->isLoadingWindow()); // shown minimised, it was activated
    PromptAnswers answers;
    // Other letter case, Cancel, the frame's close box: minimised again, nothing said.
    answers.typeAndOk(QStringLiteral("secret")).cancel().closeByFrame();
    // Each restore request shows the prompt once and uses the next queued answer: the wrong case,
    // Cancel and the frame's close box all leave the window minimised.
    for (int k = 0; k < 3; ++k) {
        w->setWindowState(Qt::WindowNoState);
        QVERIFY(w);
        QVERIFY(w->isMinimized());
        QVERIFY(w->isVisible());
        QVERIFY(!programState().pEntered);
    }
    // Exactly three prompts were shown, one per request.
    QCOMPARE(answers.shown, 3);
    QCOMPARE(frmMessageBox::shownText(), QString());
    // Minimised and no password given: the close box is refused.
    w->close();
    QVERIFY(w && !w->isUnloading());
    // The right password opens it and every other minimised window until the next message.
    QPointer<frmServerWindow> other = arrive();
    other->ShowMessage();
    answers.typeAndEnter(QStringLiteral("Secret"));
    // The right password restores w and sets pEntered.
    w->setWindowState(Qt::WindowNoState);
    QVERIFY(!w->isMinimized());
    QVERIFY(w->isVisible());
    QVERIFY(programState().pEntered);
    // other is restored without a prompt because pEntered is already set, so the count stays at 4.
    other->setWindowState(Qt::WindowNoState);
    QVERIFY(!other->isMinimized());
    QCOMPARE(answers.shown, 4);
    // The restore never unloads the prompt.
    QVERIFY(Form::existingSingle<frmPassword>());
}

// The window system may report a restore once more while the prompt asks (it reported it late,
// after the window had been sent back): the message stays out of sight until the password is
// given.
void tst_announce::restoreReportedAgainWhilePromptAsks_data()
{
    // "answer" is the prompt's reply, either Cancel or OK with the typed text.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("cancelled") << "cancel" << false;
    QTest::newRow("wrong password") << "ok:secret" << false;
    QTest::newRow("right password") << "ok:Secret" << true;
}

void tst_announce::restoreReportedAgainWhilePromptAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, shownAfter);
    YourDataLines().set(5, "min").set(6, makePasswordCode(QStringLiteral("Secret"))).writeTo(dir->path());
    QPointer<frmServerWindow> w = arrive();
    w->ShowMessage();
    QVERIFY(w->isMinimized());
    PromptAnswers answers;
    answers.answer(answer);
    bool minimisedWhileAsked = false;
    // Runs while the prompt is open. This second restore must neither show the window nor open
    // another prompt.
    answers.whileShown = [&] {
        w->setWindowState(Qt::WindowNoState);
        minimisedWhileAsked = w->isMinimized();
    };
    w->setWindowState(Qt::WindowNoState);
    // Only one prompt appeared for two restore requests.
    QCOMPARE(answers.shown, 1);
    QVERIFY(w);
    QVERIFY(minimisedWhileAsked);
    // The window is restored, and pEntered set, only after the right password.
    QCOMPARE(!w->isMinimized(), shownAfter);
    QCOMPARE(programState().pEntered, shownAfter);
}

void tst_announce::restoreWithoutPassword()
{
    // No password line is written, so "min" runs without a password.
    YourDataLines().set(5, "min").writeTo(dir->path());
    QPointer<frmServerWindow> w = arrive();
    const QString unread = w->outfile;
    w->ShowMessage();
    PromptAnswers answers;
    // Even without a password set, a minimised window refuses the close box while pEntered is
    // false.
    w->close();
    QVERIFY(w && !w->isUnloading());
    // With no password set, restoring shows no prompt and does not set pEntered.
    w->setWindowState(Qt::WindowNoState);
    QVERIFY(!w->isMinimized());
    QCOMPARE(answers.shown, 0);
    QVERIFY(!programState().pEntered);
    // Once the window is restored, the close box works and the file becomes ".mes".
    w->close();
    QVERIFY(!w || w->isUnloading());
    QVERIFY(QFile::exists(unread.left(unread.size() - 4) + ".mes"));
}

void tst_announce::fixedSize()
{
    for (const char *style : {"pictures only", "pictures and text"}) {
        YourDataLines().set(15, QString::fromLatin1(style)).writeTo(dir->path());
        // The window from the first pass stays open until cleanup.
        frmServerWindow *w = arrive();
        w->ShowMessage();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QSize outer = w->frameGeometry().size();
        QCOMPARE(outer, w->fixedOuterSize());
        // A resize request leaves the outer size unchanged.
        w->resize(500, 500);
        QCOMPARE(w->frameGeometry().size(), outer);
    }
}

QTEST_MAIN(tst_announce)
#include "tst_announce.moc"
