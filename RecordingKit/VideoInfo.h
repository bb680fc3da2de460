#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace pelmot {

// What the engine needs to know of a video before working on it. Every failure answers none:
// callers carry on without the value.
namespace VideoInfo {
// The first picture track's size as players show it, turned by the track's display matrix.
std::optional<QSizeF> pixelSize(const QString& path);
// Seconds; zero is an answer, an unknown or negative length is not.
std::optional<double> duration(const QString& path);
} // namespace VideoInfo

} // namespace pelmot
