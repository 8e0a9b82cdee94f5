/*
 * Assembles RIFF/WAVE bytes from little-endian parts, so a test can build a valid or a
 * deliberately broken header.
 */
#include "common/waveBuilder.h"

namespace testSupport
{

QByteArray le16(unsigned v)
{
    QByteArray out(2, '\0');
    out[0] = char(v & 0xFF);
    out[1] = char((v >> 8) & 0xFF);
    return out;
}

QByteArray le32(quint32 v)
{
    // The low half comes first: 0x00010002 gives the bytes 02 00 01 00.
    return le16(v & 0xFFFF) + le16(v >> 16);
}

QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 claimedLength)
{
    // A negative claimedLength writes the real body size; any other value is written as given, so
    // a test can claim a wrong length.
    QByteArray out = id + le32(quint32(claimedLength >= 0 ? claimedLength : body.size())) + body;
    // An odd body gets a pad byte that the length field does not count.
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray fmtBody(unsigned tag, unsigned channels, unsigned rate, unsigned bits, int blockAlign)
{
    const unsigned align = blockAlign >= 0 ? unsigned(blockAlign) : channels * bits / 8;
    // Byte rate is rate times block align: 44100 Hz, 2 channels, 16 bits give align 4 and 176400.
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

QByteArray riff(const QByteArray &chunks)
{
    // The size covers the "WAVE" tag and the chunks, but not the "RIFF" id or the size field
    // itself.
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

} // namespace testSupport
