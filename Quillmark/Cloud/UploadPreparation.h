#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/OptionEnumerations.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <expected>
#include <optional>

namespace pelmot {

// Choosing the file an upload sends, and the preview sent after it.
namespace UploadPreparation {

// The capture's own file, or for an opaque PNG screenshot under optimised quality a JPEG copy
// written into `folder` (the upload's own private folder). Anything that cannot be read goes as
// it is; only a failed write of the copy is an error.
std::expected<QString, CaptureError> fileToSend(const CaptureMedia& media, CloudQuality quality, const QString& folder);

// Whether any pixel is less than opaque: a window shot with a transparent hole or shadow has to
// stay PNG, wherever the hole is.
bool hasTransparency(const QImage& image);

// A JPEG at most 640 pixels on its longest side, from the capture's first picture or frame;
// nothing when there is none.
QCoro::Task<std::optional<QByteArray>> thumbnailJPEG(CaptureMedia media);

} // namespace UploadPreparation

} // namespace pelmot
