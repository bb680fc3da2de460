#include "CaptureHistoryUI/HistoryStripServices.h"

#include "Platform/FileManager.h"

#include <QDesktopServices>

namespace pelmot {

bool HistoryStripServices::canOpenLink(const QUrl& link) const
{
    return link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty() && isShareHost(link);
}

void HistoryStripServices::openWithDesktop(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void HistoryStripServices::revealInFileManager(const QUrl& url)
{
    platform::FileManager::reveal(url.toLocalFile());
}

} // namespace pelmot
