#pragma once

#include "Quillmark/Shared/AppCommand.h"
#include "Quillmark/Shared/HotKey.h"

#include <array>
#include <chrono>
#include <functional>

class QString;

namespace pelmot {

class ShortcutStore;
class SystemScreenshotShortcuts;

// Taking the screenshot keys from the desktop: its own shortcuts off, and the same keys on the
// Pelmot commands of the same meaning. No flag records a take-over; whether one is in effect is
// worked out from the desktop and the store.
namespace ScreenshotKeysTakeover {

// What the commands had before the take-over, kept in the store's defaults until the keys are
// given back, so that a restart in between loses nothing.
inline constexpr const char* savedKey = "PelmotShortcutsBeforeTakeover";

struct Binding {
    AppCommand command;
    HotKey hotKey;
};

// The desktop's screenshot keys: Print, Shift+Print, Alt+Print (Print Screen sits at virtual code
// 105) and Ctrl+Alt+Shift+R (15). Area capture keeps its own key.
inline constexpr std::array<Binding, 4> mapping{{
    {AppCommand::allInOne, {105, 0}},
    {AppCommand::captureFullscreen, {105, 512}},
    {AppCommand::captureWindow, {105, 2048}},
    {AppCommand::recordScreen, {15, 4096 + 2048 + 512}},
}};

// Runs `work` on the main thread after `delay`.
using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;
void later(std::chrono::milliseconds delay, std::function<void()> work);

// The desktop's shortcuts off and the four bindings set. The desktop may let go of its keys only
// a moment later, so every shortcut is registered once more after 1.2 s.
void apply(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, const Schedule& schedule = later);
// Both sides as they were before `apply`: the commands first leave the desktop's keys, then the
// desktop gets its own shortcuts back.
void giveBack(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system);

bool isApplied(const ShortcutStore& shortcuts, const SystemScreenshotShortcuts& system);

// The keys a take-over binds, for a sentence: "Print, Shift+Print, Alt+Print, Ctrl+Alt+Shift+R".
QString desktopKeys();
// The keys the four commands have in the store now, joined the same way; "—" for a command
// without one.
QString currentKeys(const ShortcutStore& shortcuts);
// Each of the four commands after its key in the store: "Print — All-In-One, Shift+Print — …".
QString currentAssignments(const ShortcutStore& shortcuts);

} // namespace ScreenshotKeysTakeover

} // namespace pelmot
