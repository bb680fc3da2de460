#pragma once

#include "Platform/FileClaims.h"

#include <QString>

#include <expected>

namespace pelmot {

// Puts `source` in the place of `destination` so that the destination is never missing: a rename
// where both are on one file system, otherwise a copy beside the destination renamed over it.
// On failure the destination is as it was and `source` is still there; the text says why. A
// destination this process claimed (FileClaims) stays claimed, as it was, with what replaces it.
std::expected<void, QString> replaceFile(const QString& source, const QString& destination);

// Takes the free name `path` for work of ours that comes later, as an empty file with the mode of
// a new file there, claimed (FileClaims) as `intent` says, so that a file or link someone placed
// there is never followed or overwritten and the next start settles what a crash leaves there. The
// claim to release, or why the name cannot be taken.
std::expected<QString, QString> reserveFile(const QString& path, const platform::FileClaims::Intent& intent);

// A fresh name in `file`'s folder for work that ends up in `file`: on the same file system, so it
// is renamed into place, and dot-prefixed, so no file list shows it half-written.
QString hiddenPathBeside(const QString& file, const QString& extension);

} // namespace pelmot
