#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace pelmot::platform::x11 {

struct ShmSegment;
struct SegmentLoan;
class SpareSegments;

// Reads pixels of the X server's framebuffer (or of any drawable) into QImages. It owns its own
// connection so that it can work on any thread without touching Qt's, and shared-memory segments
// the server writes straight into. A large picture from `grab` is such a segment itself, lent out
// until the last copy of the picture goes; the segment then comes back for a later grab, so a
// stream of pictures costs no copy and no new memory once its first few segments are made. Not
// thread-safe; guard an instance with a mutex (lent pictures may be dropped on any thread).
class ShmScreenGrabber {
public:
    // Connects to `display` ($DISPLAY when null). Without MIT-SHM (a remote server) it still
    // works, through plain GetImage. Up to `sparesKept` segments that no picture holds are kept
    // for later grabs: one for pictures taken now and then, two for a stream whose receiver lets
    // go of each picture a little after the next is taken.
    static std::expected<std::unique_ptr<ShmScreenGrabber>, QString> connect(const char* display = nullptr,
                                                                             int sparesKept = 1);
    ~ShmScreenGrabber();
    ShmScreenGrabber(const ShmScreenGrabber&) = delete;
    ShmScreenGrabber& operator=(const ShmScreenGrabber&) = delete;

    xcb_connection_t* connection() const { return m_connection.get(); }
    uint32_t root() const { return m_root; }
    // The root window's size as the server has it now: monitors come, go and change their
    // resolution while we run, and the root grows and shrinks with them. One round trip.
    QSize rootSize() const;

    // Copies `area` (pixels of `drawable`, the root window when 0) into `target`, which is only
    // reallocated when its size or format must change. The area must lie inside the drawable.
    std::expected<void, QString> grabInto(const QRect& area, QImage& target, uint32_t drawable = 0);
    // The same pixels as a new picture; one that takes a good part of the segment is not copied.
    std::expected<QImage, QString> grab(const QRect& area, uint32_t drawable = 0);

    // Has the server fill `window` at every exposure with `picture`, a picture `grab` lent out,
    // read straight from the memory they share: no copy on either side. The window keeps that
    // memory until `clearBackground`, and must be of the picture's depth; only then, and once
    // the picture is let go, does a later grab write into it again. Fails where the server
    // cannot draw from shared memory, or for any other picture.
    std::expected<void, QString> setBackground(uint32_t window, const QImage& picture);
    // Leaves `window` with no background, letting go of the memory `setBackground` gave it.
    void clearBackground(uint32_t window);

    // Draws the pointer where it is now onto `image`, which shows `area` of the root window.
    // Does nothing when the server has no XFixes.
    void drawCursor(QImage& image, const QRect& area);

private:
    ShmScreenGrabber() = default;
    // A segment of at least `bytes` that no picture holds, or nothing when MIT-SHM fails.
    std::shared_ptr<ShmSegment> takeSegment(std::size_t bytes);
    // Has the server write `area` into `segment`; answers the depth of the pixels written.
    std::expected<uint8_t, QString> readIntoSegment(const QRect& area, uint32_t drawable, ShmSegment& segment);
    std::expected<void, QString> grabWithoutShm(const QRect& area, QImage& target, uint32_t drawable);

    std::shared_ptr<xcb_connection_t> m_connection;
    uint32_t m_root = 0;
    bool m_shmAvailable = false;
    bool m_xfixesAvailable = false;
    bool m_sharedPixmaps = false;
    std::shared_ptr<SpareSegments> m_spares;
    // The segments of pictures lent out, which `setBackground` draws from.
    std::vector<std::weak_ptr<SegmentLoan>> m_lent;
    // Each window filled from a segment, holding it until `clearBackground`.
    std::map<uint32_t, std::shared_ptr<SegmentLoan>> m_shown;
};

} // namespace pelmot::platform::x11
