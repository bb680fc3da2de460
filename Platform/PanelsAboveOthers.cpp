/*
 * Picks the one object that keeps panels above other windows: the X11 one, or one that does
 * nothing where there is no X11.
 */
#include "Platform/PanelsAboveOthers.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11PanelsAboveOthers.h"

namespace pelmot::platform {

namespace {
class NoPanelsAboveOthers final : public PanelsAboveOthers {
public:
    void keep(QWidget&, Above) override {}
};
} // namespace

PanelsAboveOthers& PanelsAboveOthers::system()
{
    return x11::chosenBackend<PanelsAboveOthers, x11::X11PanelsAboveOthers, NoPanelsAboveOthers>();
}

} // namespace pelmot::platform
