#include "Quillmark/QuickAccess/QuickAccessController.h"

#include <QDir>

namespace pelmot {

QuickAccessController::QuickAccessController(QObject* parent)
    : QObject(parent)
    , settings([] { return CaptureSettings(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Desktop"))); })
{
}

void QuickAccessController::show(const CaptureMedia& media)
{
    m_shown.append(media);
    emit mediaShown(media);
}

void QuickAccessController::replace(const CaptureMedia& old, const CaptureMedia& replacement)
{
    for (CaptureMedia& media : m_shown)
        if (media.url == old.url)
            media = replacement;
}

} // namespace pelmot
