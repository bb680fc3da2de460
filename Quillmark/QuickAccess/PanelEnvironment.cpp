#include "Quillmark/QuickAccess/PanelEnvironment.h"

#include "Platform/CoordinateSpace.h"
#include "Quillmark/Shared/ErrorAlert.h"

#include <QCursor>
#include <QFileDialog>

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

void PanelEnvironment::presentAlert(const CaptureError& error) { ErrorAlert::present(error); }

std::optional<QString> PanelEnvironment::askSaveLocation(const QString& suggested)
{
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), suggested);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace pelmot
