#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace pelmot {

namespace platform {
class Defaults;
}

// Carrying a user over from the earlier edition once: its running copies asked to quit, its
// preferences copied in, its data folder moved into place and the history pointed at the moved
// files. Everything it remembers is one flag in our defaults; no step reports anything or stops
// the start.
namespace LegacyMigration {

inline constexpr auto doneKey = "PelmotLegacyMigrationDone";
inline constexpr auto oldFolderName = "Quillmark";

// What this system can find of the earlier edition.
struct OldEdition {
    // Its preferences, or nothing when it left none.
    std::function<std::optional<QVariantMap>()> preferences = [] { return std::nullopt; };
    // Where its program is installed; its processes are told by these files, never by name.
    QStringList executables;
};

// The earlier edition never ran on Linux, so this finds nothing.
OldEdition installed();

// Once per user, before anything reads the defaults or the data folder.
void runIfNeeded();
// The steps on the given store and edition, with the data folder of HistoryPersistence.
void run(platform::Defaults& own, const OldEdition& old);

// Processes of this user whose program is one of `executables`.
QList<qint64> processesOf(const QStringList& executables);
// Asks them to quit and kills those still running after `grace`.
void quitOldApp(const QStringList& executables, std::chrono::milliseconds grace = std::chrono::seconds(5));

// Copies the preferences unless ours already hold settings of our own, then fixes the product
// word at the start of the file-name template.
void migratePreferences(platform::Defaults& own, const std::optional<QVariantMap>& old);
void renameFileNamePrefix(platform::Defaults& own);

// Moves the earlier data folder, a sibling of ours, into place. An existing folder of ours is
// never replaced, not even an empty one, and the two are never merged.
void migrateFiles();
// Points the history records whose files lay in `from` at the same files in `to`; every other
// member of a record is kept as it was written.
void fixHistoryPaths(const QString& from, const QString& to);

} // namespace LegacyMigration

} // namespace pelmot
