/*
 * Runs ffprobe and ffmpeg as child processes, both to read media files back and to make the ones
 * tests need. The readers parse what the tool prints on standard output, as JSON, CSV, checksums
 * or raw bytes, while the makers have ffmpeg generate sound and pictures and report whether that
 * worked. A failed run leaves a reader with empty output, which it passes on as an empty result,
 * nullopt or 0. Decoding pictures starts with a probe, because raw video does not carry its own
 * size.
 */
#include "support/MediaProbe.h"

#include <QFile>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelmot::test {

namespace {
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Callers get the same empty array from a tool that is missing, fails or takes over a minute
    // as from one that succeeds and prints nothing.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}
} // namespace

int ProbedFile::count(const QString& codecType) const
{
    int n = 0;
    for (const ProbedStream& stream : streams)
        n += stream.codecType == codecType;
    return n;
}

std::optional<ProbedFile> probeMedia(const QString& path)
{
    const QByteArray output = run(QStringLiteral("ffprobe"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                                   QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"), path});
    // With exceptions turned off, text that is not JSON, such as the empty output of a failed run,
    // gives a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(output.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.contains("format"))
        return std::nullopt;
    ProbedFile file;
    // ffprobe writes durations as strings, such as "2.500000", but sizes and channel counts as
    // numbers, so only durations go through stod.
    file.duration = std::stod(json["format"].value("duration", std::string("0")));
    for (const auto& stream : json.value("streams", nlohmann::json::array())) {
        ProbedStream probed;
        // Fields that do not apply are missing from a stream, as the width is from a sound track,
        // and take an empty or zero default.
        probed.codecType = QString::fromStdString(stream.value("codec_type", std::string()));
        probed.codecName = QString::fromStdString(stream.value("codec_name", std::string()));
        probed.width = stream.value("width", 0);
        probed.height = stream.value("height", 0);
        probed.channels = stream.value("channels", 0);
        probed.colorPrimaries = QString::fromStdString(stream.value("color_primaries", std::string()));
        probed.codecTag = QString::fromStdString(stream.value("codec_tag_string", std::string()));
        probed.duration = std::stod(stream.value("duration", std::string("0")));
        file.streams.push_back(probed);
    }
    return file;
}

namespace {
// The first video track's times of each packet or frame (`entry`: "packet" or "frame"), in order.
std::vector<double> videoTimes(const QString& path, const QString& entry)
{
    const QByteArray output = run(QStringLiteral("ffprobe"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                   QStringLiteral("v:0"), QStringLiteral("-show_entries"), entry + QStringLiteral("=pts_time"),
                                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    std::vector<double> times;
    // The output ends with a line break, so the split leaves an empty last piece, which would
    // otherwise be read as time 0.
    for (const QByteArray& line : output.split('\n'))
        if (!line.trimmed().isEmpty())
            times.push_back(line.trimmed().toDouble());
    return times;
}
} // namespace

std::vector<double> videoPacketTimes(const QString& path) { return videoTimes(path, QStringLiteral("packet")); }

std::vector<QByteArray> videoPacketHashes(const QString& path)
{
    // The stream is copied, not decoded, so the checksums cover the encoded packets themselves.
    const QByteArray output = run(QStringLiteral("ffmpeg"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                   QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-c"),
                                   QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("framemd5"),
                                   QStringLiteral("-")});
    std::vector<QByteArray> hashes;
    // The framemd5 format starts with header lines marked by #, then gives one comma-separated
    // line per packet with the checksum as its last field.
    for (const QByteArray& line : output.split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            hashes.push_back(line.split(',').last().trimmed());
    return hashes;
}

namespace {
// The first video track's pictures, decoded with `options` before the output's.
std::vector<QImage> decodedPictures(const QString& path, const QStringList& options)
{
    const auto probed = probeMedia(path);
    if (!probed || probed->count(QStringLiteral("video")) == 0)
        return {};
    // The count above ensures that the search finds a stream, and the first video stream is also
    // the one that 0:v:0 selects.
    const auto video = std::ranges::find(probed->streams, QStringLiteral("video"), &ProbedStream::codecType);
    const QSize size(video->width, video->height);
    const QByteArray pixels = run(QStringLiteral("ffmpeg"),
                                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                              QStringLiteral("-map"), QStringLiteral("0:v:0")}
                                      + options
                                      + QStringList{QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                                    QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                                    QStringLiteral("-")});
    // Raw rgb24 pictures follow one another without padding: 320×180 pixels at 3 bytes each make
    // 172,800 bytes a picture.
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
    std::vector<QImage> frames;
    // An incomplete picture at the end is dropped, and the test for a size above 0 keeps the loop
    // from running forever. A QImage built on outside memory only borrows it, so each is copied to
    // outlive `pixels`.
    for (qsizetype offset = 0; frameBytes > 0 && offset + frameBytes <= pixels.size(); offset += frameBytes)
        frames.push_back(QImage(reinterpret_cast<const uchar*>(pixels.constData() + offset), size.width(),
                                size.height(), size.width() * 3, QImage::Format_RGB888)
                             .copy());
    return frames;
}
} // namespace

std::vector<QImage> videoFrames(const QString& path) { return decodedPictures(path, {}); }

std::vector<ShownPicture> shownPictures(const QString& path)
{
    const std::vector<double> times = videoTimes(path, QStringLiteral("frame"));
    // Passthrough stops ffmpeg from repeating or dropping pictures to even out the frame rate, so
    // that the nth image belongs to the nth time from ffprobe.
    const std::vector<QImage> images =
        decodedPictures(path, {QStringLiteral("-fps_mode"), QStringLiteral("passthrough")});
    std::vector<ShownPicture> pictures;
    // Pairs are made by position; if one list is longer, its extra entries are left out.
    for (std::size_t i = 0; i < std::min(times.size(), images.size()); ++i)
        pictures.push_back(ShownPicture{times[i], images[i]});
    return pictures;
}

bool makeMedia(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                        QStringLiteral("-y")} + arguments);
    // A run of more than two minutes counts as failed, and destroying the QProcess then kills it.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// No container or codec is named, so ffmpeg picks both from the ending of `path`.
bool makeTone(const QString& path, double frequency, double seconds)
{
    return makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=48000").arg(frequency).arg(seconds),
                      QStringLiteral("-af"), QStringLiteral("volume=0.5"), path});
}

bool makeClicks(const QString& path, const std::vector<double>& times, double seconds)
{
    QStringList clicks;
    // between() is 1 inside its interval and 0 outside, so a time of 0.5 becomes
    // between(t,0.5,0.51) and lets the tone through for 10 ms. Clicks that overlap add up to a
    // louder one.
    for (const double time : times)
        clicks << QStringLiteral("between(t,%1,%2)").arg(time).arg(time + 0.01);
    // The single quotes keep the commas of between() from being read as filter separators. `times`
    // needs at least one entry, or the brackets in the expression would be empty.
    return makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)*(%1)':d=%2:s=48000").arg(clicks.join(u'+')).arg(seconds),
                      path});
}

