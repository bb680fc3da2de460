#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace pelmot {

// The choices offered wherever a recording is exported again, and the size each would give.

// The largest picture an export may have, named by its line count.
enum class ExportResolution { original, p1080, p720, p480 };

struct ExportResolutionInfo {
    static constexpr std::array allCases{ExportResolution::original, ExportResolution::p1080, ExportResolution::p720,
                                         ExportResolution::p480};
    // Stored settings keep the line count; every unknown count means the source's own size.
    static ExportResolution fromLines(int64_t lines);
    static std::optional<ExportResolution> fromRawValue(const QString& raw);
    static QString rawValue(ExportResolution resolution);
    static QString title(ExportResolution resolution);
    static std::optional<int64_t> lines(ExportResolution resolution);
    // The source fitted into the resolution's box, turned like the source, never enlarged, each
    // side even and at least 2 as the encoders need.
    static QSize size(ExportResolution resolution, QSizeF source);
};

enum class ExportQuality { high, medium, low };

struct ExportQualityInfo {
    static constexpr std::array allCases{ExportQuality::high, ExportQuality::medium, ExportQuality::low};
    static std::optional<ExportQuality> fromRawValue(const QString& raw);
    static QString rawValue(ExportQuality quality);
    static QString title(ExportQuality quality);
    static double bitsPerPixel(ExportQuality quality);
};

// Widths for GIF exports; the raw value is the width in pixels, 0 for the source's own.
enum class GIFWidth { original = 0, w1280 = 1280, w960 = 960, w640 = 640 };

struct GIFWidthInfo {
    static constexpr std::array allCases{GIFWidth::original, GIFWidth::w1280, GIFWidth::w960, GIFWidth::w640};
    static std::optional<GIFWidth> fromRawValue(int64_t raw);
    static QString title(GIFWidth width);
    // Narrowed to the width keeping the aspect ratio; never widened.
    static QSizeF size(GIFWidth width, QSizeF source);
};

// Rough byte counts shown before an export, so the user can choose before waiting.
namespace ExportEstimate {
int64_t mp4Bytes(int64_t width, int64_t height, int64_t fps, ExportQuality quality, double seconds,
                 int64_t audioTracks);
int64_t gifBytes(QSizeF size, int64_t fps, double seconds);
QString label(int64_t bytes);
} // namespace ExportEstimate

} // namespace pelmot
