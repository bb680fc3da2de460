/*
 * Offers chosenBackend two candidates for system(): the X11 one, and a substitute that sends
 * nothing and tells its caller so with false.
 */
#include "Platform/SyntheticScroll.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11SyntheticScroll.h"

namespace pelmot::platform {

namespace {
class NoSyntheticScroll final : public SyntheticScroll {
public:
    bool scroll(QPointF, int, bool) override { return false; }
};
} // namespace

SyntheticScroll& SyntheticScroll::system()
{
    return x11::chosenBackend<SyntheticScroll, x11::X11SyntheticScroll, NoSyntheticScroll>();
}

} // namespace pelmot::platform
