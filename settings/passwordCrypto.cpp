/*
 * Reaches OpenSSL through a library that is loaded at run time, not linked. crypto() looks up four
 * functions once, and every public function checks usable() before calling any of them. If loading
 * fails, or any one lookup fails, pbkdf2Sha256 returns an empty array, and randomBytes and
 * sameBytes return false.
 */
#include "settings/passwordCrypto.h"

#include <QLibrary>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <cstring>
#include <mutex>

namespace
{

// The pointer types are taken from the OpenSSL declarations, so each resolved symbol is called
// with the signature the headers give. A pointer stays null when its symbol is not found.
struct Crypto {
    decltype(&::PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::RAND_bytes) randBytes = nullptr;
    decltype(&::CRYPTO_memcmp) memcmp = nullptr;
    bool usable() const { return pbkdf2 && sha256 && randBytes && memcmp; }
};

// The library of the major version the program was built against, loaded once; it stays
// loaded to the end of the process.
const Crypto &crypto()
{
    static Crypto functions;
    static std::once_flag once;
    // call_once makes the load and the lookups happen a single time, even with several threads
    // calling at once. A failed load is not tried again, and functions keeps its null pointers.
    std::call_once(once, [] {
        QLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        if (!library.load())
            return;
        functions.pbkdf2 = reinterpret_cast<decltype(functions.pbkdf2)>(library.resolve("PKCS5_PBKDF2_HMAC"));
        functions.sha256 = reinterpret_cast<decltype(functions.sha256)>(library.resolve("EVP_sha256"));
        functions.randBytes = reinterpret_cast<decltype(functions.randBytes)>(library.resolve("RAND_bytes"));
        functions.memcmp = reinterpret_cast<decltype(functions.memcmp)>(library.resolve("CRYPTO_memcmp"));
    });
    return functions;
}

} // namespace

namespace passwordCrypto
{

QByteArray pbkdf2Sha256(const QString &password, const QByteArray &salt, int iterations, int bytes)
{
    const Crypto &c = crypto();
    // A requested length below 1 returns empty before the library is called.
    if (!c.usable() || bytes < 1)
        return {};
    QByteArray pass = password.toUtf8();
    QByteArray out(bytes, '\0');
    const int ok = c.pbkdf2(pass.constData(), int(pass.size()),
                            reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                            iterations, c.sha256(), bytes, reinterpret_cast<unsigned char *>(out.data()));
    // The UTF-8 copy of the password is zeroed before the result is checked, so it is also cleared
    // when the derivation fails.
    explicit_bzero(pass.data(), size_t(pass.size()));
    if (ok != 1)
        return {};
    return out;
}

bool randomBytes(unsigned char *out, int count)
{
    const Crypto &c = crypto();
    return c.usable() && c.randBytes(out, count) == 1;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // The library's comparison takes the same time wherever the first difference lies.
    const Crypto &c = crypto();
    // Sizes are compared first; arrays of different length return false without calling the
    // library.
    return a.size() == b.size() && c.usable() &&
           c.memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace passwordCrypto
