#pragma once

#include "RecordingKit/ExportSettings.h"
#include "RecordingKit/MediaTimeRange.h"

#include <QSize>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace pelmot {

// One export of the video editor: the source rendered with the chosen options into a hidden
// file beside the destination, then put in place of the destination.
struct VideoExport {
    enum class Format { mp4, gif };
    // What the file at `path` holds, told by its name as everywhere else in the application: a GIF
    // or a video.
    static Format formatOf(const QString& path);

    QString source;
    QString destination;
    Format format = Format::mp4;
    std::optional<MediaTimeRange> timeRange;
    QSize mp4Size;
    ExportQuality quality = ExportQuality::high;
    bool mute = false;
    int gifFPS = 15;
    double gifWidth = 0;

    // Blocks: call it off the main thread. `progress` is told fractions from 0 to 1 on the
    // working thread. On failure the destination is as it was and nothing of the export is left
    // behind; the text is the one the user is shown.
    std::expected<void, QString> run(const std::function<void(double)>& progress) const;
};

} // namespace pelmot
