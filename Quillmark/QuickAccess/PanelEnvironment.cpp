#include "Quillmark/QuickAccess/PanelEnvironment.h"

#include "Localization/FileDialogs.h"
#include "Platform/CoordinateSpace.h"
#include "Quillmark/Shared/ErrorAlert.h"

#include <QCursor>

namespace pelmot {

std::optional<platform::Screen> PanelEnvironment::screenContaining(Point point) const
{
    for (const platform::Screen& screen : screens())
        if (screen.frame.contains(point))
            return screen;
    return std::nullopt;
}

double PanelEnvironment::primaryHeight() const { return platform::Screens::primaryHeight(screens()); }

QRectF PanelEnvironment::toQt(const Rect& rect) const { return toQtRect(rect, primaryHeight()); }

Rect PanelEnvironment::fromQt(const QRectF& rect) const { return fromQtRect(rect, primaryHeight()); }

Point PanelEnvironment::currentPointer() { return fromQtPoint(QCursor::pos(), platform::Screens::primaryHeight()); }

void PanelEnvironment::presentAlert(const CaptureError& error, QWidget* owner) { ErrorAlert::present(error, owner); }

std::optional<QString> PanelEnvironment::askSaveLocation(QWidget* owner, const QString& suggested)
{
    return FileDialogs::askSaveFile(owner, suggested);
}

} // namespace pelmot
