#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <optional>

namespace pelmot {

// Preview images of capture files.
namespace Thumbnails {
// The file's picture fitted into `size` points at scale 2 (a video's first frame), or nothing when
// it can be neither decoded nor read as an image. Decoded off the main thread.
QCoro::Task<std::optional<QImage>> image(QUrl url, QSizeF size);
} // namespace Thumbnails

} // namespace pelmot
