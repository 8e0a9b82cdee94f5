#pragma once
// What the listener makes of a complete request: the probe, the close request or a message,
// the probe's answer, and the same-computer test of the close request.
#include "store/message.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

namespace listener
{

enum class RequestKind { Probe, CloseRequest, Message };
// The whole request compared exactly, letter case counting: "searchNet" is the probe,
// "closeDorvane" the close request, anything else a message.
RequestKind requestKind(const QByteArray &request);

// The probe's answer: own name, " <", own address, ">" (lines 1 and 2 of yourdata.dat in
// mainDir, read now), as the bytes that go out; no line end. Nothing when the file is missing
// or has fewer than two lines.
std::optional<QByteArray> searchNetAnswer(const QString &mainDir);

// True when peer is a loopback address or one of ownAddresses (IPv4-mapped addresses count as
// their IPv4 form).
bool isSameComputer(const QHostAddress &peer, const QList<QHostAddress> &ownAddresses);
// Every address of every interface of this computer.
QList<QHostAddress> systemAddresses();

// A received message: fields 1 to 18 end at the next "`~`", field 19 is the rest (separators
// included). Nothing when there are fewer than 18 separators. CR and LF in fields 1 to 18
// become blanks, so that they cannot break the lines of a stored message.
std::optional<Message> receivedMessage(const QString &request);

} // namespace listener
