#pragma once

#include <QString>

#include <chrono>
#include <expected>

namespace pelmot {

// The editor's temporary exports (share, drag out): one private folder per export under one
// private root in the per-user runtime folder, so that no other user can read or replace them.
namespace ExportFolders {
QString rootPath();
// A new, empty private folder under the root.
std::expected<QString, QString> create();
// Removes a folder with everything in it after `delay`; links inside are removed, not followed.
void removeLater(const QString& folder, std::chrono::milliseconds delay);
void remove(const QString& folder);
// Removes every export at once.
void removeAll();
} // namespace ExportFolders

} // namespace pelmot
