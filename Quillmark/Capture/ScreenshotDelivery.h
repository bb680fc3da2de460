#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/AfterCaptureActions.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/ImageFormat.h"

#include <QImage>
#include <QUrl>

#include <expected>
#include <optional>

#include <sys/types.h>

namespace pelmot {

class SettingsStore;
struct CaptureServices;

// The common end of every screenshot: the shutter, the image options, the file name from the
// template, the optional name prompt and the file itself. What follows the file is the
// coordinator's.
namespace ScreenshotDelivery {

struct Request {
    QImage image;
    // Device pixels per point of the screen the image was taken from; nothing for a window, whose
    // scale is the primary screen's.
    std::optional<double> scale;
    std::optional<AppMetadata> source;
    // Decides the folder: the save folder with `save`, the private media folder without.
    AfterCaptureActions actions;
    // The overlay already sounded the shutter for this capture.
    bool shutterPlayed = false;
};

// A written capture.
struct Delivered {
    CaptureMedia media;
    // What the user is told when the save folder could not take the capture and the private media
    // folder keeps it instead.
    std::optional<CaptureError> keptInstead;
};

// The written capture, or nothing when the user cancelled the name prompt. A capture meant for a
// save folder that cannot be made or written into is kept in the private media folder.
std::expected<std::optional<Delivered>, CaptureError> deliver(const Request& request, SettingsStore& settings,
                                                              const CaptureServices& services);

// A new PNG of a picture from outside (the clipboard) in the private media folder, named from the
// template without an application; nothing when the name prompt was cancelled.
std::expected<std::optional<CaptureMedia>, CaptureError> importImage(const QImage& image, SettingsStore& settings,
                                                                      const CaptureServices& services);

// Writes `image` as a new file "baseName.ext" in `folder`, or the first free " (n)" variant. The
// name is claimed with O_EXCL before anything is written, so a file that appears meanwhile, from
// another program or another capture, is never replaced. `mode` is the one asked of open(2)
// (`platform::ordinaryFileMode` or `privateFileMode`); the umask applies to it.
std::expected<QUrl, CaptureError> writeNewFile(const QImage& image, ImageFormat format, const QUrl& folder,
                                               const QString& baseName, mode_t mode);

// The scale the image was captured at, and whether that counts as Retina: above 1.5. The screen's
// own scale decides, not the image's pixels over the area's points: an area of whole points at
// 1.5 is captured in whole pixels, a little more than 1.5 times as wide.
double scaleOf(std::optional<double> screenScale);
inline bool isRetina(double scale) { return scale > 1.5; }

} // namespace ScreenshotDelivery

} // namespace pelmot
