#pragma once
// Plays one wave file to its end and only then returns; any failure (missing file, no wave
// file, no device, device busy) plays nothing, reports nothing and returns at once.
#include <QString>

class WavePlayer {
public:
    // device: ALSA PCM name ("default" in the program; tests use a file device such as
    // "file:FILE=/tmp/out.wav,FORMAT=wav").
    explicit WavePlayer(const QString &device = QStringLiteral("default"));
    void PlayWav(const QString &file);
    // True when the device can be opened for playback.
    bool hasOutputDevice() const;
    QString device() const { return m_device; }

private:
    QString m_device;
    bool m_playing = false;
};
