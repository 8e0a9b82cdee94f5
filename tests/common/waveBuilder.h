#pragma once
// Builds wave files byte by byte for tests: little-endian numbers, RIFF chunks and the PCM
// format chunk, so that a test can write any header, sound or broken.
#include <QByteArray>

namespace testSupport
{

QByteArray le16(unsigned v);
QByteArray le32(quint32 v);
// A chunk: its id, its length (the body's, or claimedLength when given), the body and the pad
// byte an odd length needs.
QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 claimedLength = -1);
// The body of a "fmt " chunk; blockAlign -1: channels * bits / 8.
QByteArray fmtBody(unsigned tag, unsigned channels, unsigned rate, unsigned bits, int blockAlign = -1);
// A whole file: the RIFF header of the WAVE form around the chunks.
QByteArray riff(const QByteArray &chunks);

} // namespace testSupport
