#include "Platform/GlobalHotKeys.h"

#include "Platform/X11/KeyGrabber.h"

namespace pelmot::platform {

namespace {
// Where the desktop offers no global keys every combination is refused, which callers already
// handle as a conflict.
class NoGlobalHotKeys final : public GlobalHotKeys {
public:
    std::vector<bool> add(std::span<const Combination> combinations) override
    {
        return std::vector<bool>(combinations.size(), false);
    }
    void remove(quint32) override {}
    void setHandler(std::function<void(quint32, bool)>) override {}
};
} // namespace

GlobalHotKeys& GlobalHotKeys::system()
{
    if (x11::KeyGrabber* grabber = x11::KeyGrabber::instance())
        return *grabber;
    static NoGlobalHotKeys none;
    return none;
}

} // namespace pelmot::platform
