/*
 * Sorts incoming listener requests into a probe, a close request or a message, and builds what is
 * sent back or kept. A message is split into its 19 fields, and line breaks in fields 1..18 are
 * blanked. The probe answer is built from own data loaded from mainDir and encoded as
 * Windows-1252. isSameComputer matches a peer against loopback and against the addresses
 * systemAddresses lists, after mapping IPv4-mapped IPv6 forms to plain IPv4.
 */
#include "exchange/listenerProtocol.h"

#include "exchange/messagePayload.h"
#include "platform/legacyText.h"
#include "settings/yourData.h"

#include <QNetworkInterface>

namespace listener
{

namespace
{
QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}
} // namespace

RequestKind requestKind(const QByteArray &request)
{
    // The whole raw request must equal the probe byte for byte, so "searchnet" or "searchNet" with
    // a line end falls through to Message.
    if (request == payload::searchNetRequest.toLatin1())
        return RequestKind::Probe;
    if (request == payload::closeDorvaneRequest.toLatin1())
        return RequestKind::CloseRequest;
    return RequestKind::Message;
}

std::optional<QByteArray> searchNetAnswer(const QString &mainDir)
{
    const auto data = loadYourData(mainDir);
    // Fewer than two lines read means no answer at all, not an answer with empty parts.
    if (!data || data->linesRead < 2)
        return std::nullopt;
    return legacy::toCp1252(payload::searchNetAnswer(data->ownName, data->ownAddress));
}

bool isSameComputer(const QHostAddress &peer, const QList<QHostAddress> &ownAddresses)
{
    const QHostAddress address = plain(peer);
    // A peer that maps to a null address never counts as this computer.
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

QList<QHostAddress> systemAddresses()
{
    return QNetworkInterface::allAddresses();
}

std::optional<Message> receivedMessage(const QString &request)
{
    const auto message = payload::split(request);
    if (!message)
        return std::nullopt;
    return payload::cleaned(*message);
}

} // namespace listener
