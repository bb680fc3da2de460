#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace pelmot {

// The picture in the regular file at `path` (a link is followed), turned upright and scaled to fit
// `bounds` (to cover them with Qt::KeepAspectRatioByExpanding), decoded at that size where the
// decoder can; a smaller picture grows only when `enlarge` is set. Nothing when it cannot be read
// or the check of pictures from outside refuses it. Decodes in the calling thread.
std::optional<QImage> scaledImage(const QString& path, QSize bounds, bool enlarge,
                                  Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

} // namespace pelmot
