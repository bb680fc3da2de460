#include "Platform/X11/ShmScreenGrabber.h"

#include "Platform/FreshPages.h"
#include "Platform/X11/XcbReply.h"

#include <QPainter>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pelmot::platform::x11 {

namespace {

// The format of the server's pixels of `depth`, as QImage stores them.
QImage::Format formatOfDepth(uint8_t depth)
{
    return depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// The server hands 24-bit pixels as 32-bit words whose top byte is undefined; QImage's RGB32
// promises 0xff there, and painting or converting relies on it. Copied, or set in place.
void makeOpaque(uint32_t* pixels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] |= 0xff000000u;
}

void copyOpaque(const uint32_t* source, uchar* target, int width, int height, qsizetype targetStride)
{
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = source + qsizetype(y) * width;
        auto* out = reinterpret_cast<uint32_t*>(target + y * targetStride);
        for (int x = 0; x < width; ++x)
            out[x] = in[x] | 0xff000000u;
    }
}

void copyRows(const uint32_t* source, uchar* target, int width, int height, qsizetype targetStride)
{
    const std::size_t rowBytes = std::size_t(width) * 4;
    if (targetStride == qsizetype(rowBytes)) {
        std::memcpy(target, source, rowBytes * std::size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(target + y * targetStride, source + qsizetype(y) * width, rowBytes);
}

bool storePixels(const uint32_t* pixels, uint8_t depth, const QRect& area, QImage& target)
{
    const QImage::Format format = formatOfDepth(depth);
    if (target.size() != area.size() || target.format() != format)
        target = QImage(area.size(), format);
    if (target.isNull())
        return false;
    if (depth == 32)
        copyRows(pixels, target.bits(), area.width(), area.height(), target.bytesPerLine());
    else
        copyOpaque(pixels, target.bits(), area.width(), area.height(), target.bytesPerLine());
    return true;
}

// Only the layouts every current server uses: 32 bits per pixel, least significant byte first,
// red in the third byte. Anything else would need a conversion we have never needed.
bool pixelLayoutSupported(xcb_connection_t* connection, const xcb_screen_t* screen)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || screen->root_depth < 24)
        return false;
    bool thirtyTwoBits = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth)
            thirtyTwoBits = it.data->bits_per_pixel == 32;
    if (!thirtyTwoBits)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00
                    && visuals.data->blue_mask == 0xff;
    return false;
}

} // namespace

// Memory this process and the server both map. Pictures lent out share ownership of it, and with
// it of the connection, so it is detached on whichever thread drops the last picture.
struct ShmSegment {
    std::shared_ptr<xcb_connection_t> connection;
    uint32_t id = 0;
    void* address = nullptr;
    std::size_t size = 0;
    // How much of it this process has mapped at once, counted from its start.
    std::size_t mapped = 0;

    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;
    ~ShmSegment()
    {
        xcb_shm_detach(connection.get(), id);
        xcb_flush(connection.get());
        shmdt(address);
    }

    static std::shared_ptr<ShmSegment> attach(const std::shared_ptr<xcb_connection_t>& connection, std::size_t bytes)
    {
        // Round up so that a slightly larger grab later does not cost a new segment.
        const std::size_t size = (bytes + (1u << 20) - 1) & ~std::size_t((1u << 20) - 1);
        const int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (shmId < 0)
            return nullptr;
        void* address = shmat(shmId, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(shmId, IPC_RMID, nullptr);
            return nullptr;
        }
        const uint32_t id = xcb_generate_id(connection.get());
        xcb_generic_error_t* error =
            xcb_request_check(connection.get(), xcb_shm_attach_checked(connection.get(), id, shmId, 0));
        // Once both sides are attached the id can go: the segment then vanishes with the last
        // detach, even if this process dies.
        shmctl(shmId, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(address);
            return nullptr;
        }
        return std::shared_ptr<ShmSegment>(new ShmSegment(connection, id, address, size));
    }

