#include "platform/legacyText.h"
#include "store/messagePayload.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString request =
        legacy::fromCp1252(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // The input is decoded as Windows-1252. For any request that split accepts, joining its parts
    // and encoding again must give the input bytes exactly, and cleaned then runs on the parts.
    if (auto message = payload::split(request)) {
        // Joining the message again gives the request back, byte for byte.
        if (legacy::toCp1252(payload::join(*message)) !=
            QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)))
            abort();
        payload::cleaned(*message);
    }
    return 0;
}