bool makeTurnedClip(const QString& path, int rotate, double seconds)
{
    // Two 320×90 colours are encoded as one upright picture first. The second run copies that
    // stream and only sets metadata, so the stored pixels stay red above blue whatever `rotate`
    // is. It is skipped if the first run fails, and the intermediate file is removed either way.
    const QString stored = path + QStringLiteral(".stored.mp4");
    const bool made =
        makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=red:s=320x90:r=15:d=%1").arg(seconds), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=blue:s=320x90:r=15:d=%1").arg(seconds), QStringLiteral("-filter_complex"),
                   QStringLiteral("vstack"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), stored}) &&
        makeMedia({QStringLiteral("-i"), stored, QStringLiteral("-c"), QStringLiteral("copy"),
                   QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(rotate), path});
    QFile::remove(stored);
    return made;
}

bool makeBrokenOffClip(const QString& path, int pictureSeconds, int soundSeconds)
{
    const QString whole = path + QStringLiteral(".whole.mp4");
    // Without +faststart ffmpeg puts an MP4's index at the end, where the cut below would remove
    // it and leave nothing readable.
    if (!makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=size=320x180:rate=10:duration=%1").arg(pictureSeconds),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(soundSeconds),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                    QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                    QStringLiteral("-movflags"), QStringLiteral("+faststart"), whole}))
        return false;
    QFile source(whole);
    QFile broken(path);
    if (!source.open(QIODevice::ReadOnly) || !broken.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Multiplying before the integer division keeps the cut close to three quarters: a file of
    // 1001 bytes keeps 750.
    const QByteArray kept = source.read(source.size() * 3 / 4);
    source.remove();
    return broken.write(kept) == kept.size();
}

std::vector<float> audioSamples(const QString& path, int track, double from, std::optional<double> to, int sampleRate)
{
    // Placed after the input, -ss and -to act on decoded sound, and both count from the start of
    // the file: from 1 to 3 gives two seconds, about 96,000 samples at 48 kHz.
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                          QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(track), QStringLiteral("-ss"),
                          QString::number(from)};
    if (to)
        arguments << QStringLiteral("-to") << QString::number(*to);
    arguments << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-ar") << QString::number(sampleRate)
              << QStringLiteral("-f") << QStringLiteral("f32le") << QStringLiteral("-");
    const QByteArray bytes = run(QStringLiteral("ffmpeg"), arguments);
    // Bytes at the end that do not fill a float are ignored: 10 bytes give 2 samples. The copy is
    // plain, so it relies on a little-endian machine, as f32le is.
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

double audioLevel(const QString& path, int track, double from, double to)
{
    const std::vector<float> samples = audioSamples(path, track, from, to);
    // Returning here avoids a division by zero. A failed run therefore gives the same level as
    // silence.
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const float value : samples)
        sum += double(value) * value;
    // For samples 0.5 and -0.5 the squares add up to 0.5, their mean is 0.25 and the level is 0.5.
    return std::sqrt(sum / double(samples.size()));
}

} // namespace pelmot::test
