/*
 * Checks the wave player end to end by pointing it at ALSA's file output, which records each
 * played frame, then reading that recording back with a small RIFF parser and comparing channels,
 * rate, bit depth and sample bytes with what went in. Inputs are built wave images, the shipped
 * tones and malformed files. For the timing checks the output goes to a named pipe that a thread
 * drains at the sound's own pace. All slots share one temporary folder that init empties first, so
 * a file found there after a call can only come from that call.
 */
#include "common/testSupport.h"
#include "common/waveBuilder.h"
#include "platform/wavePlayer.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

using testSupport::chunk;
using testSupport::fmtBody;
using testSupport::le16;
using testSupport::le32;
using testSupport::riff;

// The wave player against ALSA's file device, which writes every played frame into a wave
// file: what comes out must be exactly the samples that went in.
namespace
{

// Builds a format body in the extensible layout: the plain body followed by extra fields and a
// subtype identifier, whose first byte alone tells PCM from float here, so the rows show the
// player looks past the outer tag to the subtype.
QByteArray extensibleFmtBody(unsigned channels, unsigned rate, unsigned bits, bool pcm)
{
    QByteArray guid = QByteArray::fromHex("0100000000001000800000aa00389b71");
    if (!pcm)
        guid[0] = 3; // IEEE float
    return fmtBody(0xFFFE, channels, rate, bits) + le16(22) + le16(bits) + le32(channels == 2 ? 3 : 4) + guid;
}

// Makes count bytes that change from byte to byte and also from one 256-byte block to the next:
// byte 1 is 37, byte 256 is 1 rather than 0, so a dropped, doubled or reordered block of output
// shows in a byte comparison.
QByteArray samples(int count)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = char((i * 37 + i / 256) & 0xFF);
    return out;
}

struct Wave {
    unsigned channels = 0, rate = 0, bits = 0;
    QByteArray data;
};

// Reads back a plain PCM wave file (what the file device writes and what the tones are).
bool parseWave(const QByteArray &file, Wave &wave)
{
    // A file shorter than the 12-byte RIFF header, or one without the RIFF and WAVE marks, is
    // refused before any chunk is read.
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return false;
    bool haveFormat = false, haveData = false;
    qsizetype pos = 12;
    // Walks 8-byte chunk headers (a 4-byte id and a little-endian 32-bit length) until fewer than
    // 8 bytes remain; a body that claims more than the file holds is cut to what is there by mid.
    while (pos + 8 <= file.size()) {
        const QByteArray id = file.mid(pos, 4);
        const auto *p = reinterpret_cast<const uchar *>(file.constData() + pos + 4);
        const quint32 length = p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24;
        const QByteArray body = file.mid(pos + 8, length);
        if (id == "fmt " && body.size() >= 16) {
            const auto *f = reinterpret_cast<const uchar *>(body.constData());
            // Only format tag 1 is read; any other tag fails the parse.
            if ((f[0] | f[1] << 8) != 1)
                return false;
            // Channels sit at offset 2, the rate at 4 and bits per sample at 14; the fields
            // between are not checked.
            wave.channels = f[2] | f[3] << 8;
            wave.rate = f[4] | f[5] << 8 | f[6] << 16 | quint32(f[7]) << 24;
            wave.bits = f[14] | f[15] << 8;
            haveFormat = true;
        } else if (id == "data") {
            // A later data chunk replaces an earlier one, and the same holds for fmt.
            wave.data = body;
            haveData = true;
        }
        // A body of odd length is followed by a pad byte: a 7-byte body moves pos on by 8 + 7 + 1
        // = 16 bytes.
        pos += 8 + qsizetype(length) + (length & 1);
    }
    return haveFormat && haveData;
}

// For example /t/out.wav gives "file:FILE=/t/out.wav,FORMAT=wav"; the pipe tests pass "raw" so
// only sample bytes reach the pipe.
QString fileDevice(const QString &path, const QString &format = QStringLiteral("wav"))
{
    return QStringLiteral("file:FILE=%1,FORMAT=%2").arg(path, format);
}

} // namespace

