#include "platform/dates.h"
#include "platform/legacyText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        legacy::fromCp1252(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Whatever parses must format back to a text that parses to the same value.
    if (auto date = dates::parseShortDate(text)) {
        if (dates::parseShortDate(dates::shortDate(*date)) != date)
            abort();
    }
    if (auto time = dates::parseTime(text)) {
        if (dates::parseTime(dates::longTime(*time)) != time)
            abort();
    }
    return 0;
}
