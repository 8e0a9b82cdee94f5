#include "fuzzSupport.h"
#include "platform/legacyText.h"
#include "settings/yourData.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeInput(QStringLiteral("yourdata.dat"), data, size);
    if (auto settings = loadYourData(fuzzDir())) {
        // A password check on whatever line 6 holds must never crash; keep the iteration
        // count of fuzzed safe forms from making a run slow.
        if (settings->passwordCode && !settings->passwordCode->startsWith(QStringLiteral("pbkdf2-sha256$")))
            checkPassword(*settings->passwordCode, QStringLiteral("x"), PasswordMode::ignoreCase);
        // The words and numbers written read back as the same values.
        QFile file(yourDataPath(fuzzDir()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(legacy::toCp1252(legacy::joinCrLf(yourDataLines(*settings))));
        file.close();
        const auto again = loadYourData(fuzzDir());
        if (!again || again->notifyStyle != settings->notifyStyle ||
            again->deleteMode != settings->deleteMode || again->autoAddMode != settings->autoAddMode ||
            again->saveSentSetting != settings->saveSentSetting ||
            again->toolbarStyle != settings->toolbarStyle || again->windowColors != settings->windowColors ||
            again->trashDays != settings->trashDays)
            abort();
    }
    decodePassword(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
