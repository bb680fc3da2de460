/*
 * Turns four of the option enumerations into fixed numbers. The functions hold no state, and their
 * switches have no default label, so a compiler that warns about unhandled cases can point out a
 * newly added enumerator.
 */
#include "CaptureKit/OptionEnumerations.h"

namespace pelmot {

Size cardSize(OverlaySize size)
{
    switch (size) {
    case OverlaySize::extraSmall:
        return {150, 106};
    case OverlaySize::small:
        return {180, 128};
    case OverlaySize::medium:
        return {210, 149};
    case OverlaySize::large:
        return {242, 172};
    case OverlaySize::extraLarge:
        return {282, 200};
    }
    // Reached only by a value that names no enumerator, which then gets the medium card.
    return {210, 149};
}

RGB rgb(ClickHighlightColor color)
{
    switch (color) {
    case ClickHighlightColor::yellow:
        return {1.0, 0.8, 0.0};
    case ClickHighlightColor::red:
        return {1.0, 0.23, 0.19};
    case ClickHighlightColor::blue:
        return {0.0, 0.48, 1.0};
    case ClickHighlightColor::green:
        return {0.2, 0.78, 0.35};
    case ClickHighlightColor::purple:
        return {0.69, 0.32, 0.87};
    case ClickHighlightColor::white:
        return {1.0, 1.0, 1.0};
    }
    return {1.0, 0.8, 0.0};
}

double side(CameraBubbleSize size)
{
    switch (size) {
    case CameraBubbleSize::small:
        return 120;
    case CameraBubbleSize::medium:
        return 170;
    case CameraBubbleSize::large:
        return 240;
    }
    return 170;
}

std::optional<double> interval(HistoryRetention retention)
{
    // Seconds in a day, 24 × 60 × 60; `threeDays` gives 259200, and a month is a fixed 30 days
    // whatever the calendar says.
    constexpr double day = 86400;
    switch (retention) {
    case HistoryRetention::never:
        return 0.0;
    case HistoryRetention::day:
        return day;
    case HistoryRetention::threeDays:
        return 3 * day;
    case HistoryRetention::week:
        return 7 * day;
    case HistoryRetention::month:
        return 30 * day;
    case HistoryRetention::forever:
        return std::nullopt;
    }
    // A value outside the enumeration counts as no limit.
    return std::nullopt;
}

} // namespace pelmot
