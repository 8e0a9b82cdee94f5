#include "toolbar/frmImages.h"

#include <QString>

namespace {
QPixmap picture(const QString &name)
{
    return QPixmap(QStringLiteral(":/resources/toolbar/serverWindow/") + name + QStringLiteral(".png"));
}
} // namespace

frmImages::frmImages() : Form(QStringLiteral("Images"))
{
    for (int i = 1; i <= 6; ++i) {
        const QString n = QString::number(i);
        but[size_t(i)] = picture(QStringLiteral("but") + n);
        butOver[size_t(i)] = picture(QStringLiteral("butOver") + n);
        text[size_t(i)] = picture(QStringLiteral("text") + n);
        textOver[size_t(i)] = picture(QStringLiteral("textOver") + n);
        tp[size_t(i)] = picture(QStringLiteral("tp") + n);
        tpOver[size_t(i)] = picture(QStringLiteral("tpOver") + n);
    }
    ackButDis = picture(QStringLiteral("ackButDis"));
    ackTextDis = picture(QStringLiteral("ackTextDis"));
    ackTpDis = picture(QStringLiteral("ackTpDis"));
    brannockLogo = QPixmap(QStringLiteral(":/resources/pictures/brannockLogo.png"));
}
