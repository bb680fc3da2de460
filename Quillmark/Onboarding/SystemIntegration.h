#pragma once

namespace pelmot {

class ShortcutStore;

// Moving data of the earlier edition into place. There is no earlier edition on Linux, so neither
// step has anything to do.
namespace LegacyMigration {
inline void runIfNeeded() {}
inline void offerToRemoveOldApp() {}
} // namespace LegacyMigration

// Start at login. On Linux it is an autostart entry; there is no launch agent of an earlier setup
// to migrate.
namespace LoginItem {
inline void migrateFromLaunchAgent() {}
} // namespace LoginItem

// The first-run guide.
//
// Stand-in until the guide is built: it only notes that it was asked to open.
namespace Onboarding {
inline constexpr auto doneKey = "QuillmarkOnboardingDone";
void show(ShortcutStore& shortcuts);
} // namespace Onboarding

} // namespace pelmot
