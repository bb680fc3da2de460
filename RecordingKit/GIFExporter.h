#pragma once

#include "RecordingKit/MediaTimeRange.h"
#include "RecordingKit/RecordingError.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace pelmot {

// Turns a video, or a part of it, into a looping animated GIF.
namespace GIFExporter {

// Samples the video `fps` times a second (at most 50, at least 1) and writes the pictures as
// they are shown, turned upright and no wider than `maxWidth` (0 keeps the video's width). The
// destination is replaced only by a finished file. `progress` is told the share of frames
// written, ending at exactly 1. Blocks: call it off the main thread.
std::expected<void, RecordingError> exportVideo(const QString& video, const QString& destination, double fps,
                                                double maxWidth, std::optional<MediaTimeRange> timeRange = {},
                                                const std::function<void(double)>& progress = {});

// A whole recording as a GIF, as `exportVideo` makes it, but lasting `recordedDuration` when that
// is longer than the file: the recorder knows when the user stopped, the file only when its last
// picture changed, and the last frame lasts until the recorded end. The video is the recording's
// scratch file: should a crash end the conversion once the GIF is whole, the next start keeps the
// GIF under its name and removes the video. A stop request ends it after the frame being written,
// with nothing left behind and the destination untouched.
std::expected<void, RecordingError> convert(const QString& video, const QString& destination, double fps,
                                            double maxWidth, std::optional<double> recordedDuration,
                                            std::stop_token stop = {});

// Evenly spaced times from `start`, before `end`; at least the start itself.
std::vector<double> sampleTimes(double start, double end, double step);
// Each time's delay in whole hundredths of a second, at least 0.02 s, rounded against the start
// so the animation keeps the clip's length; the last lasts until `end`.
std::vector<double> frameDelays(const std::vector<double>& times, double end);

} // namespace GIFExporter

} // namespace pelmot
