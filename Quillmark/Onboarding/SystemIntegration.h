#pragma once

namespace pelmot {

class ShortcutStore;

// The first-run guide. There is one guide window for the whole run: showing it again brings the
// same window to the front on the page it was left on.
namespace Onboarding {
// Set only by finishing the guide; closing the window leaves it unset, so the guide returns.
inline constexpr auto doneKey = "QuillmarkOnboardingDone";
void show(ShortcutStore& shortcuts);
} // namespace Onboarding

} // namespace pelmot
