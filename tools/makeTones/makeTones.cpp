// Writes the program's default sounds: short synthesised tones as 16-bit PCM wave files.
// Not part of the program's build; run it by hand when the tones change:
//
//   cmake -S tools/makeTones -B /tmp/makeTones && cmake --build /tmp/makeTones
//   /tmp/makeTones/makeTones resources/sounds
//
// The output depends on nothing but this file, so the committed files can be made again.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Note {
    double startSeconds;
    double lengthSeconds;
    double frequency;
    double loudness; // 0..1
    double pan;      // 0 left .. 1 right (stereo files only)
};

// A soft bell: quick attack, exponential decay, a little of the octave above.
double bell(double t, double length, double frequency)
{
    if (t < 0 || t >= length)
        return 0;
    const double attack = std::min(1.0, t / 0.008);
    const double release = std::min(1.0, (length - t) / 0.02);
    const double decay = std::exp(-4.0 * t / length);
    const double tone = std::sin(2 * kPi * frequency * t) + 0.25 * std::sin(4 * kPi * frequency * t);
    return attack * release * decay * tone / 1.25;
}

std::vector<int16_t> render(const std::vector<Note> &notes, double seconds, int channels)
{
    const int frames = int(seconds * kRate);
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        double left = 0, right = 0;
        for (const Note &n : notes) {
            const double v = n.loudness * bell(t - n.startSeconds, n.lengthSeconds, n.frequency);
            left += v * (channels == 2 ? 1.0 - n.pan : 1.0);
            right += v * n.pan;
        }
        const auto clip = [](double v) {
            return int16_t(std::lround(std::max(-1.0, std::min(1.0, v)) * 30000));
        };
        if (channels == 2) {
            samples[size_t(i) * 2] = clip(left);
            samples[size_t(i) * 2 + 1] = clip(right);
        } else {
            samples[size_t(i)] = clip(left);
        }
    }
    return samples;
}

void put16(std::string &out, unsigned v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bool writeWave(const std::string &path, const std::vector<int16_t> &samples, int channels)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, unsigned(channels));
    put32(out, kRate);
    put32(out, uint32_t(kRate * channels * 2));
    put16(out, unsigned(channels * 2));
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string dir = argc > 1 ? argv[1] : ".";
    // New message: two rising notes.
    const auto newMail = render({{0.00, 0.18, 880.0, 0.6, 0.5}, {0.12, 0.26, 1318.5, 0.6, 0.5}}, 0.40, 1);
    // Urgent message: three quick high beeps.
    const auto urgent = render(
        {{0.00, 0.12, 1568.0, 0.8, 0.5}, {0.16, 0.12, 1568.0, 0.8, 0.5}, {0.32, 0.20, 2093.0, 0.8, 0.5}},
        0.55, 1);
    // About box: a major chord spread from left to right.
    const auto about = render(
        {{0.00, 0.55, 523.25, 0.4, 0.2}, {0.08, 0.47, 659.25, 0.4, 0.5}, {0.16, 0.39, 783.99, 0.4, 0.8}},
        0.60, 2);
    const bool ok = writeWave(dir + "/NewMailF.wav", newMail, 1) &&
                    writeWave(dir + "/Urgent1.wav", urgent, 1) && writeWave(dir + "/about.wav", about, 2);
    if (!ok) {
        std::fprintf(stderr, "makeTones: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
