/*
 * Works out what the network search asks and turns the answers into address-book lines.
 * searchPrefix cuts the own address down to its first three parts. probeAddress adds a host number
 * to that prefix and checks the result. splitFoundRow and isAnswerRow check a "name <address>"
 * answer, and foundUserLine turns it into an employee line.
 */
#include "settings/networkSearch.h"

#include "settings/addressBook.h"
#include "store/messagePayload.h"

#include <QStringList>

namespace networkSearch
{

QString searchPrefix(const QString &ownAddress)
{
    qsizetype at = -1;
    for (int dots = 0; dots < 3; ++dots) {
        at = ownAddress.indexOf(u'.', at + 1);
        if (at < 0)
            return QString();
    }
    return ownAddress.left(at + 1);
}

QString probeAddress(const QString &prefix, int host)
{
    if (!prefix.endsWith(u'.') || host < 0 || host > 255)
        return QString();
    const QStringList parts = prefix.chopped(1).split(u'.');
    if (parts.size() != 3)
        return QString();
    QString address;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return QString();
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return QString();
        }
        const int value = part.toInt();
        if (value > 255)
            return QString();
        address += QString::number(value) + u'.';
    }
    return address + QString::number(host);
}

std::optional<FoundUser> splitFoundRow(const QString &row)
{
    const qsizetype open = row.indexOf(u'<');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = row.indexOf(u'>', open + 1);
    if (close < 0)
        return std::nullopt;
    return FoundUser{row.left(qMax<qsizetype>(0, open - 1)), row.mid(open + 1, close - open - 1)};
}

bool isAnswerRow(const QString &answer)
{
    return answer.size() <= maxAnswerLength && splitFoundRow(answer).has_value();
}

QString userRow(const QString &name, const QString &address)
{
    return payload::searchNetAnswer(name, address);
}

QString foundUserLine(const FoundUser &user)
{
    return employeeLine(user.name, user.address, QStringLiteral("X"));
}

} // namespace networkSearch
