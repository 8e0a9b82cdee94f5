#include "toolbar/frmImages.h"

#include <QCoreApplication>
#include <QString>

#include <QHash>

#include <memory>

namespace
{
QPixmap picture(const QString &name)
{
    return frmImages::stored(QStringLiteral(":/resources/toolbar/serverWindow/") + name + QStringLiteral(".png"));
}

// The pictures are decoded once per program run; every store shares them (pixmaps are
// copied by reference). Released when the application object goes, before Qt's own end.
struct Pictures {
    std::array<QPixmap, 7> but, butOver, text, textOver, tp, tpOver;
    QPixmap ackButDis, ackTextDis, ackTpDis, brannockLogo;

    Pictures()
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
        brannockLogo = frmImages::stored(QStringLiteral(":/resources/pictures/brannockLogo.png"));
    }
};

std::unique_ptr<Pictures> decoded;
std::unique_ptr<QHash<QString, QPixmap>> storedPictures;

const Pictures &pictures()
{
    if (!decoded) {
        decoded = std::make_unique<Pictures>();
        qAddPostRoutine([]() { decoded.reset(); });
    }
    return *decoded;
}
} // namespace

QPixmap frmImages::stored(const QString &path)
{
    if (!storedPictures) {
        storedPictures = std::make_unique<QHash<QString, QPixmap>>();
        qAddPostRoutine([]() { storedPictures.reset(); });
    }
    auto it = storedPictures->constFind(path);
    if (it == storedPictures->constEnd())
        it = storedPictures->insert(path, QPixmap(path));
    return *it;
}

frmImages::frmImages() : Form(QStringLiteral("Images"))
{
    const Pictures &p = pictures();
    but = p.but;
    butOver = p.butOver;
    text = p.text;
    textOver = p.textOver;
    tp = p.tp;
    tpOver = p.tpOver;
    ackButDis = p.ackButDis;
    ackTextDis = p.ackTextDis;
    ackTpDis = p.ackTpDis;
    brannockLogo = p.brannockLogo;
}
