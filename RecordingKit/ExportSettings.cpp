/*
 * Turns the choices of an export into numbers: the picture's size, the bits spent on each pixel
 * and an estimate of the file's size, together with the titles to show and the raw values that
 * stand for a choice. A raw value is read back by comparing it with that of each listed case, so
 * reading follows writing without a second table, and an unknown value gives nothing.
 */
#include "RecordingKit/ExportSettings.h"

#include "Localization/L10n.h"
#include "Localization/QtTranslations.h"


#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {

// Rounds down to an even number, at least 2. The small addition keeps a side that scaling left a
// hair under a whole number, such as 719.9999, from losing two pixels: it becomes 720, not 718.
int64_t encoderSide(double side)
{
    const auto whole = int64_t(std::floor(side + 0.001));
    return (whole < 3 ? 2 : whole) & ~int64_t(1);
}

} // namespace

// Any other number of lines means the original size, so unlike `fromRawValue` this has no empty
// result.
ExportResolution ExportResolutionInfo::fromLines(int64_t lines)
{
    switch (lines) {
    case 1080: return ExportResolution::p1080;
    case 720: return ExportResolution::p720;
    case 480: return ExportResolution::p480;
    default: return ExportResolution::original;
    }
}

std::optional<ExportResolution> ExportResolutionInfo::fromRawValue(const QString& raw)
{
    for (ExportResolution resolution : allCases)
        if (rawValue(resolution) == raw)
            return resolution;
    return std::nullopt;
}

QString ExportResolutionInfo::rawValue(ExportResolution resolution)
{
    switch (resolution) {
    case ExportResolution::original: return QStringLiteral("original");
    case ExportResolution::p1080: return QStringLiteral("p1080");
    case ExportResolution::p720: return QStringLiteral("p720");
    case ExportResolution::p480: return QStringLiteral("p480");
    }
    return {};
}

QString ExportResolutionInfo::title(ExportResolution resolution)
{
    if (const auto count = lines(resolution))
        return QString::number(*count) + QLatin1Char('p');
    return L("Original");
}

std::optional<int64_t> ExportResolutionInfo::lines(ExportResolution resolution)
{
    switch (resolution) {
    case ExportResolution::original: return std::nullopt;
    case ExportResolution::p1080: return 1080;
    case ExportResolution::p720: return 720;
    case ExportResolution::p480: return 480;
    }
    return std::nullopt;
}

// Fits the source into a 16:9 box turned the way the source lies, keeping its shape and never
// scaling up. For 480 lines the box is 853.33 by 480, so 1920 by 1080 is scaled by 0.444 and comes
// out as 852 by 480. The original size is made even too: 1365 by 767 becomes 1364 by 766.
QSize ExportResolutionInfo::size(ExportResolution resolution, QSizeF source)
{
    const double width = source.width();
    const double height = source.height();
    double scale = 1;
    if (const auto count = lines(resolution); count && width > 0 && height > 0) {
        const double longSide = 16.0 * double(*count) / 9.0;
        const double shortSide = double(*count);
        const bool landscape = width >= height;
        const double boxWidth = landscape ? longSide : shortSide;
        const double boxHeight = landscape ? shortSide : longSide;
        scale = std::min({1.0, boxWidth / width, boxHeight / height});
    }
    return QSize(int(encoderSide(width * scale)), int(encoderSide(height * scale)));
}

std::optional<ExportQuality> ExportQualityInfo::fromRawValue(const QString& raw)
{
    for (ExportQuality quality : allCases)
        if (rawValue(quality) == raw)
            return quality;
    return std::nullopt;
}

QString ExportQualityInfo::rawValue(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::high: return QStringLiteral("high");
    case ExportQuality::medium: return QStringLiteral("medium");
    case ExportQuality::low: return QStringLiteral("low");
    }
    return {};
}

QString ExportQualityInfo::title(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::high: return L("High");
    case ExportQuality::medium: return L("Medium");
    case ExportQuality::low: return L("Low");
    }
    return {};
}

double ExportQualityInfo::bitsPerPixel(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::high: return 0.15;
    case ExportQuality::medium: return 0.08;
    case ExportQuality::low: return 0.04;
    }
    return 0.08;
}

std::optional<GIFWidth> GIFWidthInfo::fromRawValue(int64_t raw)
{
    for (GIFWidth width : allCases)
        if (int64_t(width) == raw)
            return width;
    return std::nullopt;
}

QString GIFWidthInfo::title(GIFWidth width)
{
    if (width == GIFWidth::original)
        return L("Original");
    return L("%d px wide", int64_t(width));
}

// Only narrows: a source already within the target, or without a width to divide by, comes back
// unchanged. With a target of 640, 1000 by 333 becomes 640 by 213; the height need not be even
// here.
QSizeF GIFWidthInfo::size(GIFWidth width, QSizeF source)
{
    const double target = double(width);
    if (width == GIFWidth::original || source.width() <= 0 || source.width() <= target)
        return source;
    return QSizeF(target, std::round(source.height() * (target / source.width())));
}

// Repeats the bit rate formula and the minimum of `EncoderSettings::video`, so a change there must
// be made here too. Ten seconds of 1920 by 1080 at 30 frames a second, medium quality and one
// audio track take 4,976,640 + 160,000 bits a second, about 6.4 million bytes.
int64_t ExportEstimate::mp4Bytes(int64_t width, int64_t height, int64_t fps, ExportQuality quality, double seconds,
                                 int64_t audioTracks)
{
    const double f = fps >= 2 ? double(fps) : 1.0;
    const double pixels = double(width * height);
    const auto videoRate = std::max<int64_t>(
        500000, int64_t(ExportQualityInfo::bitsPerPixel(quality) * (pixels * (std::sqrt(f / 30.0) * 30.0))));
    const double totalRate = double(audioTracks * 160000 + videoRate);
    return int64_t(std::max(seconds, 0.0) * totalRate * 0.125);
}

// Counts 0.15 bytes for each pixel of each frame. A part of a frame counts as a whole one, and
// there is at least one even for no duration: 640 by 360 at 10 frames a second for 3 seconds is 30
// frames, about 1.04 million bytes.
int64_t ExportEstimate::gifBytes(QSizeF size, int64_t fps, double seconds)
{
    const double frames = std::max(1.0, std::ceil(double(fps) * std::max(seconds, 0.0)));
    return int64_t(size.width() * size.height() * frames * 0.15);
}

QString ExportEstimate::label(int64_t bytes)
{
    return QStringLiteral("≈ ") + QtTranslations::dataSize(bytes);
}

} // namespace pelmot
