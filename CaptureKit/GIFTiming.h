#pragma once

#include <QString>

#include <optional>

namespace pelmot {

// How long an animated GIF plays, read from its frames' delays without decoding a picture.
namespace GIFTiming {

// The sum of the delays of the file's frames in seconds. Nothing for a still picture, whose frames
// have no delay, and for a file that is not a whole GIF.
std::optional<double> duration(const QString& path);

} // namespace GIFTiming

} // namespace pelmot
