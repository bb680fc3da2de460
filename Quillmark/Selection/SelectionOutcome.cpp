/*
 * Tells whether an outcome counts as a still: an area, window or screen depends on the purpose, a
 * recording never does, and an all-in-one answer goes by its action alone.
 */
#include "Quillmark/Selection/SelectionOutcome.h"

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

} // namespace pelmot
