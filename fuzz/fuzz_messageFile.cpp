#include "exchange/messageFile.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeInput(QStringLiteral("input.unr"), data, size);
    if (auto content = messageFile::readMessageFile(path)) {
        content->txtMessage();
        content->checksSet();
        content->urgentSet();
    }
    messageFile::dateTimeOfFileName(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
