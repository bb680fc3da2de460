#include "CaptureHistoryUI/HistoryOverlayController.h"

namespace pelmot {

HistoryOverlayController::HistoryOverlayController(CaptureHistoryStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
}

} // namespace pelmot
