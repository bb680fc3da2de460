#pragma once

#include "Localization/L10n.h"
#include "Platform/Geometry.h"

#include <QString>

#include <array>
#include <concepts>
#include <optional>
#include <string_view>

// Qt's loop keyword would swallow the retention case of the same name; nothing here loops with it.
#ifdef forever
#undef forever
#endif

// The multiple-choice settings. Each is a plain enumeration whose raw value is its stored form;
// the tables below are the single source of raw values, titles and the order pickers list them in.
namespace pelmot {

enum class CloudQuality { original, optimized };
enum class AutoCloseAction { close, saveAndClose };
enum class ClipboardMode { fileAndImage, imageOnly, fileOnly };
enum class ScreenEdge { left, right };
enum class QuickAccessScreen { active, main };
enum class OverlaySize { extraSmall, small, medium, large, extraLarge };
enum class ClickHighlightColor { yellow, red, blue, green, purple, white };
enum class CameraBubbleSize { small, medium, large };
enum class CameraBubbleShape { circle, roundedSquare };
enum class VideoUploadQuality { high, medium, low };
enum class VideoCodec { h264, hevc };
enum class HistoryRetention { never, day, threeDays, week, month, forever };

template <typename E>
struct OptionCase {
    E value;
    std::string_view rawValue;
    std::string_view title;
};

// Specialised once per enumeration: `cases` in declaration order, and whether titles are looked up.
template <typename E>
struct OptionTable;

template <typename E>
concept OptionEnumeration = requires {
    OptionTable<E>::cases;
    { OptionTable<E>::localizedTitles } -> std::convertible_to<bool>;
};

#define PELMOT_OPTION_TABLE(Type, localized, ...)                                                  \
    template <>                                                                                    \
    struct OptionTable<Type> {                                                                     \
        static constexpr bool localizedTitles = localized;                                         \
        static constexpr auto cases = std::to_array<OptionCase<Type>>({__VA_ARGS__});              \
    };

PELMOT_OPTION_TABLE(CloudQuality, true,
                    {CloudQuality::original, "original", "Original"},
                    {CloudQuality::optimized, "optimized", "Optimized for sharing"})
PELMOT_OPTION_TABLE(AutoCloseAction, true,
                    {AutoCloseAction::close, "close", "Close"},
                    {AutoCloseAction::saveAndClose, "saveAndClose", "Save and Close"})
PELMOT_OPTION_TABLE(ClipboardMode, true,
                    {ClipboardMode::fileAndImage, "fileAndImage", "File & Image (default)"},
                    {ClipboardMode::imageOnly, "imageOnly", "Image only"},
                    {ClipboardMode::fileOnly, "fileOnly", "File only"})
PELMOT_OPTION_TABLE(ScreenEdge, true,
                    {ScreenEdge::left, "left", "Left"},
                    {ScreenEdge::right, "right", "Right"})
PELMOT_OPTION_TABLE(QuickAccessScreen, true,
                    {QuickAccessScreen::active, "active", "Active screen"},
                    {QuickAccessScreen::main, "main", "Main screen"})
PELMOT_OPTION_TABLE(OverlaySize, true,
                    {OverlaySize::extraSmall, "extraSmall", "Extra small"},
                    {OverlaySize::small, "small", "Small"},
                    {OverlaySize::medium, "medium", "Medium"},
                    {OverlaySize::large, "large", "Large"},
                    {OverlaySize::extraLarge, "extraLarge", "Extra large"})
PELMOT_OPTION_TABLE(ClickHighlightColor, true,
                    {ClickHighlightColor::yellow, "yellow", "Yellow"},
                    {ClickHighlightColor::red, "red", "Red"},
                    {ClickHighlightColor::blue, "blue", "Blue"},
                    {ClickHighlightColor::green, "green", "Green"},
                    {ClickHighlightColor::purple, "purple", "Purple"},
                    {ClickHighlightColor::white, "white", "White"})
PELMOT_OPTION_TABLE(CameraBubbleSize, true,
                    {CameraBubbleSize::small, "small", "Small"},
                    {CameraBubbleSize::medium, "medium", "Medium"},
                    {CameraBubbleSize::large, "large", "Large"})
PELMOT_OPTION_TABLE(CameraBubbleShape, true,
                    {CameraBubbleShape::circle, "circle", "Circle"},
                    {CameraBubbleShape::roundedSquare, "roundedSquare", "Rounded square"})
PELMOT_OPTION_TABLE(VideoUploadQuality, true,
                    {VideoUploadQuality::high, "high", "High quality"},
                    {VideoUploadQuality::medium, "medium", "Medium quality"},
                    {VideoUploadQuality::low, "low", "Low quality"})
// Codec names are technical terms and read the same in every language.
PELMOT_OPTION_TABLE(VideoCodec, false,
                    {VideoCodec::h264, "h264", "H.264"},
                    {VideoCodec::hevc, "hevc", "HEVC (H.265)"})
PELMOT_OPTION_TABLE(HistoryRetention, true,
                    {HistoryRetention::never, "never", "Never"},
                    {HistoryRetention::day, "day", "1 day"},
                    {HistoryRetention::threeDays, "threeDays", "3 days"},
                    {HistoryRetention::week, "week", "1 week"},
                    {HistoryRetention::month, "month", "1 month"},
                    {HistoryRetention::forever, "forever", "Forever"})

#undef PELMOT_OPTION_TABLE

namespace detail {
template <OptionEnumeration E>
constexpr const OptionCase<E>& optionCase(E value)
{
    for (const auto& entry : OptionTable<E>::cases)
        if (entry.value == value)
            return entry;
    return OptionTable<E>::cases.front();
}

inline QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
} // namespace detail

// All cases in declaration order.
template <OptionEnumeration E>
constexpr auto allCases()
{
    std::array<E, OptionTable<E>::cases.size()> result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = OptionTable<E>::cases[i].value;
    return result;
}

template <OptionEnumeration E>
QString rawValue(E value)
{
    return detail::fromView(detail::optionCase(value).rawValue);
}

// Exact, case-sensitive match of the whole text; a title or a padded raw value is no case.
template <OptionEnumeration E>
std::optional<E> fromRawValue(const QString& raw)
{
    for (const auto& entry : OptionTable<E>::cases)
        if (raw == detail::fromView(entry.rawValue))
            return entry.value;
    return std::nullopt;
}

// Looked up at every call so that it follows a change of language.
template <OptionEnumeration E>
QString title(E value)
{
    const QString english = detail::fromView(detail::optionCase(value).title);
    return OptionTable<E>::localizedTitles ? L(english) : english;
}

// A quick-access card's width and height in points.
Size cardSize(OverlaySize size);

struct RGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const RGB&) const = default;
};
RGB rgb(ClickHighlightColor color);

// The camera bubble's side length in points.
double side(CameraBubbleSize size);

// The longest a history item is kept, in seconds; no value means no limit. `never` keeps
// nothing, which is an interval of 0, not the absence of one.
std::optional<double> interval(HistoryRetention retention);

} // namespace pelmot
