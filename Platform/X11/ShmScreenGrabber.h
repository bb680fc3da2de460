#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <expected>
#include <memory>

struct xcb_connection_t;

namespace pelmot::platform::x11 {

// Copies pixels of the X server's framebuffer (or of any drawable) into QImages. It owns its own
// connection so that it can work on any thread without touching Qt's, and one shared-memory
// segment that is reused by every grab: the server writes straight into it and the only copy on
// our side is the one into the result. Not thread-safe; guard an instance with a mutex.
class ShmScreenGrabber {
public:
    // Connects to `display` ($DISPLAY when null). Without MIT-SHM (a remote server) it still
    // works, through plain GetImage.
    static std::expected<std::unique_ptr<ShmScreenGrabber>, QString> connect(const char* display = nullptr);
    ~ShmScreenGrabber();
    ShmScreenGrabber(const ShmScreenGrabber&) = delete;
    ShmScreenGrabber& operator=(const ShmScreenGrabber&) = delete;

    xcb_connection_t* connection() const { return m_connection; }
    uint32_t root() const { return m_root; }
    QSize rootSize() const { return m_rootSize; }

    // Copies `area` (pixels of `drawable`, the root window when 0) into `target`, which is only
    // reallocated when its size or format must change. The area must lie inside the drawable.
    std::expected<void, QString> grabInto(const QRect& area, QImage& target, uint32_t drawable = 0);
    std::expected<QImage, QString> grab(const QRect& area, uint32_t drawable = 0);

    // Draws the pointer where it is now onto `image`, which shows `area` of the root window.
    // Does nothing when the server has no XFixes.
    void drawCursor(QImage& image, const QRect& area);

private:
    ShmScreenGrabber() = default;
    bool ensureSegment(std::size_t bytes);
    void releaseSegment();
    std::expected<void, QString> grabWithoutShm(const QRect& area, QImage& target, uint32_t drawable);

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    QSize m_rootSize;
    bool m_shmAvailable = false;
    bool m_xfixesAvailable = false;
    uint32_t m_segment = 0;
    int m_shmId = -1;
    void* m_shmAddress = nullptr;
    std::size_t m_shmSize = 0;
};

} // namespace pelmot::platform::x11
