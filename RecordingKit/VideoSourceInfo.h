#pragma once

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace pelmot {

// What the video editor needs to know of its source for the size estimate. Anything that cannot
// be read stays unknown, and the editor keeps its defaults for it.
struct VideoSourceInfo {
    std::optional<QSizeF> pixelSize;
    std::optional<double> fps;
    int64_t audioTracks = 0;
    std::optional<double> duration;

    // Reads the file: call it off the main thread.
    static VideoSourceInfo load(const QString& path);
};

} // namespace pelmot
