#pragma once

#include <QString>

#include <expected>

namespace pelmot::UpdateArchive {

// The one folder every update archive holds at its top level.
inline constexpr auto topFolder = "Pelmot";

// Bounds that keep a hostile archive from filling the disk.
struct Limits {
    qint64 bytes = qint64(2) << 30;
    int entries = 200000;
};

// Unpacks `archive` into the existing empty `folder`. An archive that would write outside the
// folder (absolute paths, "..", links that lead out, paths through links), holds anything but
// folders, files and links, holds anything outside `topFolder`, or unpacks to more than the bounds
// is refused; what was written before the refusal stays for the caller to delete.
std::expected<void, QString> unpack(const QString& archive, const QString& folder, Limits limits = {});

// True when `copy` is exactly the content of `topFolder` in `archive`: the same folders, the same
// files with the same bytes and executable bits, the same links, and nothing else.
bool matches(const QString& archive, const QString& copy);

} // namespace pelmot::UpdateArchive
