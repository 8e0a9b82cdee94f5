#include "fuzzSupport.h"
#include "settings/yourData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeInput(QStringLiteral("yourdata.dat"), data, size);
    if (auto settings = loadYourData(fuzzDir())) {
        // A password check on whatever line 6 holds must never crash; keep the iteration
        // count of fuzzed safe forms from making a run slow.
        if (!settings->passwordCode.startsWith(QStringLiteral("pbkdf2-sha256$")))
            checkPassword(settings->passwordCode, QStringLiteral("x"), PasswordMode::ignoreCase);
    }
    decodePassword(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
