/*
 * Tests the About box through QtTest. Each test starts a ServerHarness with written settings,
 * takes the one frmAbout instance from Form::single and shows it. textsAndLinks checks the labels,
 * then clicks the link label and the logo; both URLs must reach the harness's openUrl hook in that
 * order. The key tests check that each closing key unloads the box. greetingSound sends wave
 * playback to a file and uses ShowWatcher to check that the sound began before the first Show
 * event.
 */
#include "common/serverHarness.h"
#include "common/testSupport.h"
#include "platform/ProgramContext.h"
#include "platform/webPages.h"
#include "settings/frmAbout.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

// The About box: its texts and links, and the greeting sound that plays before it comes up.
class tst_frmAbout : public QObject
{
    Q_OBJECT

    // Notes whether the sound's output existed when the box first became visible.
    class ShowWatcher : public QObject
    {
    public:
        // The path of the played-sound file; the caller sets it before the filter is installed.
        QString output;
        bool shown = false;
        bool soundBeforeShow = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Only the first Show counts, so the second show() in greetingSound cannot overwrite
            // the result.
            if (event->type() == QEvent::Show && !shown) {
                shown = true;
                // The sound has started (it plays on while the box is shown) or has ended.
                soundBeforeShow = program().wavePlayer().isPlaying() || QFileInfo(output).size() > 44;
            }
            // Returning false lets the Show event reach the box as usual.
            return false;
        }
    };

    // A short wave file: 0.1 s of a 440 Hz tone, 8 kHz, 16-bit mono.
    static QByteArray toneWave()
    {
        // 800 samples at 8000 Hz is 0.1 s; the data chunk is 800 × 2 = 1600 bytes.
        const int rate = 8000, samples = 800;
        QByteArray data;
        for (int i = 0; i < samples; ++i) {
            // The amplitude of 8000 is about a quarter of the 16-bit range of 32767.
            const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
            // Samples are written low byte first; the masks keep one byte each, even for negative
            // values.
            data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
        auto le32 = [](quint32 v) {
            const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            return QByteArray(b, 4);
        };
        auto le16 = [](quint16 v) {
            const char b[2] = {char(v), char(v >> 8)};
            return QByteArray(b, 2);
        };
        // The RIFF size is 36 + 1600 = 1636 for this tone. The header holds PCM format 1, 1
        // channel, 8000 Hz, a byte rate of 16000, a block align of 2 and 16 bits.
        return QByteArray("RIFF") + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
               le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data.size()) + data;
    }

private slots:
    void textsAndLinks()
    {
        testSupport::ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        QList<QUrl> opened;
        harness.options.openUrl = testSupport::notingOpener(&opened);
        frmAbout *about = Form::single<frmAbout>();
        about->show();
        QCOMPARE(about->windowTitle(), QString("About Dorvane"));
        QCOMPARE(about->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(about->lblTitle->text(), QString("Dorvane"));
        QCOMPARE(about->lblDescription->text(), QString("Revolutionary Network Messaging Software"));
        QCOMPARE(about->lblVersion->text(), QString("Version 1.0"));
        QCOMPARE(about->Label3->text(),
                 "We welcome your comments and suggestions. Email us at " + webPages::contactEmail);
        QCOMPARE(about->Label4->text(), QString("or visit or website at"));
        QCOMPARE(about->Label5->text(), webPages::programPage);
        QCOMPARE(about->Label5->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(about->brannockLogo->toolTip(), QString("Brannock Web Site"));
        QCOMPARE(about->Command1->text(), QString("OK"));
        QVERIFY(!about->picIcon->pixmap().isNull());
        QVERIFY(!about->brannockLogo->pixmap().isNull());
        QTest::mouseClick(about->Label5, Qt::LeftButton);
        QTest::mouseClick(about->brannockLogo, Qt::LeftButton);
        // Both clicks must have opened their pages in click order, through the harness hook rather
        // than a browser.
        QCOMPARE(opened, QList<QUrl>({QUrl(webPages::programPage), QUrl(webPages::makerPage)}));
        // The QPointer turns null if pressing OK deletes the form, so either deletion or unloading
        // passes.
        QPointer<frmAbout> guard(about);
        QTest::mouseClick(about->Command1, Qt::LeftButton);
        QVERIFY(!guard || guard->isUnloading());
    }

    // The box closes by its only button, OK, from the keyboard as the other dialogs do: Esc
    // presses it, and so does Enter.
    void keysPressOk_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void keysPressOk()
    {
        QFETCH(int, key);
        testSupport::ServerHarness harness;
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        QPointer<frmAbout> about = Form::single<frmAbout>();
        about->show();
        // The key goes to whichever widget has focus, so the box must be the active window first.
        QVERIFY(QTest::qWaitForWindowActive(about));
        QWidget *focused = QApplication::focusWidget();
        // This ensures the key lands inside the box and not in some other window.
        QVERIFY(focused && focused->window() == about);
        QTest::keyClick(focused, Qt::Key(key));
        QVERIFY(!about || about->isUnloading());
    }

    void greetingSound_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::newRow("about.wav present") << true;
        QTest::newRow("about.wav missing") << false;
    }
    void greetingSound()
    {
        QFETCH(bool, fileThere);
        testSupport::ServerHarness harness;
        const QString output = harness.path("played.wav");
        // The %1 becomes the output path, so playback is written to a file the test can measure.
        harness.options.waveDevice = QStringLiteral("file:FILE=%1,FORMAT=wav").arg(output);
        harness.writeSettings("Ann", "127.0.0.1");
        harness.start();
        if (fileThere)
            QVERIFY(testSupport::writeAll(harness.path("Sounds/about.wav"), toneWave()));
        else
            QFile::remove(harness.path("Sounds/about.wav")); // start-up may have put the default there
        // Clearing earlier output means the size checks see only this show's playback.
        QFile::remove(output);
        ShowWatcher watcher;
        watcher.output = output;
        frmAbout *about = Form::single<frmAbout>();
        about->installEventFilter(&watcher);
        about->show();
        QVERIFY(watcher.shown);
        QCOMPARE(watcher.soundBeforeShow, fileThere);
        // Waits up to 10000 ms so the file is complete before its size is checked.
        QVERIFY(program().wavePlayer().waitUntilDone(10000));
        QCOMPARE(QFileInfo(output).size() > 44, fileThere);
        // Shown again while open: to the front, without a sound.
        QFile::remove(output);
        about->show();
        QVERIFY(!program().wavePlayer().isPlaying());
        // QFileInfo reports 0 for a missing file, so either no file or a bare header passes.
        QVERIFY(QFileInfo(output).size() <= 44);
    }
};

QTEST_MAIN(tst_frmAbout)
#include "tst_frmAbout.moc"
