#include "platform/legacyText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = legacy::fromCp1252(bytes);
    if (legacy::toCp1252(text) != bytes)
        abort();
    const QStringList lines = legacy::splitLines(text);
    // Lines never hold a CR, and writing them back and reading again is stable.
    for (const QString &line : lines)
        if (line.contains(u'\r'))
            abort();
    if (legacy::splitLines(legacy::joinCrLf(lines)) != lines)
        abort();
    legacy::leadingNumber(text);
    return 0;
}
