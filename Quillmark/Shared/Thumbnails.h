#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace pelmot {

// Preview images of capture files.
namespace Thumbnails {
// The largest preview shown, in points: the Quick Access card's.
constexpr QSizeF largestSize{560, 380};

// The file's picture fitted into `size` points at scale 2 (a video's first frame), or nothing when
// it can be neither decoded nor read as an image. Decoded off the main thread, unless the file is
// the one last remembered, as it was then.
QCoro::Task<std::optional<QImage>> image(QUrl url, QSizeF size);

// `firstPicture` is the first frame of the video just written at `path`: its previews are made from
// it, kept no larger than the largest, for the half minute after, until another is remembered,
// while the file is that version of it (FileVersion), moved or not. Main thread.
void remember(const QString& path, QImage firstPicture);
} // namespace Thumbnails

} // namespace pelmot
