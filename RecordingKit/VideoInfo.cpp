/*
 * Answers size, rotation and length questions about a video file. The functions that take a path
 * open the file for that one question. Size and duration then hand the open input to the variants
 * that take one, so a caller holding an input can ask both without opening the file again.
 */
#include "RecordingKit/VideoInfo.h"

#include "RecordingKit/MediaInput.h"

#include <cmath>

namespace pelmot {

std::optional<QSizeF> VideoInfo::pixelSize(const QString& path)
{
    const auto input = MediaInput::open(path);
    return input ? pixelSizeOf(*input) : std::nullopt;
}

std::optional<double> VideoInfo::duration(const QString& path)
{
    const auto input = MediaInput::open(path);
    return input ? durationOf(*input) : std::nullopt;
}

int VideoInfo::clockwiseRotation(const QString& path)
{
    // The header holds the matrix: no picture need be probed.
    const auto input = MediaInput::open(path, MediaInput::Decoding::firstPictures);
    const AVStream* stream = input ? input->firstVideoStream() : nullptr;
    return stream ? MediaInput::clockwiseRotation(stream) : 0;
}

std::optional<QSizeF> VideoInfo::pixelSizeOf(const MediaInput& input)
{
    const AVStream* stream = input.firstVideoStream();
    // Without positive stored dimensions there is no size to turn.
    if (!stream || stream->codecpar->width <= 0 || stream->codecpar->height <= 0)
        return std::nullopt;
    const double width = stream->codecpar->width;
    const double height = stream->codecpar->height;
    const auto matrix = MediaInput::displayMatrix(stream);
    if (!matrix)
        return QSizeF(width, height);
    // The bounding box of the turned picture; the matrix's linear part is stored in 16.16 fixed point.
    const double a = (*matrix)[0] / 65536.0;
    const double b = (*matrix)[1] / 65536.0;
    const double c = (*matrix)[3] / 65536.0;
    const double d = (*matrix)[4] / 65536.0;
    return QSizeF(std::abs(a * width) + std::abs(c * height), std::abs(b * width) + std::abs(d * height));
}

std::optional<double> VideoInfo::durationOf(const MediaInput& input)
{
    const auto seconds = input.durationSeconds();
    // Rules out NaN and infinity as well as negative lengths.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return std::nullopt;
    return seconds;
}

} // namespace pelmot
