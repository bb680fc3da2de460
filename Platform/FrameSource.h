#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace pelmot::platform {

// Nanoseconds of the monotonic clock, the one clock that stamps frames, audio and the user's
// pause and stop, so that all of them can be compared.
std::chrono::nanoseconds hostClockNow();

struct CapturedFrame {
    // 32-bit pixels, blue first in memory; shared, never copied on its way to the encoder.
    QImage image;
    std::chrono::nanoseconds hostTime{};
};

struct FrameSourceSettings {
    // Root-window pixels; must lie on the screen.
    QRect area;
    int framesPerSecond = 30;
    bool showsCursor = true;
    // When nothing changed for this long, the last picture is delivered again with a new time,
    // so that what is made of the stream keeps up with the clock on a still screen. Zero: never.
    std::chrono::milliseconds repeatStillAfter{0};
};

// A stream of pictures of one screen area at a steady rate, taken on a thread of its own. A
// picture is delivered only when something in the area (or the pointer over it) changed, the first
// one always, and a still one again as the settings ask.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The display server's source; where there is none, one whose start always fails.
    static std::unique_ptr<FrameSource> create();

    // `onFrame` is called on the capture thread, one frame at a time. `onFailure` is called there
    // once if the capture ends by itself, with the reason; no frame follows it.
    virtual std::expected<void, QString> start(const FrameSourceSettings& settings,
                                               std::function<void(CapturedFrame)> onFrame,
                                               std::function<void(const QString&)> onFailure) = 0;
    // Returns once no further frame will be delivered. Safe to call more than once.
    virtual void stop() = 0;
    // Takes no new picture from now on and returns at once; one being taken may still be
    // delivered, until `stop`. A source whose `stop` is instant needs nothing here.
    virtual void requestStop() {}
};

} // namespace pelmot::platform
