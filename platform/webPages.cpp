/*
 * Opens URLs through the function setOpener put in a shared static slot, or through the desktop's
 * default handler while that slot is empty.
 */
#include "platform/webPages.h"

#include <QDesktopServices>

namespace webPages
{

namespace
{
std::function<bool(const QUrl &)> &installedOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
} // namespace

bool open(const QUrl &url)
{
    if (installedOpener())
        return installedOpener()(url);
    return QDesktopServices::openUrl(url);
}

void setOpener(std::function<bool(const QUrl &)> opener)
{
    installedOpener() = std::move(opener);
}

} // namespace webPages
