#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace pelmot {

// The picture in the regular file at `path` (a link is followed), turned upright and scaled to fit
// `bounds`; a smaller picture grows to fit only when `enlarge` is set. Nothing when it cannot be
// read or the check of pictures from outside refuses it. Decodes in the calling thread.
std::optional<QImage> scaledImage(const QString& path, QSize bounds, bool enlarge);

} // namespace pelmot
