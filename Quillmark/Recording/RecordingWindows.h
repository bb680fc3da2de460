#pragma once

#include "CaptureKit/CaptureSettings.h"
#include "Platform/Geometry.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace pelmot {

class RecordingSession;

// One thing a recording shows on screen until the session's teardown closes it.
class RecordingWindow {
public:
    virtual ~RecordingWindow() = default;
    virtual void close() = 0;

    // Holds objects that close with `close()`, closing them in their order.
    template <typename Shown>
    static std::unique_ptr<RecordingWindow> holding(std::vector<std::unique_ptr<Shown>> shown);
    template <typename Shown>
    static std::unique_ptr<RecordingWindow> holding(std::unique_ptr<Shown> shown)
    {
        std::vector<std::unique_ptr<Shown>> one;
        one.push_back(std::move(shown));
        return holding(std::move(one));
    }
};

// What a recording puts on screen, each made and shown by its factory. A factory left empty shows
// nothing of its kind. Everything here is shown without taking the focus from the recorded
// application. The dimming, the frame and the controls stay outside the recorded area and the
// rings, keys and camera inside it, since a recording of the screen takes every window there.
struct RecordingWindows {
    // The dashed frame just outside the area.
    std::function<std::unique_ptr<RecordingWindow>(Rect area)> frame;
    // Every screen darkened except the area.
    std::function<std::unique_ptr<RecordingWindow>(Rect area)> dim;
    std::function<std::unique_ptr<RecordingWindow>(ClickHighlightColor color)> clicks;
    std::function<std::unique_ptr<RecordingWindow>(Rect area)> keys;
    std::function<std::unique_ptr<RecordingWindow>(Rect area, const CaptureSettings& settings)> camera;
    // Whether the camera may be used without asking.
    std::function<bool()> cameraAuthorized;
    // Asks when needed; tells the user itself when the answer is no.
    std::function<QCoro::Task<bool>()> requestCameraAccess;
    // The panel that stops, pauses, restarts and deletes the recording.
    std::function<std::unique_ptr<RecordingWindow>(RecordingSession& session, Rect area)> controls;

    static RecordingWindows standard();
};

template <typename Shown>
std::unique_ptr<RecordingWindow> RecordingWindow::holding(std::vector<std::unique_ptr<Shown>> shown)
{
    class Holder final : public RecordingWindow {
    public:
        explicit Holder(std::vector<std::unique_ptr<Shown>> shown) : m_shown(std::move(shown)) {}
        void close() override
        {
            for (const auto& each : m_shown)
                each->close();
        }

    private:
        std::vector<std::unique_ptr<Shown>> m_shown;
    };
    return std::make_unique<Holder>(std::move(shown));
}

} // namespace pelmot