    // The server's write puts the pages of the first `bytes` in place, but this process would
    // still take a trap for every few of them on its first reads.
    void mapWritten(std::size_t bytes)
    {
        if (bytes <= mapped)
            return;
        prepareForReading(address, bytes);
        mapped = bytes;
    }

private:
    ShmSegment(std::shared_ptr<xcb_connection_t> c, uint32_t i, void* a, std::size_t s)
        : connection(std::move(c)), id(i), address(a), size(s)
    {
    }
};

// Segments no picture holds, for the next grabs. A lent picture gives its segment back from
// whichever thread drops it last, even after the grabber has gone.
class SpareSegments {
public:
    explicit SpareSegments(std::size_t kept) : m_kept(kept) {}

    // The smallest spare of at least `bytes`, taken out; nothing when none is that large.
    std::shared_ptr<ShmSegment> take(std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        auto best = m_segments.end();
        for (auto it = m_segments.begin(); it != m_segments.end(); ++it)
            if ((*it)->size >= bytes && (best == m_segments.end() || (*it)->size < (*best)->size))
                best = it;
        if (best == m_segments.end())
            return nullptr;
        std::shared_ptr<ShmSegment> segment = std::move(*best);
        m_segments.erase(best);
        return segment;
    }

    // Keeps `segment` for a later grab, in place of the one given back longest ago when there
    // are enough.
    void giveBack(std::shared_ptr<ShmSegment> segment)
    {
        // Declared first, so that a segment let go is detached after the lock is released.
        std::shared_ptr<ShmSegment> dropped;
        std::lock_guard lock(m_mutex);
        m_segments.push_back(std::move(segment));
        if (m_segments.size() > m_kept) {
            dropped = std::move(m_segments.front());
            m_segments.erase(m_segments.begin());
        }
    }

private:
    const std::size_t m_kept;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<ShmSegment>> m_segments;
};

// A segment lent out, shared by the pictures that show it and by the windows the server fills
// from it. Only when the last of them lets go may a grab write into it again: a window's
// background is read at every exposure, for as long as the window keeps it.
struct SegmentLoan {
    std::shared_ptr<ShmSegment> segment;
    std::weak_ptr<SpareSegments> spares;

    SegmentLoan(std::shared_ptr<ShmSegment> lent, std::weak_ptr<SpareSegments> returnTo)
        : segment(std::move(lent)), spares(std::move(returnTo))
    {
    }
    SegmentLoan(const SegmentLoan&) = delete;
    SegmentLoan& operator=(const SegmentLoan&) = delete;
    ~SegmentLoan()
    {
        if (auto kept = spares.lock())
            kept->giveBack(std::move(segment));
    }

    // A picture's hold on the loan, for QImage's clean-up function.
    static void release(void* held) { delete static_cast<std::shared_ptr<SegmentLoan>*>(held); }
};

