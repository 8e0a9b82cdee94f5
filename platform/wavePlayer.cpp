#include "platform/wavePlayer.h"

#include "platform/legacyText.h"

#include <QByteArray>
#include <QFile>
#include <QLibrary>

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <type_traits>

namespace
{

// One sound at a time in the whole program.
std::atomic_bool g_playing{false};

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

// The functions of libasound this player uses. The library is loaded at the first sound or
// device check rather than linked: most runs play nothing for a long time after start-up.
struct Alsa {
    decltype(&::snd_pcm_open) open = nullptr;
    decltype(&::snd_pcm_set_params) setParams = nullptr;
    decltype(&::snd_pcm_writei) writei = nullptr;
    decltype(&::snd_pcm_recover) recover = nullptr;
    decltype(&::snd_pcm_drain) drain = nullptr;
    decltype(&::snd_pcm_drop) drop = nullptr;
    decltype(&::snd_pcm_close) close = nullptr;
};

// The loaded library (it stays loaded to the end of the process), or nullptr when it cannot be
// loaded. ALSA prints its own complaints (no card, unknown device) to stderr unless told not to.
const Alsa *alsa()
{
    static Alsa functions;
    static bool usable = false;
    static std::once_flag once;
    std::call_once(once, [] {
        QLibrary library(QStringLiteral("asound"), 2);
        if (!library.load())
            return;
        const auto resolve = [&library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        decltype(&::snd_lib_error_set_handler) setErrorHandler = nullptr;
        usable = resolve(setErrorHandler, "snd_lib_error_set_handler") &&
                 resolve(functions.open, "snd_pcm_open") &&
                 resolve(functions.setParams, "snd_pcm_set_params") &&
                 resolve(functions.writei, "snd_pcm_writei") &&
                 resolve(functions.recover, "snd_pcm_recover") && resolve(functions.drain, "snd_pcm_drain") &&
                 resolve(functions.drop, "snd_pcm_drop") && resolve(functions.close, "snd_pcm_close");
        if (usable)
            setErrorHandler(quietAlsa);
    });
    return usable ? &functions : nullptr;
}

quint16 le16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}
quint32 le32(const char *p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

struct WaveFormat {
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
    unsigned blockAlign = 0;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0;
};

bool readExact(QFile &file, char *buffer, qint64 count)
{
    return file.read(buffer, count) == count;
}

// The sub-format of an extensible wave file that holds plain PCM samples.
const unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool readFormatChunk(QFile &file, quint32 length, WaveFormat &format)
{
    if (length < 16)
        return false;
    char fmt[40] = {};
    if (!readExact(file, fmt, qMin<qint64>(length, sizeof fmt)))
        return false;
    quint16 tag = le16(fmt);
    if (tag == 0xFFFE) { // extensible: the real format is the sub-format
        if (length < 40 || std::memcmp(fmt + 24, kPcmSubFormat, sizeof kPcmSubFormat) != 0)
            return false;
        tag = 1;
    }
    if (tag != 1)
        return false;
    format.channels = le16(fmt + 2);
    format.rate = le32(fmt + 4);
    format.blockAlign = le16(fmt + 12);
    format.bits = le16(fmt + 14);
    return true;
}

// Finds the format and the sample data of a RIFF/WAVE file; false for anything this player
// cannot play.
bool readWaveHeader(QFile &file, WaveFormat &format)
{
    char header[12];
    if (!readExact(file, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    const qint64 size = file.size();
    bool haveFormat = false;
    bool haveData = false;
    qint64 pos = 12;
    while (pos + 8 <= size && !(haveFormat && haveData)) {
        char chunk[8];
        if (!file.seek(pos) || !readExact(file, chunk, sizeof chunk))
            return false;
        const quint32 length = le32(chunk + 4);
        const qint64 body = pos + 8;
        if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!readFormatChunk(file, length, format))
                return false;
            haveFormat = true;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            format.dataOffset = body;
            format.dataBytes = qMin<qint64>(length, size - body);
            haveData = true;
        }
        pos = body + qint64(length) + (length & 1); // chunks are padded to an even length
    }
    if (!haveFormat || !haveData)
        return false;
    if (format.channels < 1 || format.channels > 2 || (format.bits != 8 && format.bits != 16))
        return false;
    if (format.blockAlign != format.channels * format.bits / 8)
        return false;
    if (format.rate < 1000 || format.rate > 192000)
        return false;
    return format.dataBytes >= format.blockAlign; // at least one whole frame
}

// Writes frames to the device; false when the device fails for good or playing is to stop.
bool writeFrames(const Alsa &alsa, snd_pcm_t *pcm, const char *data, snd_pcm_uframes_t frames,
                 unsigned blockAlign, const std::atomic_bool &stop)
{
    int recoveries = 0;
    while (frames > 0) {
        if (stop)
            return false;
        const snd_pcm_sframes_t written = alsa.writei(pcm, data, frames);
        if (written < 0) {
            // An underrun (-EPIPE), a suspend or an interrupted call is recovered from; a device
            // that keeps failing is given up.
            if (++recoveries > 8 || alsa.recover(pcm, int(written), 1) < 0)
                return false;
            continue;
        }
        if (written == 0)
            return false;
        recoveries = 0;
        data += written * blockAlign;
        frames -= snd_pcm_uframes_t(written);
    }
    return true;
}

void play(const QString &device, const QString &path, const std::atomic_bool &stop)
{
    QFile file;
    if (!legacy::openRegularFile(file, path))
        return;
    WaveFormat format;
    if (!readWaveHeader(file, format) || !file.seek(format.dataOffset))
        return;

    const Alsa *alsa = ::alsa();
    if (!alsa)
        return;
    snd_pcm_t *pcm = nullptr;
    if (alsa->open(&pcm, device.toLocal8Bit().constData(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return;
    const snd_pcm_format_t sampleFormat = format.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (alsa->setParams(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.rate,
                        1 /* resample when the device needs it */, 500000 /* us */) < 0) {
        alsa->close(pcm);
        return;
    }

    // The samples are read piece by piece (about a tenth of a second each), so a long file needs
    // no more memory than a short one and a stop is heard soon.
    const qint64 piece = qint64(format.blockAlign) * std::max(256u, format.rate / 10);
    QByteArray buffer(piece, Qt::Uninitialized);
    qint64 left = format.dataBytes - format.dataBytes % format.blockAlign;
    bool ok = true;
    while (ok && left > 0) {
        const qint64 got = file.read(buffer.data(), qMin(piece, left));
        const qint64 frames = got > 0 ? got / format.blockAlign : 0;
        if (frames == 0)
            break; // the file ended early: what was read has been played
        ok = writeFrames(*alsa, pcm, buffer.constData(), snd_pcm_uframes_t(frames), format.blockAlign, stop);
        left -= frames * format.blockAlign;
        if (got % format.blockAlign != 0)
            break;
    }
    if (ok && !stop)
        alsa->drain(pcm);
    else
        alsa->drop(pcm);
    alsa->close(pcm);
}

} // namespace

struct WavePlayer::Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool playing = false;
    std::atomic_bool stop{false};
};

WavePlayer::WavePlayer(const QString &device) : m_device(device), m_shared(std::make_shared<Shared>()) {}

WavePlayer::~WavePlayer()
{
    m_shared->stop = true;
    // A device that never takes its samples (a pipe nobody reads) keeps its thread; the thread
    // holds what it uses and ends with the program.
    waitUntilDone(2000);
}

void WavePlayer::PlayWav(const QString &file)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->playing || g_playing.exchange(true))
            return;
        m_shared->playing = true;
    }
    std::thread([shared = m_shared, device = m_device, file] {
        // A device that writes into a pipe whose reader has gone fails its write instead of
        // ending the program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        play(device, file, shared->stop);
        g_playing = false;
        {
            const std::lock_guard lock(shared->mutex);
            shared->playing = false;
        }
        shared->done.notify_all();
    }).detach();
}

bool WavePlayer::isPlaying() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->playing;
}

bool WavePlayer::waitUntilDone(int timeoutMs) const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return !m_shared->playing; });
}

bool WavePlayer::hasOutputDevice() const
{
    const Alsa *alsa = ::alsa();
    snd_pcm_t *pcm = nullptr;
    if (!alsa ||
        alsa->open(&pcm, m_device.toLocal8Bit().constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    alsa->close(pcm);
    return true;
}
