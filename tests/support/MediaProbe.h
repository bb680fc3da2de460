#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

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
    QString codecTag;
    // The track's own length in seconds; 0 when the file does not say.
    double duration = 0;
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
// A checksum of each packet of the first video track, in file order: equal lists mean the
// pictures were copied untouched.
std::vector<QByteArray> videoPacketHashes(const QString& path);
// Every picture of the first video track as ffmpeg shows it, colours read as the file tags them.
std::vector<QImage> videoFrames(const QString& path);
struct ShownPicture {
    double time = 0;
    QImage image;
};
// Each picture the first video track holds, once, in the order shown, with the second it is
// shown from.
std::vector<ShownPicture> shownPictures(const QString& path);
// Runs ffmpeg quietly with `arguments` (overwriting its output); true when it succeeded.
bool makeMedia(const QStringList& arguments);
// A sine tone at half of full scale, 48 kHz, in a WAV file, for a test to play into a sound server.
bool makeTone(const QString& path, double frequency, double seconds);
// Clicks of 10 ms of 1 kHz at half of full scale, starting at `times` seconds, in a WAV file of
// `seconds`, 48 kHz.
bool makeClicks(const QString& path, const std::vector<double>& times, double seconds);
// A 320×180 H.264 clip of red above blue, stored upright and tagged to be turned by `rotate`
// degrees, so that where red shows tells how a reader turned it.
bool makeTurnedClip(const QString& path, int rotate, double seconds);
// A 320×180 clip of pictures and a tone, its index written before its samples, broken off three
// quarters in as an interrupted copy or a full disk leaves a file: the index survives, the track
// that lasts longer loses its end, the shorter one stays whole.
bool makeBrokenOffClip(const QString& path, int pictureSeconds, int soundSeconds);
// The samples of audio track `track` between two times (to its end when `to` is absent), mixed
// to one channel and resampled to `sampleRate`.
std::vector<float> audioSamples(const QString& path, int track, double from = 0, std::optional<double> to = {},
                                int sampleRate = 48000);
// Root mean square of audio track `track` between two times, mixed to one channel (0 to 1).
double audioLevel(const QString& path, int track, double from, double to);

} // namespace pelmot::test
