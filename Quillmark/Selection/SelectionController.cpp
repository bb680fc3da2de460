#include "Quillmark/Selection/SelectionController.h"

namespace pelmot {

bool SelectionOutcome::isStill(SelectionPurpose purpose) const
{
    switch (kind) {
    case Kind::area:
    case Kind::window:
    case Kind::screen:
        return purpose == SelectionPurpose::screenshot || purpose == SelectionPurpose::allInOne;
    case Kind::record:
        return false;
    case Kind::allInOne:
        return action == AllInOneAction::area || action == AllInOneAction::fullscreen
            || action == AllInOneAction::window;
    }
    return false;
}

SelectionController::SelectionController(SelectionPurpose purpose, bool windowMode, OverlayOptions options,
                                         QObject* parent)
    : QObject(parent)
    , m_purpose(purpose)
    , m_windowMode(windowMode)
    , m_options(std::move(options))
{
}

QCoro::Task<std::optional<SelectionOutcome>> SelectionController::run()
{
    co_return std::nullopt;
}

} // namespace pelmot
