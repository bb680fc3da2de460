#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <sys/types.h>

namespace pelmot::platform {

struct FileError {
    QString message;
};

// Writes `bytes` to `path` so that readers only ever see the old or the new file: the data goes
// to a temporary file in the same folder, created with `mode` from its first byte, is flushed to
// disk and renamed over the target. A failure leaves the previous file untouched.
std::expected<void, FileError> writeFileAtomically(const QString& path, const QByteArray& bytes,
                                                    mode_t mode = 0600);

// Moves an unreadable file aside as "<path>.<tag>-<UTC time>" so that nothing overwrites it.
// Returns the new path, or an empty text when there was nothing to move or the move failed.
QString keepFileAside(const QString& path, const QString& tag);

} // namespace pelmot::platform
