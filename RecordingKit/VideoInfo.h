#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace pelmot {

class MediaInput;

// What the engine needs to know of a video before working on it. Every failure answers none:
// callers carry on without the value.
namespace VideoInfo {
// The first picture track's size as players show it, turned by the track's display matrix.
std::optional<QSizeF> pixelSize(const QString& path);
// The quarter turn players give the first picture track, clockwise; 0 when there is none.
int clockwiseRotation(const QString& path);
// Seconds; zero is an answer, an unknown or negative length is not.
std::optional<double> duration(const QString& path);
// The same, of a file already open.
std::optional<QSizeF> pixelSizeOf(const MediaInput& input);
std::optional<double> durationOf(const MediaInput& input);
} // namespace VideoInfo

} // namespace pelmot
