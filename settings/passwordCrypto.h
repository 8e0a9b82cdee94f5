#pragma once
// The cryptography of the stored password: PBKDF2-HMAC-SHA-256, random salt, comparison in a
// time that does not tell where two digests differ. The work is the system's OpenSSL
// library's, loaded at the first use rather than linked: most runs never check or make a
// password, and a linked library costs every run its memory from the start.
#include <QByteArray>
#include <QString>

namespace passwordCrypto
{

// PBKDF2-HMAC-SHA-256 over the UTF-8 text, `bytes` long; empty when the library cannot be
// loaded or fails.
QByteArray pbkdf2Sha256(const QString &password, const QByteArray &salt, int iterations, int bytes);
// Fills `out` with `count` random bytes from the library's generator; false when it cannot.
bool randomBytes(unsigned char *out, int count);
// Whether a and b are equal, compared in a time that depends only on their length.
bool sameBytes(const QByteArray &a, const QByteArray &b);

} // namespace passwordCrypto
