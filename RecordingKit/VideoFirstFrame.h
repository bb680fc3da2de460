#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace pelmot {

// The first picture of the video file at `path`, scaled to fit `bounds` (never enlarged); nothing
// when the file holds no decodable video. Blocks while decoding: call it off the main thread.
std::optional<QImage> videoFirstFrame(const QString& path, QSize bounds);
// The same for the picture shown at `seconds`, or the last one of a shorter video.
std::optional<QImage> videoFrame(const QString& path, QSize bounds, double seconds);

} // namespace pelmot
