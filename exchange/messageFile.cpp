#include "exchange/messageFile.h"

namespace messageFile {

QString fileNameAddressPart(const QString &) { return {}; }
QString messageFileName(const QDate &, const QTime &, const QString &, bool) { return {}; }
QString messageFileName(const QDateTime &, const QString &, bool) { return {}; }
std::optional<QDateTime> dateTimeOfFileName(const QString &) { return std::nullopt; }
saveResult saveNewMessage(const QString &, const receivedMessage &) { return {{}, QStringLiteral("not ready")}; }
saveResult lowMemSave(const QString &, const QString &) { return {{}, QStringLiteral("not ready")}; }
saveResult saveSentMessage(const QString &, const QStringList &, const QStringList &, const QString &)
{
    return {{}, QStringLiteral("not ready")};
}
saveResult saveReplyCopy(const QString &, const QString &, const QString &, bool, bool, const QString &,
                         const QString &)
{
    return {{}, QStringLiteral("not ready")};
}
saveResult saveTrashCopy(const QString &, const QString &, const QString &, const QString &, const QString &,
                         const QStringList &, const QStringList &)
{
    return {{}, QStringLiteral("not ready")};
}
saveResult storeMessage(const QString &, const QDateTime &, const QString &, bool, const QStringList &,
                        const QString &)
{
    return {{}, QStringLiteral("not ready")};
}
saveResult markRead(const QString &) { return {{}, QStringLiteral("not ready")}; }
std::array<QString, 7> fileContent::checkFlags() const { return {}; }
bool fileContent::urgentSet() const { return false; }
bool fileContent::mustReplySet() const { return false; }
std::array<bool, 7> fileContent::checksSet() const { return {}; }
QString fileContent::txtMessage() const { return {}; }
std::optional<fileContent> readMessageFile(const QString &, QString *) { return std::nullopt; }

} // namespace messageFile
