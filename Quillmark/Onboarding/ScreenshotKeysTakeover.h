#pragma once

#include "Quillmark/Shell/AppCommand.h"
#include "Quillmark/Shell/HotKey.h"

#include <array>
#include <chrono>
#include <functional>

namespace pelmot {

class ShortcutStore;
class SystemScreenshotShortcuts;

// Taking the screenshot keys from the desktop: its own shortcuts off, ours on ⇧⌘3 to ⇧⌘6. No flag
// records a take-over; whether one is in effect is worked out from the desktop and the store.
namespace ScreenshotKeysTakeover {

struct Binding {
    AppCommand command;
    HotKey hotKey;
};

// Shift plus command on the top-row digits 3, 4, 5 and 6 (virtual codes 20, 21, 23, 22).
inline constexpr std::array<Binding, 4> mapping{{
    {AppCommand::captureFullscreen, {20, 768}},
    {AppCommand::captureArea, {21, 768}},
    {AppCommand::allInOne, {23, 768}},
    {AppCommand::recordScreen, {22, 768}},
}};

// Runs `work` on the main thread after `delay`.
using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;
void later(std::chrono::milliseconds delay, std::function<void()> work);

// The desktop's shortcuts off and the four bindings set. The desktop may let go of its keys only
// a moment later, so every shortcut is registered once more after 1.2 s.
void apply(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, const Schedule& schedule = later);

bool isApplied(const ShortcutStore& shortcuts, const SystemScreenshotShortcuts& system);

} // namespace ScreenshotKeysTakeover

} // namespace pelmot
