#include "toolbar/frmImages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QString>

#include <memory>

namespace
{
QPixmap picture(const QString &name)
{
    return frmImages::toolbarPicture(QStringLiteral("serverWindow"), name);
}

// Decoded at first use, shared afterwards (pixmaps are copied by reference), and released
// when the application object goes, before Qt's own end.
std::unique_ptr<QHash<QString, QPixmap>> storedPictures;

} // namespace

QPixmap frmImages::stored(const QString &path)
{
    if (!storedPictures) {
        storedPictures = std::make_unique<QHash<QString, QPixmap>>();
        qAddPostRoutine([]() { storedPictures.reset(); });
    }
    auto it = storedPictures->constFind(path);
    if (it == storedPictures->constEnd()) {
        // Read in the format its name says: a reader left to find the format loads every image
        // plug-in to ask it.
        QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
        reader.setAutoDetectImageFormat(false);
        it = storedPictures->insert(path, QPixmap::fromImage(reader.read()));
    }
    return *it;
}

QPixmap frmImages::toolbarPicture(const QString &window, const QString &name)
{
    return stored(QStringLiteral(":/resources/toolbar/") + window + u'/' + name + QStringLiteral(".png"));
}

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
    brannockLogo = stored(QStringLiteral(":/resources/pictures/brannockLogo.png"));
}
