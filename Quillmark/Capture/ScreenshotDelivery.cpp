#include "Quillmark/Capture/ScreenshotDelivery.h"

#include "CaptureKit/CaptureNaming.h"
#include "CaptureKit/ImageExport.h"
#include "CaptureKit/ImageProcessing.h"
#include "Localization/L10n.h"
#include "Platform/AtomicFile.h"
#include "Platform/CaptureTiming.h"
#include "Platform/FileClaims.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Shared/CaptureDestination.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace pelmot::ScreenshotDelivery {

namespace {

constexpr double jpegQuality = 0.9;
constexpr int claimAttempts = 1000;
const QString screenshotType = QStringLiteral("Screenshot");

// Colour and frame; a step that cannot allocate its image is skipped.
QImage processed(QImage image, const CaptureSettings& settings)
{
    if (settings.convertToSRGB)
        if (auto converted = ImageProcessing::convertedToSRGB(image))
            image = std::move(*converted);
    if (settings.addFrameBorder)
        if (auto framed = ImageProcessing::withBorder(image, QColor::fromRgbF(0.5, 0.5, 0.5, 0.6)))
            image = std::move(*framed);
    return image;
}

using Encoded = std::expected<QByteArray, CaptureError>;

// Why writeEncoded wrote nothing.
struct WriteFailure {
    CaptureError error;
    // The system's error number when the folder refused the file; 0 when the image could not be
    // encoded or no free name was left.
    int code = 0;
};

std::expected<QUrl, WriteFailure> writeEncoded(const Encoded& bytes, const QString& ext, const QUrl& folder,
                                               const QString& baseName, mode_t mode)
{
    const auto failure = [](const QString& fileName, int code) {
        return std::unexpected(WriteFailure{CaptureError(L("Can’t write %@.", fileName)), code});
    };
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        const QUrl location = CaptureNaming::uniqueURL(folder, baseName, ext);
        const QString path = location.toLocalFile();
        const QString fileName = QFileInfo(path).fileName();
        if (!bytes)
            return failure(fileName, 0);
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            const int code = errno;
            if (code == EEXIST)
                continue;
            return failure(fileName, code);
        }
        // Until the image replaces it, the empty claim is marked as being written, so that clearing
        // up after a crash can tell a claim in progress from one a killed run left.
        platform::markBeingWritten(fd);
        // Only a recorded claim lets the next start clear up what a crash left in the user's folder.
        const QString claim = platform::FileClaims::record(fd, path);
        // The claimed empty file is replaced in one step, so nobody sees half an image.
        const auto written = platform::writeFileAtomically(path, *bytes, mode);
        if (!written)
            ::unlink(native.constData());
        ::close(fd);
        platform::FileClaims::release(claim);
        if (!written)
            return failure(fileName, written.error().code);
        platform::CaptureTiming::step("file written and renamed into place");
        return location;
    }
    return failure(baseName + u'.' + ext, 0);
}

QUrl folderURL(const QString& folder) { return QUrl::fromLocalFile(folder + u'/'); }

} // namespace

double scaleOf(std::optional<double> screenScale)
{
    if (screenScale)
        return *screenScale;
    const auto screens = platform::Screens::all();
    return screens.empty() ? 1.0 : screens.front().backingScaleFactor;
}

std::expected<QUrl, CaptureError> writeNewFile(const QImage& image, ImageFormat format, const QUrl& folder,
                                               const QString& baseName, mode_t mode)
{
    const Encoded bytes = ImageExport::data(image, format, jpegQuality);
    platform::CaptureTiming::step("encoded");
    const auto written = writeEncoded(bytes, ImageFormats::fileExtension(format), folder, baseName, mode);
    if (!written)
        return std::unexpected(written.error().error);
    return *written;
}

std::expected<std::optional<Delivered>, CaptureError> deliver(const Request& request, SettingsStore& settings,
                                                              const CaptureServices& services)
{
    // The file is what the user waits for, so the shutter follows it, and also any failure on the
    // way; only a name prompt, which keeps the user waiting anyway, hears it first.
    bool shutterDue = !request.shutterPlayed;
    const auto playShutter = [&] {
        if (std::exchange(shutterDue, false)) {
            services.playSound(Sounds::Event::shutter);
            platform::CaptureTiming::step("shutter sound started");
        }
    };
    const auto shutterAtTheEnd = qScopeGuard(playShutter);

    const CaptureSettings current = settings.value();
    const double scale = scaleOf(request.scale);
    bool retina = isRetina(scale);
    QImage image = request.image;
    if (current.scaleRetinaTo1x && retina)
        if (auto smaller = ImageProcessing::downscaled(image, scale)) {
            image = std::move(*smaller);
            retina = false;
        }
    image = processed(std::move(image), current);

    const auto place = CaptureDestination::place(current, request.actions.save);
    if (!place)
        return std::unexpected(place.error());

    QString name = CaptureDestination::renderName(settings, request.source ? std::optional(request.source->app) : std::nullopt,
                                                  screenshotType);
    platform::CaptureTiming::step("named");
    if (current.askForNameAfterCapture) {
        playShutter();
        const auto answer = services.askName(name);
        if (!answer)
            return std::optional<Delivered>();
        name = *answer;
    }
    if (retina && current.retinaSuffix)
        name += QStringLiteral("@2x");

    const QString ext = ImageFormats::fileExtension(current.imageFormat);
    const Encoded bytes = ImageExport::data(image, current.imageFormat, jpegQuality);
    platform::CaptureTiming::step("encoded");
    auto location = writeEncoded(bytes, ext, folderURL(place->folder), name,
                                 place->isSaveFolder ? platform::ordinaryFileMode : platform::privateFileMode);
    std::optional<CaptureError> refused = place->refused;
    // A save folder that let itself be made but takes no file, as on a full disk, loses no capture either.
    if (!location && place->isSaveFolder && location.error().code != 0) {
        refused = CaptureDestination::unusableFolder(place->folder, location.error().code);
        const auto media = CaptureDestination::folder(current, false);
        if (!media)
            return std::unexpected(media.error());
        location = writeEncoded(bytes, ext, folderURL(*media), name, platform::privateFileMode);
    }
    if (!location)
        return std::unexpected(location.error().error);
    return std::optional(Delivered{
        .media = CaptureMedia(*location, QDateTime::currentDateTime(), request.source),
        .keptInstead = refused ? std::optional(CaptureDestination::keptInHistory(
                                     *refused, L("The screenshot is kept in the capture history.")))
                               : std::nullopt,
    });
}

std::expected<std::optional<CaptureMedia>, CaptureError> importImage(const QImage& image, SettingsStore& settings,
                                                                      const CaptureServices& services)
{
    const auto folder = CaptureDestination::folder(settings.value(), false);
    if (!folder)
        return std::unexpected(folder.error());
    QString name = CaptureDestination::renderName(settings, std::nullopt, screenshotType);
    if (settings.value().askForNameAfterCapture) {
        const auto answer = services.askName(name);
        if (!answer)
            return std::optional<CaptureMedia>();
        name = *answer;
    }
    const auto location = writeNewFile(image, ImageFormat::png, folderURL(*folder), name, platform::privateFileMode);
    if (!location)
        return std::unexpected(location.error());
    return std::optional(CaptureMedia(*location, QDateTime::currentDateTime()));
}

} // namespace pelmot::ScreenshotDelivery
