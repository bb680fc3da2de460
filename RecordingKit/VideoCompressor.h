#pragma once

#include "RecordingKit/ExportSettings.h"
#include "RecordingKit/RecordingError.h"
#include "RecordingKit/VideoTranscoder.h"

#include <QSizeF>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>

namespace pelmot {

// Prepares a recording for upload: re-encoded smaller when the user asks for it, and always with
// its audio in one stereo track, since the receiving side plays only one.
namespace VideoCompressor {

// The file to send instead of the source, in a folder of its own that the caller hands to
// `discard` after the upload; none means the source is sent as it is. Blocks: call it off the
// main thread.
std::expected<std::optional<QString>, RecordingError>
prepareForUpload(const QString& source, bool compress, ExportResolution resolution, ExportQuality quality,
                 const std::function<void(double)>& progress = {}, std::stop_token stop = {});

// Removes the folder of a file `prepareForUpload` answered; any other path is left alone.
void discard(const QString& prepared);

// How a video shown at `displayed` is re-encoded for the choices: HEVC past H.264's 4096-pixel
// side; copied when the size is unknown.
VideoTranscoder::Video videoFor(std::optional<QSizeF> displayed, ExportResolution resolution, ExportQuality quality);

} // namespace VideoCompressor

} // namespace pelmot
