#pragma once

class QWidget;

namespace pelmot {

class ShortcutStore;
class SystemScreenshotShortcuts;
struct PermissionProbes;

// The pages of the first-run guide; each call makes a page with fresh state.
namespace OnboardingPages {
QWidget* welcome();
// Reads every probe again once a second while the page lives.
QWidget* permissions(const PermissionProbes& probes);
QWidget* shortcuts(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system);
QWidget* startup();
} // namespace OnboardingPages

} // namespace pelmot
