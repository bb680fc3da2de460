/*
 * Reads a file's identity and state with one stat call, which follows links, so a link gives its
 * target's version.
 */
#include "Quillmark/Shared/FileVersion.h"

#include <QFile>

#include <sys/stat.h>

namespace pelmot {

std::optional<FileVersion> FileVersion::of(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Whole seconds and the rest are joined: 2 s and 5 ns give 2'000'000'005.
    return FileVersion{info.st_dev, info.st_ino, info.st_size,
                       qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace pelmot
