#include "CaptureHistoryUI/HistoryStripServices.h"

#include "CaptureHistoryUI/ShowInFolder.h"
#include "CaptureKit/SecurityPolicy.h"

#include <QDesktopServices>

namespace pelmot {

bool HistoryStripServices::canOpenLink(const QUrl& link) const
{
    // The same rule as every link the cloud hands out: https, or plain http to this computer.
    return link.isValid() && SecurityPolicy::isSecureTransport(link) && isShareHost(link);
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
