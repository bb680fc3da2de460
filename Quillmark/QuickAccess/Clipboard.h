#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/OptionEnumerations.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSizeF>

class QMimeData;

namespace pelmot {

// Puts a capture on the clipboard in the form the user chose: the image's bytes, its file, or
// both. Videos and GIFs always go as their file.
namespace Clipboard {
ClipboardMode mode();
void setMode(ClipboardMode mode);
// The clipboard contents for `media` under the current mode.
QMimeData* mimeData(const CaptureMedia& media);
void copy(const CaptureMedia& media);
} // namespace Clipboard

// Preview images of capture files.
namespace Thumbnails {
// The file's picture fitted into `size` points at scale 2, or nothing when it is no image. Decoded
// off the main thread.
QCoro::Task<std::optional<QImage>> image(QUrl url, QSizeF size);
} // namespace Thumbnails

} // namespace pelmot
