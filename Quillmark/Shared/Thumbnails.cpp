#include "Quillmark/Shared/Thumbnails.h"

#include "CaptureHistory/CaptureMedia.h"
#include "Quillmark/Shared/AreaScaling.h"
#include "Quillmark/Shared/FileVersion.h"
#include "Quillmark/Shared/ScaledImage.h"
#include "RecordingKit/VideoFirstFrame.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace pelmot::Thumbnails {

namespace {

// The video just recorded: decoding its first frame again costs far more than scaling the one the
// recorder took. Its previews are asked for in the moments after the stop (the card, the recent
// captures of the menu); kept longer, the picture would only hold memory in an idle process.
constexpr auto rememberedFor = std::chrono::seconds(30);
struct Remembered {
    FileVersion version;
    QImage picture;
    quint64 generation = 0;
};
std::optional<Remembered>& remembered()
{
    static std::optional<Remembered> held;
    return held;
}

QSize pixelsOf(QSizeF size)
{
    return (size * 2).toSize();
}

QImage fitted(const QImage& picture, QSize bounds)
{
    if (picture.width() <= bounds.width() && picture.height() <= bounds.height())
        return picture;
    return areaScaled(picture, picture.size().scaled(bounds, Qt::KeepAspectRatio));
}

std::optional<QImage> rememberedPicture(const QString& path)
{
    std::optional<Remembered>& held = remembered();
    if (!held)
        return std::nullopt;
    if (FileVersion::of(path) != held->version)
        return std::nullopt;
    return held->picture;
}

} // namespace

void remember(const QString& path, QImage firstPicture)
{
    const auto version = FileVersion::of(path);
    if (!version || firstPicture.isNull()) {
        remembered().reset();
        return;
    }
    // A copy the size of the largest preview: the captured picture holds a whole screen.
    static quint64 generations = 0;
    const quint64 generation = ++generations;
    remembered() = Remembered{*version, fitted(firstPicture, pixelsOf(largestSize)), generation};
    QTimer::singleShot(rememberedFor, QCoreApplication::instance(), [generation] {
        if (remembered() && remembered()->generation == generation)
            remembered().reset();
    });
}

QCoro::Task<std::optional<QImage>> image(QUrl url, QSizeF size)
{
    const QSize pixels = pixelsOf(size);
    const QString path = url.toLocalFile();
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    const bool video = CaptureMedia::videoExtensions().contains(pathExtension(url));
    const std::optional<QImage> taken = video ? rememberedPicture(path) : std::nullopt;
    auto decoding = QtConcurrent::run([path, pixels, video, taken]() -> std::optional<QImage> {
        if (taken)
            return fitted(*taken, pixels);
        if (video)
            return videoFirstFrame(path, pixels);
        return scaledImage(path, pixels, true);
    });
    co_return co_await decoding;
}

} // namespace pelmot::Thumbnails
