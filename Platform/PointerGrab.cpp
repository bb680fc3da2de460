#include "Platform/PointerGrab.h"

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

PointerGrab& PointerGrab::system()
{
    if (x11::PointerGrabber* grabber = x11::PointerGrabber::instance())
        return *grabber;
    static NoPointerGrab none;
    return none;
}

} // namespace pelmot::platform
