// The real program playing a sound of two minutes through a device that takes real time (ALSA's
// file device writing into a pipe that the test empties at the sound's own speed): the sound
// starts once its message is stored, and while it plays, every sender gets through at once,
// its message is stored and every probe is answered. A sound that held the listener would hold
// it for the sound's whole length; the limit below sits far under that and far over a healthy
// run on a busy machine.
#include "common/netns.h"
#include "common/programRunner.h"
#include "common/sampleMessage.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "common/waveBuilder.h"
#include "platform/legacyText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testSupport::chunk;
using testSupport::fmtBody;
using testSupport::NetnsPair;
using testSupport::ProgramRunner;
using testSupport::riff;
using testSupport::tcpExchange;
using testSupport::unreadStored;

namespace
{
const QHostAddress loopback(QHostAddress::LocalHost);
constexpr int rate = 8000; // 8-bit mono: 8000 bytes a second
constexpr int seconds = 120;
constexpr qint64 serveLimitMs = 10000; // for each sender and each probe

// A wave file of `seconds` seconds of a plain tone.
QByteArray longWave()
{
    QByteArray data(rate * seconds, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(128 + ((i / 10) % 2 ? 40 : -40));
    return riff(chunk("fmt ", fmtBody(1, 1, rate, 8)) + chunk("data", data));
}
} // namespace

class sys_sound : public QObject
{
    Q_OBJECT
    std::unique_ptr<NetnsPair> net;

private slots:
    void initTestCase()
    {
        net = std::make_unique<NetnsPair>();
        QVERIFY2(net->ok(), qPrintable(net->error()));
    }
    void cleanupTestCase() { net.reset(); }

    void soundDoesNotHoldTheListener()
    {
        QTemporaryDir dir;
        const QString wave = dir.filePath("long.wav");
        QVERIFY(testSupport::writeAll(wave, longWave()));
        QVERIFY(testSupport::YourDataLines()
                    .set(1, "Ann")
                    .set(2, "127.0.0.1")
                    .set(3, wave)
                    .set(4, wave)
                    .writeTo(dir.path()));
        // The program's "default" sound device: a file device writing into a pipe.
        const QString pipe = dir.filePath("device");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(testSupport::writeAll(
            dir.filePath(".home/.asoundrc"),
            QStringLiteral("pcm.!default {\n type file\n slave.pcm \"null\"\n file \"%1\"\n"
                           " format \"raw\"\n}\n")
                .arg(pipe)
                .toUtf8()));
        const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 4096) > 0);

        // The device: takes the samples at the sound's own speed, from the first one on.
        std::atomic<qint64> played{0};
        std::atomic_bool stop{false}, storedBeforeSound{false}, ended{false};
        std::thread device([&] {
            QElapsedTimer clock;
            char buffer[1024];
            while (!stop) {
                const qint64 due = clock.isValid() ? clock.elapsed() * rate / 1000 + 512 : 512;
                if (played < due) {
                    const ssize_t n =
                        ::read(reader, buffer, size_t(std::min<qint64>(sizeof buffer, due - played)));
                    if (n > 0) {
                        if (!clock.isValid()) {
                            clock.start();
                            storedBeforeSound = !unreadStored(dir.path()).isEmpty();
                        }
                        played += n;
                    } else if (n == 0 && played > 0) {
                        ended = true; // the program closed its device
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto finish = qScopeGuard([&] {
            stop = true;
            device.join();
            ::close(reader);
        });

        ProgramRunner program(dir.path(), net->here());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QVERIFY(tcpExchange(net->here(), loopback, 9001,
                            legacy::toCp1252(testSupport::sampleFields().join("`~`")), true)
                    .closedByPeer);
        QTRY_VERIFY_WITH_TIMEOUT(played > 0, 10000);
        QVERIFY(storedBeforeSound);

        // While it plays: a burst of senders and probes, each served at once.
        QElapsedTimer during;
        during.start();
        const int burst = 20;
        std::vector<std::thread> senders;
        std::vector<qint64> took(burst, -1);
        for (int i = 0; i < burst; ++i) {
            senders.emplace_back([&, i] {
                QStringList fields = testSupport::sampleFields();
                fields[4] = QStringLiteral("during the sound %1").arg(i);
                QElapsedTimer timer;
                timer.start();
                if (tcpExchange(net->here(), loopback, 9001, legacy::toCp1252(fields.join("`~`")), true,
                                15000)
                        .closedByPeer)
                    took[size_t(i)] = timer.elapsed();
            });
        }
        for (std::thread &t : senders)
            t.join();
        qint64 longestProbe = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(tcpExchange(net->here(), loopback, 9001, "searchNet", false).answer,
                     QByteArray("Ann <127.0.0.1>"));
            longestProbe = qMax(longestProbe, timer.elapsed());
        }
        for (int i = 0; i < burst; ++i)
            QVERIFY2(took[size_t(i)] >= 0 && took[size_t(i)] < serveLimitMs,
                     qPrintable(QStringLiteral("sender %1: %2 ms").arg(i).arg(took[size_t(i)])));
        QVERIFY2(longestProbe < serveLimitMs, qPrintable(QString::number(longestProbe)));
        QCOMPARE(unreadStored(dir.path()).size(), burst + 1);
        // All that time the sound went on, at its own speed, and has not ended.
        QVERIFY(!ended);
        QVERIFY2(played < qint64(rate) * seconds / 2, qPrintable(QString::number(played)));
        qInfo("%d messages stored in %lld ms while the sound played (%lld of %d bytes)", burst,
              during.elapsed(), qint64(played), rate * seconds);
        QVERIFY(program.isRunning());
    }
};

QTEST_MAIN(sys_sound)
#include "sys_sound.moc"
