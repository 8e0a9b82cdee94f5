#include "toolbar/frmImages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QString>

#include <array>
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

// The store's pictures, looked up once: every message window loads the store.
std::unique_ptr<ToolbarPictures> storePictures;

const ToolbarPictures &thePictures()
{
    if (storePictures)
        return *storePictures;
    auto p = std::make_unique<ToolbarPictures>();
    for (int i = 1; i <= 6; ++i) {
        const QString n = QString::number(i);
        p->but[size_t(i)] = picture(QStringLiteral("but") + n);
        p->butOver[size_t(i)] = picture(QStringLiteral("butOver") + n);
        p->text[size_t(i)] = picture(QStringLiteral("text") + n);
        p->textOver[size_t(i)] = picture(QStringLiteral("textOver") + n);
        p->tp[size_t(i)] = picture(QStringLiteral("tp") + n);
        p->tpOver[size_t(i)] = picture(QStringLiteral("tpOver") + n);
    }
    p->ackButDis = picture(QStringLiteral("ackButDis"));
    p->ackTextDis = picture(QStringLiteral("ackTextDis"));
    p->ackTpDis = picture(QStringLiteral("ackTpDis"));
    p->brannockLogo = frmImages::stored(QStringLiteral(":/resources/pictures/brannockLogo.png"));
    storePictures = std::move(p);
    qAddPostRoutine([]() { storePictures.reset(); });
    return *storePictures;
}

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

frmImages::frmImages() : Form(QStringLiteral("Images")), ToolbarPictures(thePictures()) {}