std::expected<std::unique_ptr<ShmScreenGrabber>, QString> ShmScreenGrabber::connect(const char* display,
                                                                                    int sparesKept)
{
    int screenNumber = 0;
    std::shared_ptr<xcb_connection_t> connection(xcb_connect(display, &screenNumber), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return std::unexpected(QStringLiteral("cannot connect to the X server"));
    std::unique_ptr<ShmScreenGrabber> grabber(new ShmScreenGrabber);
    grabber->m_connection = connection;
    grabber->m_spares = std::make_shared<SpareSegments>(std::size_t(std::max(1, sparesKept)));
    xcb_connection_t* c = connection.get();

    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    if (!screen || !pixelLayoutSupported(c, screen))
        return std::unexpected(QStringLiteral("the X server's pixel layout is not supported"));
    grabber->m_root = screen->root;

    const auto shmVersion = xcb_shm_query_version(c);
    const auto xfixesVersion = xcb_xfixes_query_version(c, 4, 0);
    if (const auto reply = own(xcb_shm_query_version_reply(c, shmVersion, nullptr))) {
        grabber->m_shmAvailable = true;
        grabber->m_sharedPixmaps = reply->shared_pixmaps && reply->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    }
    if (const auto reply = own(xcb_xfixes_query_version_reply(c, xfixesVersion, nullptr)))
        grabber->m_xfixesAvailable = reply->major_version >= 1;
    return grabber;
}

ShmScreenGrabber::~ShmScreenGrabber() = default;

QSize ShmScreenGrabber::rootSize() const
{
    xcb_connection_t* c = m_connection.get();
    const auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_root), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

std::shared_ptr<ShmSegment> ShmScreenGrabber::takeSegment(std::size_t bytes)
{
    if (!m_shmAvailable)
        return nullptr;
    if (auto spare = m_spares->take(bytes))
        return spare;
    return ShmSegment::attach(m_connection, bytes);
}

std::expected<uint8_t, QString> ShmScreenGrabber::readIntoSegment(const QRect& area, uint32_t drawable,
                                                                  ShmSegment& segment)
{
    xcb_generic_error_t* error = nullptr;
    xcb_connection_t* c = m_connection.get();
    const auto reply = own(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, drawable, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                          uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id, 0),
        &error));
    if (!reply) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        return std::unexpected(QStringLiteral("the X server refused the image (error %1)").arg(code));
    }
    segment.mapWritten(std::size_t(area.width()) * std::size_t(area.height()) * 4);
    return reply->depth;
}

std::expected<void, QString> ShmScreenGrabber::grabInto(const QRect& area, QImage& target, uint32_t drawable)
{
    if (area.isEmpty())
        return std::unexpected(QStringLiteral("the area is empty"));
    if (drawable == 0)
        drawable = m_root;
    std::shared_ptr<ShmSegment> segment = takeSegment(std::size_t(area.width()) * std::size_t(area.height()) * 4);
    if (!segment)
        return grabWithoutShm(area, target, drawable);
    const auto depth = readIntoSegment(area, drawable, *segment);
    const bool stored = depth && storePixels(static_cast<const uint32_t*>(segment->address), *depth, area, target);
    m_spares->giveBack(std::move(segment));
    if (!depth)
        return std::unexpected(depth.error());
    if (!stored)
        return std::unexpected(QStringLiteral("out of memory for a %1×%2 image").arg(area.width()).arg(area.height()));
    return {};
}

std::expected<void, QString> ShmScreenGrabber::grabWithoutShm(const QRect& area, QImage& target, uint32_t drawable)
{
    xcb_generic_error_t* error = nullptr;
    xcb_connection_t* c = m_connection.get();
    const auto reply = own(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        &error));
    if (!reply) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        return std::unexpected(QStringLiteral("the X server refused the image (error %1)").arg(code));
    }
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    if (std::size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return std::unexpected(QStringLiteral("the X server sent a short image"));
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply.get()));
    if (!storePixels(pixels, reply->depth, area, target))
        return std::unexpected(QStringLiteral("out of memory for a %1×%2 image").arg(area.width()).arg(area.height()));
    return {};
}

