#pragma once
// Plays one wave file on a thread of its own and returns at once, so that the program goes on
// (receiving included) while the sound plays. Any failure (missing file, no wave file, no device,
// device busy) plays nothing and reports nothing. Two sounds never overlap: a call made while any
// player of the program is still playing plays nothing.
//
// Accepted files: RIFF/WAVE with PCM samples (format tag 1, or the extensible tag with the
// PCM sub-format), 8-bit unsigned or 16-bit signed little-endian, mono or stereo, 1000 to
// 192000 frames per second. The file is read with QFile, so ":/..." resource paths work too.
// Extra chunks (LIST, fact ...) are skipped; a data chunk that claims more than the file
// holds plays the whole frames that are there.
//
// The device is an ALSA PCM name. Without a sound card, tests use ALSA's "file" plugin,
// which writes every played frame into a wave file and passes it on to the "null" device
// (both come with libasound2 itself):
//     file:FILE=/tmp/dir/out.wav,FORMAT=wav
// The file is made when playing starts (not by hasOutputDevice()); a path with blanks or
// commas needs double quotes around it: file:FILE="/tmp/my dir/out.wav",FORMAT=wav
#include <QString>

#include <memory>

class WavePlayer
{
public:
    // device: ALSA PCM name ("default" in the program; tests use a file device such as
    // "file:FILE=/tmp/out.wav,FORMAT=wav").
    explicit WavePlayer(const QString &device = QStringLiteral("default"));
    // Stops a sound that still plays.
    ~WavePlayer();
    WavePlayer(const WavePlayer &) = delete;
    WavePlayer &operator=(const WavePlayer &) = delete;

    // Starts playing the file and returns at once.
    void PlayWav(const QString &file);
    // True from a call that plays until its sound has been played (written, then drained).
    bool isPlaying() const;
    // Waits until no sound of this player plays; false when that takes longer than timeoutMs.
    bool waitUntilDone(int timeoutMs) const;
    // True when the device can be opened for playback.
    bool hasOutputDevice() const;
    QString device() const { return m_device; }

private:
    struct Shared;
    QString m_device;
    std::shared_ptr<Shared> m_shared; // also held by the playing thread
};
