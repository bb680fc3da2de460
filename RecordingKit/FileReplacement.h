#pragma once

#include <QString>

#include <expected>

namespace pelmot {

// Puts `source` in the place of `destination` so that the destination is never missing: a rename
// where both are on one file system, otherwise a copy beside the destination renamed over it.
// On failure the destination is as it was and `source` is still there; the text says why.
std::expected<void, QString> replaceFile(const QString& source, const QString& destination);

// A fresh name in `file`'s folder for work that ends up in `file`: on the same file system, so it
// is renamed into place, and dot-prefixed, so no file list shows it half-written.
QString hiddenPathBeside(const QString& file, const QString& extension);

} // namespace pelmot
