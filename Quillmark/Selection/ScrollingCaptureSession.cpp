#include "Quillmark/Selection/ScrollingCaptureSession.h"

namespace pelmot {

ScrollingCaptureSession::ScrollingCaptureSession(Rect area, QObject* parent)
    : QObject(parent)
    , m_area(area)
{
}

QCoro::Task<std::optional<QImage>> ScrollingCaptureSession::run()
{
    co_return std::nullopt;
}

} // namespace pelmot
