#pragma once

#include <QString>

#include <expected>

namespace pelmot {

// Puts `source` in the place of `destination` so that the destination is never missing: a rename
// where both are on one file system, otherwise a copy beside the destination renamed over it.
// On failure the destination is as it was and `source` is still there; the text says why.
std::expected<void, QString> replaceFile(const QString& source, const QString& destination);

} // namespace pelmot
