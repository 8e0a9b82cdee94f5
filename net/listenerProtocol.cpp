/*
 * Turns a complete request into what the listener acts on. Requests are classified by exact
 * comparison with the two payload request strings, and the probe's answer is built from
 * yourdata.dat. The functions also test a close request's peer against this computer's addresses
 * and take a message request apart into a cleaned Message. The functions share no state.
 */
#include "net/listenerProtocol.h"

#include "platform/legacyText.h"
#include "platform/socketControl.h"
#include "settings/yourData.h"
#include "store/messagePayload.h"

#include <QNetworkInterface>

namespace listener
{

RequestKind requestKind(const QByteArray &request)
{
    if (request == payload::searchNetRequest.toLatin1())
        return RequestKind::Probe;
    if (request == payload::closeDorvaneRequest.toLatin1())
        return RequestKind::CloseRequest;
    return RequestKind::Message;
}

std::optional<QByteArray> searchNetAnswer(const QString &mainDir)
{
    const auto data = loadYourData(mainDir);
    if (!data || data->linesRead < 2)
        return std::nullopt;
    return legacy::toCp1252(payload::searchNetAnswer(data->ownName, data->ownAddress));
}

bool isSameComputer(const QHostAddress &peer, const QList<QHostAddress> &ownAddresses)
{
    // Both the peer and each own address go through plainAddress before comparing, so the two
    // sides are in the same form; a null peer never counts as this computer.
    const QHostAddress address = plainAddress(peer);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    for (const QHostAddress &own : ownAddresses) {
        if (plainAddress(own) == address)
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
