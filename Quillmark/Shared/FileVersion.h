#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <sys/types.h>

namespace pelmot {

// One written state of one file: the same after the file is moved or renamed within its file
// system; another once it is written to, or when another file (a copy, a rename over it) lies at
// its path.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileVersion&) const = default;

    // The version of the file at `path`; nothing when there is none to read.
    static std::optional<FileVersion> of(const QString& path);
};

} // namespace pelmot
