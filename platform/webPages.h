#pragma once
// The maker's and the program's web addresses and the contact address shown in the About box,
// and the one way the program opens a page or a file with the desktop's default viewer.
#include <QString>
#include <QUrl>
#include <functional>

namespace webPages
{

inline const QString makerPage = QStringLiteral("https://www.brannock.example/");
inline const QString programPage = QStringLiteral("https://www.brannock.example/dorvane/");
inline const QString contactEmail = QStringLiteral("dorvane@brannock.example");

// Opens url with the desktop's default handler. False when it could not be handed over.
bool open(const QUrl &url);
// The program context puts its opener in place (an empty function puts the desktop's one
// back).
void setOpener(std::function<bool(const QUrl &)> opener);

} // namespace webPages
