#include "CaptureHistoryUI/HistoryStripServices.h"

#include "CaptureHistoryUI/ShowInFolder.h"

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
    ShowInFolder::reveal(url);
}

} // namespace pelmot
