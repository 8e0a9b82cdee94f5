#pragma once
// Plays one wave file to its end and only then returns; any failure (missing file, no wave
// file, no device, device busy) plays nothing, reports nothing and returns at once.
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

class WavePlayer {
public:
    // device: ALSA PCM name ("default" in the program; tests use a file device such as
    // "file:FILE=/tmp/out.wav,FORMAT=wav").
    explicit WavePlayer(const QString &device = QStringLiteral("default"));
    // Blocks until the sound has been played (written, then drained). A call made while any
    // player of the program is still playing returns at once without playing.
    void PlayWav(const QString &file);
    // True when the device can be opened for playback.
    bool hasOutputDevice() const;
    QString device() const { return m_device; }

private:
    QString m_device;
    bool m_playing = false;
};
