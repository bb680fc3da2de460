#include "Platform/X11/ShmScreenGrabber.h"

#include "Platform/X11/XcbReply.h"

#include <QPainter>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace pelmot::platform::x11 {

namespace {

// The server hands 24-bit pixels as 32-bit words whose top byte is undefined; QImage's RGB32
// promises 0xff there, and painting or converting relies on it.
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
    const QImage::Format format = depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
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

std::expected<std::unique_ptr<ShmScreenGrabber>, QString> ShmScreenGrabber::connect(const char* display)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::unexpected(QStringLiteral("cannot connect to the X server"));
    }
    std::unique_ptr<ShmScreenGrabber> grabber(new ShmScreenGrabber);
    grabber->m_connection = connection;

    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    if (!screen || !pixelLayoutSupported(connection, screen))
        return std::unexpected(QStringLiteral("the X server's pixel layout is not supported"));
    grabber->m_root = screen->root;
    grabber->m_rootSize = QSize(screen->width_in_pixels, screen->height_in_pixels);

    const auto shmVersion = xcb_shm_query_version(connection);
    const auto xfixesVersion = xcb_xfixes_query_version(connection, 4, 0);
    if (const auto reply = own(xcb_shm_query_version_reply(connection, shmVersion, nullptr)))
        grabber->m_shmAvailable = true;
    if (const auto reply = own(xcb_xfixes_query_version_reply(connection, xfixesVersion, nullptr)))
        grabber->m_xfixesAvailable = reply->major_version >= 1;
    return grabber;
}

ShmScreenGrabber::~ShmScreenGrabber()
{
    releaseSegment();
    xcb_disconnect(m_connection);
}

bool ShmScreenGrabber::ensureSegment(std::size_t bytes)
{
    if (m_shmAddress && m_shmSize >= bytes)
        return true;
    releaseSegment();
    // Round up so that a slightly larger grab later does not cost a new segment.
    const std::size_t size = (bytes + (1u << 20) - 1) & ~std::size_t((1u << 20) - 1);
    m_shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (m_shmId < 0)
        return false;
    m_shmAddress = shmat(m_shmId, nullptr, 0);
    if (m_shmAddress == reinterpret_cast<void*>(-1)) {
        m_shmAddress = nullptr;
        shmctl(m_shmId, IPC_RMID, nullptr);
        m_shmId = -1;
        return false;
    }
    m_segment = xcb_generate_id(m_connection);
    xcb_generic_error_t* error =
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, m_segment, m_shmId, 0));
    // Once both sides are attached the id can go: the segment then vanishes with the last
    // detach, even if this process dies.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(m_shmAddress);
        m_shmAddress = nullptr;
        m_shmId = -1;
        m_segment = 0;
        return false;
    }
    m_shmSize = size;
    return true;
}

void ShmScreenGrabber::releaseSegment()
{
    if (!m_shmAddress)
        return;
    xcb_shm_detach(m_connection, m_segment);
    xcb_flush(m_connection);
    shmdt(m_shmAddress);
    m_shmAddress = nullptr;
    m_shmId = -1;
    m_segment = 0;
    m_shmSize = 0;
}

std::expected<void, QString> ShmScreenGrabber::grabInto(const QRect& area, QImage& target, uint32_t drawable)
{
    if (area.isEmpty())
        return std::unexpected(QStringLiteral("the area is empty"));
    if (drawable == 0)
        drawable = m_root;
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    if (!m_shmAvailable || !ensureSegment(bytes))
        return grabWithoutShm(area, target, drawable);

    xcb_generic_error_t* error = nullptr;
    const auto reply = own(xcb_shm_get_image_reply(
        m_connection,
        xcb_shm_get_image(m_connection, drawable, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                          uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        &error));
    if (!reply) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        return std::unexpected(QStringLiteral("the X server refused the image (error %1)").arg(code));
    }
    if (!storePixels(static_cast<const uint32_t*>(m_shmAddress), reply->depth, area, target))
        return std::unexpected(QStringLiteral("out of memory for a %1×%2 image").arg(area.width()).arg(area.height()));
    return {};
}

std::expected<void, QString> ShmScreenGrabber::grabWithoutShm(const QRect& area, QImage& target, uint32_t drawable)
{
    xcb_generic_error_t* error = nullptr;
    const auto reply = own(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()), int16_t(area.y()),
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
    QImage image;
    if (auto result = grabInto(area, image, drawable); !result)
        return std::unexpected(result.error());
    return image;
}

void ShmScreenGrabber::drawCursor(QImage& image, const QRect& area)
{
    if (!m_xfixesAvailable)
        return;
    const auto cursor =
        own(xcb_xfixes_get_cursor_image_reply(m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr));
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
