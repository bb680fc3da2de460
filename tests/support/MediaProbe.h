#pragma once

#include <QString>

#include <optional>
#include <vector>

// What ffprobe and ffmpeg read from a media file, for tests that check written recordings.
namespace pelmot::test {

struct ProbedStream {
    QString codecType;
    QString codecName;
    int width = 0;
    int height = 0;
    int channels = 0;
    QString colorPrimaries;
};

struct ProbedFile {
    double duration = 0;
    std::vector<ProbedStream> streams;
    int count(const QString& codecType) const;
};

// None when the file cannot be read as media.
std::optional<ProbedFile> probeMedia(const QString& path);
// Presentation times of the first video track's packets, in seconds, in file order.
std::vector<double> videoPacketTimes(const QString& path);
// Root mean square of audio track `track` between two times, mixed to one channel (0 to 1).
double audioLevel(const QString& path, int track, double from, double to);

} // namespace pelmot::test
