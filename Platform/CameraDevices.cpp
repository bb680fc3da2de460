#include "Platform/CameraDevices.h"

#include <QCollator>
#include <QDir>
#include <QFile>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pelmot::platform {

namespace {
// A camera's node offers picture capture itself; the metadata nodes that come beside it do not.
std::optional<QString> captureCard(const QString& node)
{
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability{};
    int answer;
    do
        answer = ::ioctl(fd, VIDIOC_QUERYCAP, &capability);
    while (answer < 0 && errno == EINTR);
    ::close(fd);
    if (answer < 0)
        return std::nullopt;
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
        return std::nullopt;
    const auto* card = reinterpret_cast<const char*>(capability.card);
    return QString::fromUtf8(card, int(strnlen(card, sizeof capability.card)));
}

QStringList videoNodes(const QString& devices)
{
    return QDir(devices).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
}
} // namespace

std::vector<CameraDevice> cameraDevices(const QString& devices)
{
    QStringList nodes = videoNodes(devices);
    // video10 comes after video2.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::ranges::sort(nodes, [&](const QString& a, const QString& b) { return numeric.compare(a, b) < 0; });
    std::vector<CameraDevice> cameras;
    for (const QString& node : nodes) {
        const QString path = QDir(devices).filePath(node);
        if (const auto card = captureCard(path))
            cameras.push_back({path, card->isEmpty() ? node : *card});
    }
    return cameras;
}

CameraAccess cameraAccess(const QString& devices)
{
    const QStringList nodes = videoNodes(devices);
    if (nodes.isEmpty())
        return CameraAccess::noNodes;
    for (const QString& node : nodes) {
        // Opening is the only honest test: groups, ACLs, security modules and a mount without
        // devices all have their say, which permission bits do not show. Non-blocking, so that a
        // busy device answers at once; nothing is read.
        const int fd = ::open(QFile::encodeName(QDir(devices).filePath(node)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return CameraAccess::granted;
        }
    }
    return CameraAccess::denied;
}

} // namespace pelmot::platform