std::expected<QImage, QString> ShmScreenGrabber::grab(const QRect& area, uint32_t drawable)
{
    const std::size_t count = std::size_t(area.width()) * std::size_t(area.height());
    std::shared_ptr<ShmSegment> segment = area.isEmpty() ? nullptr : takeSegment(count * 4);
    // A small picture is copied out rather than holding a segment sized for a larger one.
    if (!segment || segment->size > 4 * count * 4) {
        if (segment)
            m_spares->giveBack(std::move(segment));
        QImage image;
        if (auto result = grabInto(area, image, drawable); !result)
            return std::unexpected(result.error());
        return image;
    }
    const auto depth = readIntoSegment(area, drawable == 0 ? m_root : drawable, *segment);
    if (!depth) {
        m_spares->giveBack(std::move(segment));
        return std::unexpected(depth.error());
    }
    auto* pixels = static_cast<uint32_t*>(segment->address);
    if (*depth != 32)
        makeOpaque(pixels, count);
    auto loan = std::make_shared<SegmentLoan>(std::move(segment), m_spares);
    std::erase_if(m_lent, [](const std::weak_ptr<SegmentLoan>& lent) { return lent.expired(); });
    m_lent.push_back(loan);
    auto* held = new std::shared_ptr<SegmentLoan>(std::move(loan));
    QImage image(reinterpret_cast<uchar*>(pixels), area.width(), area.height(), qsizetype(area.width()) * 4,
                 formatOfDepth(*depth), &SegmentLoan::release, held);
    if (image.isNull()) {
        SegmentLoan::release(held);
        return std::unexpected(QStringLiteral("out of memory for a %1×%2 image").arg(area.width()).arg(area.height()));
    }
    return image;
}

std::expected<void, QString> ShmScreenGrabber::setBackground(uint32_t window, const QImage& picture)
{
    if (!m_sharedPixmaps)
        return std::unexpected(QStringLiteral("the X server draws from no shared memory"));
    std::shared_ptr<SegmentLoan> loan;
    for (const std::weak_ptr<SegmentLoan>& lent : m_lent)
        if (auto held = lent.lock(); held && held->segment->address == picture.constBits())
            loan = std::move(held);
    if (!loan || picture.bytesPerLine() != qsizetype(picture.width()) * 4)
        return std::unexpected(QStringLiteral("the picture is not one lent out"));
    const ShmSegment& segment = *loan->segment;
    const uint8_t depth = picture.format() == QImage::Format_RGB32 ? 24 : 32;
    xcb_connection_t* c = m_connection.get();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const auto made = xcb_shm_create_pixmap_checked(c, pixmap, m_root, uint16_t(picture.width()),
                                                    uint16_t(picture.height()), depth, segment.id, 0);
    const uint32_t background = pixmap;
    const auto set = xcb_change_window_attributes_checked(c, window, XCB_CW_BACK_PIXMAP, &background);
    // The window holds on to the pixmap, and the server to the segment, for as long as it is the
    // background.
    const auto freed = xcb_free_pixmap_checked(c, pixmap);
    // One round trip, which also puts the background in place before another connection maps
    // the window.
    xcb_generic_error_t* error = xcb_request_check(c, made);
    if (!error)
        error = xcb_request_check(c, set);
    else
        xcb_discard_reply(c, set.sequence);
    xcb_discard_reply(c, freed.sequence);
    if (error) {
        const int code = error->error_code;
        std::free(error);
        return std::unexpected(QStringLiteral("the X server refused the background (error %1)").arg(code));
    }
    m_shown[window] = std::move(loan);
    return {};
}

void ShmScreenGrabber::clearBackground(uint32_t window)
{
    xcb_connection_t* c = m_connection.get();
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    // The window may be gone already; nobody waits for the answer.
    xcb_discard_reply(c, xcb_change_window_attributes_checked(c, window, XCB_CW_BACK_PIXMAP, &none).sequence);
    xcb_flush(c);
    // Any grab that writes into the segment now is asked after this, on the same connection, so
    // the server has let go of it by then.
    m_shown.erase(window);
}

void ShmScreenGrabber::drawCursor(QImage& image, const QRect& area)
{
    if (!m_xfixesAvailable)
        return;
    const auto cursor =
        own(xcb_xfixes_get_cursor_image_reply(m_connection.get(), xcb_xfixes_get_cursor_image(m_connection.get()), nullptr));
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return;
    // The reply's pixels are premultiplied ARGB words, exactly QImage's premultiplied layout.
    const QImage pointer(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
                         cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    const QPoint topLeft(cursor->x - cursor->xhot - area.x(), cursor->y - cursor->yhot - area.y());
    QPainter painter(&image);
    painter.drawImage(topLeft, pointer);
}

} // namespace pelmot::platform::x11
