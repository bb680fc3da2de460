/*
 * Picks the one object that grabs the pointer: the X11 grabber, or, without X11, one whose start
 * refuses and which is never held.
 */
#include "Platform/PointerGrab.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/PointerGrabber.h"

namespace pelmot::platform {

namespace {
class NoPointerGrab final : public PointerGrab {
public:
    bool start(Handler) override { return false; }
    void stop() override {}
    bool isHeld() const override { return false; }
};
} // namespace

PointerGrab& PointerGrab::system() { return x11::chosenBackend<PointerGrab, x11::PointerGrabber, NoPointerGrab>(); }

} // namespace pelmot::platform
