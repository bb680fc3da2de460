#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pelmot {

// Everything a user can ask of Pelmot, in the fixed declaration order.
enum class AppCommand {
    allInOne,
    captureArea,
    captureAreaCopy,
    captureAreaSave,
    captureAreaAnnotate,
    captureAreaPin,
    captureAreaUpload,
    capturePreviousArea,
    captureFullscreen,
    captureWindow,
    selfTimer,
    scrollingCapture,
    captureText,
    captureTextLineBreaks,
    captureTextSingleLine,
    recordScreen,
    recordGIF,
    toggleDesktopIcons,
    openHistory,
    restoreRecentlyClosed,
    openAnnotate,
    openFromClipboard,
    pinFromClipboard,
    pinFromFile,
    openSettings,
};

namespace AppCommands {
inline constexpr int count = 25;
const std::array<AppCommand, count>& allCases();
// The 24 commands a global shortcut can be given, in the order shortcuts are built and stored.
const std::array<AppCommand, 24>& configurable();

// The stable identifier used in stored shortcuts, menu items and URLs.
QString rawValue(AppCommand command);
// Exact, case-sensitive match of an identifier.
std::optional<AppCommand> fromRawValue(const QString& raw);
QString englishTitle(AppCommand command);
QString symbol(AppCommand command);
// The looked-up title for the status menu.
QString menuTitle(AppCommand command);
// The looked-up title everywhere else.
QString localizedTitle(AppCommand command);
} // namespace AppCommands

} // namespace pelmot
