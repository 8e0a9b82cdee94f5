#include "exchange/listenerProtocol.h"

#include "platform/legacyText.h"
#include "settings/yourData.h"

#include <QNetworkInterface>

namespace listener {

namespace {
const QString fieldSeparator = QStringLiteral("`~`");
constexpr int separatedFields = 18;

QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}
} // namespace

RequestKind requestKind(const QByteArray &request)
{
    if (request == "searchNet")
        return RequestKind::Probe;
    if (request == "closeDorvane")
        return RequestKind::CloseRequest;
    return RequestKind::Message;
}

std::optional<QByteArray> searchNetAnswer(const QString &mainDir)
{
    const auto data = loadYourData(mainDir);
    if (!data || data->linesRead < 2)
        return std::nullopt;
    return legacy::toCp1252(data->ownName + QStringLiteral(" <") + data->ownAddress + u'>');
}

bool isSameComputer(const QHostAddress &peer, const QList<QHostAddress> &ownAddresses)
{
    const QHostAddress address = plain(peer);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    for (const QHostAddress &own : ownAddresses) {
        if (plain(own) == address)
            return true;
    }
    return false;
}

QList<QHostAddress> systemAddresses() { return QNetworkInterface::allAddresses(); }

std::optional<QStringList> receivedFields(const QString &payload)
{
    QStringList fields;
    qsizetype position = 0;
    for (int i = 0; i < separatedFields; ++i) {
        const qsizetype at = payload.indexOf(fieldSeparator, position);
        if (at < 0)
            return std::nullopt;
        QString field = payload.mid(position, at - position);
        field.replace(u'\r', u' ');
        field.replace(u'\n', u' ');
        fields.append(field);
        position = at + fieldSeparator.size();
    }
    fields.append(payload.mid(position));
    return fields;
}

} // namespace listener
