#include "Quillmark/QuickAccess/PinController.h"

namespace pelmot {

PinController::PinController(QObject* parent)
    : QObject(parent)
{
}

void PinController::pin(const QImage& image, bool roundedCorners, bool shadow, bool border, std::optional<Point> near)
{
    m_requests.append(PinRequest{image, roundedCorners, shadow, border, near});
    emit pinned();
}

} // namespace pelmot
