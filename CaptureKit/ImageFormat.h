#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pelmot {

// The still-image format of saved captures.
enum class ImageFormat { png, jpg };

namespace ImageFormats {
inline constexpr std::array<ImageFormat, 2> allCases{ImageFormat::png, ImageFormat::jpg};

inline QString rawValue(ImageFormat format)
{
    return format == ImageFormat::jpg ? QStringLiteral("jpg") : QStringLiteral("png");
}
// Exact match only: "PNG" and "jpeg" are not formats.
inline std::optional<ImageFormat> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("png"))
        return ImageFormat::png;
    if (raw == QLatin1String("jpg"))
        return ImageFormat::jpg;
    return std::nullopt;
}
inline QString fileExtension(ImageFormat format) { return rawValue(format); }
// The name shown to the user and put into messages; not looked up.
inline QString title(ImageFormat format)
{
    return format == ImageFormat::jpg ? QStringLiteral("JPEG") : QStringLiteral("PNG");
}
} // namespace ImageFormats

} // namespace pelmot