class tst_wavePlayer : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Emptied and made again before each slot and row, so files left by an earlier one cannot
        // make a check pass or fail.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    // Runs first: nothing in the program links libasound; the first use loads it.
    void libraryLoadedAtFirstUse()
    {
        // Reads the process's live list of mapped files, so a library opened at run time shows up
        // as well as a linked one.
        QVERIFY(!testSupport::readAll("/proc/self/maps").contains("/libasound.so"));
        QVERIFY(WavePlayer(QStringLiteral("null")).hasOutputDevice());
        QVERIFY(testSupport::readAll("/proc/self/maps").contains("/libasound.so"));
    }

    void shippedTones_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("NewMailF.wav") << "NewMailF.wav";
        QTest::newRow("Urgent1.wav") << "Urgent1.wav";
        QTest::newRow("about.wav") << "about.wav";
    }
    void shippedTones()
    {
        QFETCH(QString, name);
        const QString resource = ":/resources/sounds/" + name;
        Wave in;
        QVERIFY(parseWave(testSupport::readAll(resource), in));
        QCOMPARE(in.bits, 16u);
        QVERIFY(in.data.size() > 0);
        // One second of 16-bit sound is rate × channels × 2 bytes, for example 44100 bytes at
        // 22050 Hz mono.
        QVERIFY(in.data.size() < qsizetype(in.rate * in.channels * 2)); // shorter than a second

        const QString out = path("out.wav");
        WavePlayer player(fileDevice(out));
        player.PlayWav(resource);
        QVERIFY(player.waitUntilDone(10000));
        Wave played;
        QVERIFY(parseWave(testSupport::readAll(out), played));
        QCOMPARE(played.channels, in.channels);
        QCOMPARE(played.rate, in.rate);
        QCOMPARE(played.bits, in.bits);
        // Equal bytes in the same format mean the player neither converted nor resampled on the
        // way to the device.
        QVERIFY(played.data == in.data);
    }

    void acceptedFormats_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<unsigned>("channels");
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<unsigned>("bits");
        QTest::addColumn<QByteArray>("expected");
        // 4000 bytes are whole frames in every layout used here: 4000 frames of 8-bit mono, 1000
        // of 16-bit stereo.
        const QByteArray s = samples(4000);
        QTest::newRow("8-bit mono") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", s)) << 1u
                                    << 8000u << 8u << s;
        QTest::newRow("8-bit stereo")
            << riff(chunk("fmt ", fmtBody(1, 2, 11025, 8)) + chunk("data", s)) << 2u << 11025u << 8u << s;
        QTest::newRow("16-bit mono") << riff(chunk("fmt ", fmtBody(1, 1, 44100, 16)) + chunk("data", s)) << 1u
                                     << 44100u << 16u << s;
        QTest::newRow("16-bit stereo")
            << riff(chunk("fmt ", fmtBody(1, 2, 48000, 16)) + chunk("data", s)) << 2u << 48000u << 16u << s;
        QTest::newRow("extensible PCM")
            << riff(chunk("fmt ", extensibleFmtBody(2, 22050, 16, true)) + chunk("data", s)) << 2u << 22050u
            << 16u << s;
        // The LIST, data and junk bodies have odd sizes (7, 4001 and 3 bytes), so the pad byte
        // after each must be stepped over; at 8-bit mono each of the 4001 data bytes is a frame,
        // so the trailing "x" plays too.
        QTest::newRow("other chunks, odd lengths")
            << riff(chunk("LIST", "INFOabc") + chunk("fmt ", fmtBody(1, 1, 8000, 8)) +
                    chunk("fact", le32(4001)) + chunk("data", s + "x") + chunk("junk", "zzz"))
            << 1u << 8000u << 8u << s + "x";
        // Chunks may come in any order; the format found after the data still governs it.
        QTest::newRow("data before fmt")
            << riff(chunk("data", s) + chunk("fmt ", fmtBody(1, 2, 22050, 16))) << 2u << 22050u << 16u << s;
        // An 18-byte format body: the bytes past the first 16 do not stop the sound.
        QTest::newRow("a longer fmt chunk")
            << riff(chunk("fmt ", fmtBody(1, 1, 22050, 16) + le16(0)) + chunk("data", s)) << 1u << 22050u
            << 16u << s;
        // A cut-off file: the whole frames that are there play, the broken last frame does not.
        QTest::newRow("data cut short")
            << riff(chunk("fmt ", fmtBody(1, 2, 22050, 16)) + chunk("data", s.left(3001), 10000)) << 2u
            << 22050u << 16u << s.left(3000);
        // Here 3002 bytes are 750 frames and 2 spare bytes, which are not played.
        QTest::newRow("data of a broken last frame")
            << riff(chunk("fmt ", fmtBody(1, 2, 22050, 16)) + chunk("data", s.left(3002))) << 2u << 22050u
            << 16u << s.left(3000);
        // A 1 MiB body, about 5.9 seconds of 16-bit stereo at 44100 Hz (176400 bytes a second),
        // checked byte for byte like the short rows.
        QTest::newRow("a big file") << riff(chunk("fmt ", fmtBody(1, 2, 44100, 16)) +
                                            chunk("data", samples(1 << 20)))
                                    << 2u << 44100u << 16u << samples(1 << 20);
    }
    void acceptedFormats()
    {
        QFETCH(QByteArray, file);
        QFETCH(unsigned, channels);
        QFETCH(unsigned, rate);
        QFETCH(unsigned, bits);
        QFETCH(QByteArray, expected);
        QVERIFY(testSupport::writeAll(path("in.wav"), file));
        WavePlayer player(fileDevice(path("out.wav")));
        player.PlayWav(path("in.wav"));
        QVERIFY(player.waitUntilDone(10000));
        Wave played;
        QVERIFY(parseWave(testSupport::readAll(path("out.wav")), played));
        QCOMPARE(played.channels, channels);
        QCOMPARE(played.rate, rate);
        QCOMPARE(played.bits, bits);
        // The sizes are compared first so a failure reports both counts; QVERIFY on the whole
        // arrays would only say they differ.
        QCOMPARE(played.data.size(), expected.size());
        QVERIFY(played.data == expected);
    }

    void playsNothing_data()
    {
        QTest::addColumn<QByteArray>("file"); // "missing" stands for no file at all
        const QByteArray s = samples(400);
        const QByteArray fmt = chunk("fmt ", fmtBody(1, 2, 22050, 16));
        QTest::newRow("missing file") << QByteArray("missing");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("a text") << QByteArray("This is no sound at all.\r\n");
        QTest::newRow("RIFF but not WAVE") << QByteArray("RIFF") + le32(12) + "AVI " + chunk("data", s);
        QTest::newRow("header cut off") << QByteArray("RIFF") + le32(100) + "WAVEfm";
        QTest::newRow("no fmt chunk") << riff(chunk("data", s));
        QTest::newRow("no data chunk") << riff(fmt);
        QTest::newRow("empty data chunk") << riff(fmt + chunk("data", {}));
        // Three bytes are less than the 4 bytes of one 16-bit stereo frame, so there is nothing
        // whole to play.
        QTest::newRow("less than one frame") << riff(fmt + chunk("data", "abc"));
        QTest::newRow("fmt chunk too short")
            << riff(chunk("fmt ", fmtBody(1, 2, 22050, 16).left(14)) + chunk("data", s));
        QTest::newRow("fmt cut off by the file's end") << riff(chunk("data", s)) + "fmt " + le32(16) + "abc";
        QTest::newRow("ADPCM") << riff(chunk("fmt ", fmtBody(2, 1, 22050, 4, 256)) + chunk("data", s));
        QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3, 1, 22050, 32)) + chunk("data", s));
        QTest::newRow("extensible float")
            << riff(chunk("fmt ", extensibleFmtBody(2, 22050, 32, false)) + chunk("data", s));
        QTest::newRow("24-bit") << riff(chunk("fmt ", fmtBody(1, 2, 22050, 24)) + chunk("data", s));
        QTest::newRow("no channels") << riff(chunk("fmt ", fmtBody(1, 0, 22050, 16, 2)) + chunk("data", s));
        QTest::newRow("three channels") << riff(chunk("fmt ", fmtBody(1, 3, 22050, 16)) + chunk("data", s));
        QTest::newRow("rate 0") << riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + chunk("data", s));
        // 4000000000 still fits the 32-bit rate field, so the file is well formed apart from the
        // value.
        QTest::newRow("absurd rate") << riff(chunk("fmt ", fmtBody(1, 1, 4000000000u, 16)) +
                                             chunk("data", s));
        QTest::newRow("block size that does not fit")
            << riff(chunk("fmt ", fmtBody(1, 2, 22050, 16, 3)) + chunk("data", s));
    }
    void playsNothing()
    {
        QFETCH(QByteArray, file);
        // The "missing" row writes nothing, so PlayWav is given a path with no file behind it.
        if (file != "missing")
            QVERIFY(testSupport::writeAll(path("in.wav"), file));
        WavePlayer player(fileDevice(path("out.wav")));
        player.PlayWav(path("in.wav"));
        QVERIFY(player.waitUntilDone(10000));
        // No out.wav means nothing reached the output; waiting first lets a player that did start
        // finish before the check.
        QVERIFY(!QFile::exists(path("out.wav")));
    }

    void deviceFailures_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("unknown device") << "nosuchdevice_dorvane";
        QTest::newRow("empty name") << "";
        // The folder "missing" does not exist, so the output file cannot be made.
        QTest::newRow("output that cannot be written") << fileDevice(m_dir.filePath("missing/out.wav"));
    }
    void deviceFailures()
    {
        QFETCH(QString, device);
        const QByteArray wave = riff(chunk("fmt ", fmtBody(1, 2, 22050, 16)) + chunk("data", samples(40000)));
        QVERIFY(testSupport::writeAll(path("in.wav"), wave));
        WavePlayer failing(device);
        failing.PlayWav(path("in.wav"));
        QVERIFY(failing.waitUntilDone(10000));
        // The failing call made no folder on its way.
        QVERIFY(!QFile::exists(path("missing")));
        // A failed call leaves the next one free to play.
        WavePlayer player(fileDevice(path("out.wav")));
        player.PlayWav(path("in.wav"));
        QVERIFY(player.waitUntilDone(10000));
        Wave played;
        QVERIFY(parseWave(testSupport::readAll(path("out.wav")), played));
        // 40000 bytes are 10000 frames of 16-bit stereo; every one arrives through the second
        // player.
        QCOMPARE(played.data.size(), 40000);
    }

    void hasOutputDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file device") << fileDevice(m_dir.filePath("out.wav")) << true;
        // "null" is ALSA's device that discards what it is given.
        QTest::newRow("null device") << "null" << true;
        QTest::newRow("nonsense name") << "nosuchdevice_dorvane" << false;
        QTest::newRow("empty name") << "" << false;
    }
    void hasOutputDevice()
    {
        QFETCH(QString, device);
        QFETCH(bool, exists);
        QCOMPARE(WavePlayer(device).hasOutputDevice(), exists);
        QVERIFY(!QFile::exists(path("out.wav"))); // asking plays nothing and writes nothing
    }

    // The sound goes into a pipe that the test drains at the sound's own speed, as a sound card
    // takes it: PlayWav returns at once, the sound plays on meanwhile, a second call plays
    // nothing until the first sound has ended, and everything arrives in order.
    void playsWhileTheCallerGoesOn()
    {
        const QString pipe = path("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // With O_NONBLOCK the read end opens at once instead of waiting for a writer, and later
        // reads return at once as well.
        const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        // The smallest pipe the system gives: it holds a fraction of the sound.
        QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 4096) > 0);
        const int rate = 8000; // 8-bit mono: 8000 bytes a second
        // 16000 bytes: two seconds at 8000 bytes a second.
        const QByteArray data = samples(2 * rate);
        QVERIFY(testSupport::writeAll(path("long.wav"),
                                      riff(chunk("fmt ", fmtBody(1, 1, rate, 8)) + chunk("data", data))));
        QVERIFY(testSupport::writeAll(path("short.wav"),
                                      riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", "abcd"))));

        QByteArray drained;
        std::atomic_bool stop{false};
        QElapsedTimer clock;
        std::thread drain([&] {
            clock.start();
            while (!stop) {
                // Never ahead of the sound's own time.
                const qint64 due = clock.elapsed() * rate / 1000 + 256;
                if (drained.size() < due) {
                    char buffer[4096];
                    const ssize_t n =
                        ::read(reader, buffer, size_t(std::min<qint64>(sizeof buffer, due - drained.size())));
                    if (n > 0)
                        drained.append(buffer, n);
                    else if (n == 0 && !drained.isEmpty())
                        return; // the player closed its device
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // Joined when the sound has ended, and on any way out of the test.
        const auto endDrain = [&] {
            if (drain.joinable()) {
                stop = true;
                drain.join();
            }
        };
        // The guard joins the thread even when a failed check returns early; a std::thread
        // destroyed while joinable ends the program.
        const auto join = qScopeGuard(endDrain);

        WavePlayer player(fileDevice(pipe, "raw"));
        QElapsedTimer call;
        call.start();
        player.PlayWav(path("long.wav"));
        // The call must return long before a two-second sound could have been written into a pipe
        // that holds a fraction of it.
        QVERIFY2(call.elapsed() < 500, "PlayWav waited for its sound");
        QVERIFY(player.isPlaying());
        WavePlayer second(fileDevice(path("second.wav")));
        second.PlayWav(path("short.wav"));
        QVERIFY(second.waitUntilDone(5000));
        QVERIFY(!QFile::exists(path("second.wav"))); // the first sound was still playing
        QVERIFY(player.waitUntilDone(20000));
        // The player cannot finish before the drain has taken all but the pipe's 4096 bytes:
        // (16000 − 4096 − 256) × 1000 / 8000 ≈ 1456 ms, so one second is a safe lower bound.
        QVERIFY2(call.elapsed() >= 1000, qPrintable(QString::number(call.elapsed())));
        // The player can be done while the last bytes still sit in the pipe, so the test waits for
        // the drain to take them.
        QTRY_VERIFY(drained.size() >= data.size());
        endDrain();
        QVERIFY(drained == data);
        ::close(reader);

        second.PlayWav(path("short.wav")); // now free again
        QVERIFY(second.waitUntilDone(5000));
        QVERIFY(QFile::exists(path("second.wav")));
    }

    // A player that goes away stops its sound soon, also one that a device holds up.
    void endingStopsTheSound()
    {
        const QString pipe = path("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QVERIFY(testSupport::writeAll(path("long.wav"), riff(chunk("fmt ", fmtBody(1, 2, 44100, 16)) +
                                                             chunk("data", samples(44100 * 4 * 20)))));
        QElapsedTimer clock;
        {
            WavePlayer player(fileDevice(pipe, "raw"));
            player.PlayWav(path("long.wav"));
            const auto queued = [reader] {
                int bytes = 0;
                // FIONREAD gives the bytes waiting in the pipe, or −1 when the call fails.
                return ::ioctl(reader, FIONREAD, &bytes) == 0 ? bytes : -1;
            };
            QTRY_VERIFY_WITH_TIMEOUT(queued() > 0, 20000);
            // Someone reads a little now and then: the sound cannot end by itself for minutes.
            char buffer[4096];
            QVERIFY(::read(reader, buffer, sizeof buffer) > 0);
            // The clock starts just before the block ends, so it times only the player's
            // destructor.
            clock.start();
        }
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        ::close(reader);
    }
};

// Creates only a QCoreApplication, as none of these tests uses widgets.
QTEST_GUILESS_MAIN(tst_wavePlayer)
#include "tst_wavePlayer.moc"
