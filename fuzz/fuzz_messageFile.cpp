/*
 * Writes the input to a message file and reads it back. For any message that reads, its stored
 * lines must equal the first 20 lines read from that file. The raw bytes, taken as Latin-1, also
 * go to the file-name date parser.
 */
#include "fuzzSupport.h"
#include "platform/legacyText.h"
#include "store/messageFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeInput(QStringLiteral("input.unr"), data, size);
    if (auto message = messageFile::readMessageFile(path)) {
        // Lines 1-20 of the file come back as they were read.
        const QStringList stored = messageFile::storedLines(*message);
        const Result<QStringList> lines = legacy::readLines(path, messageFile::fileLimit);
        if (!lines || stored != lines->mid(0, 20))
            abort();
    }
    messageFile::dateTimeOfFileName(
        QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
