#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>

class QFile;

namespace pelmot::platform {

struct ReadError {
    enum class Reason { missing, notRegularFile, tooLarge, failed };
    Reason reason;
    QString message;
};

// The largest stored file (settings, history index) read back. Even a history of many thousand
// captures stays far below it; anything bigger is not ours and counts as unreadable.
inline constexpr qint64 storedFileSizeLimit = 64 * 1024 * 1024;

enum class LinkHandling { follow, refuse };

// Opens `path` for reading when it is a regular file. Opening never waits, so a FIFO or a device
// put in a file's place is refused at once instead of blocking the caller.
std::expected<std::unique_ptr<QFile>, ReadError> openRegularFile(const QString& path, LinkHandling links);

// Reads one of our own stored files whole: a regular file, not a link, of at most `sizeLimit`
// bytes. A file that grows past the limit while it is read is refused as well.
std::expected<QByteArray, ReadError> readStoredFile(const QString& path, qint64 sizeLimit = storedFileSizeLimit);

// True when `path` (links followed) is a regular file.
bool isRegularFile(const QString& path);

// Takes every permission from group and others on the regular file at `path` (never through a
// link); false when that was needed and failed.
bool makeOwnerOnly(const QString& path);

} // namespace pelmot::platform
