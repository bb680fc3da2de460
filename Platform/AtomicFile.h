#pragma once

#include <QByteArray>
#include <QString>

#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace pelmot::platform {

struct FileError {
    QString message;
};

// The modes writers ask open(2) for. The process's umask (or a folder's default ACL) then applies
// as it does for any new file, so a file in the user's own folders ends up as the user set things
// up, and a private file is never readable by others whatever the umask.
inline constexpr mode_t ordinaryFileMode = 0666;
inline constexpr mode_t privateFileMode = 0600;

// Writes `bytes` to `path` so that readers only ever see the old or the new file: the data goes
// to a temporary file in the same folder, is flushed to disk and renamed over the target. A new
// file is created with `mode` under the umask. Replacing a file keeps that file's mode, less any
// read or write permission `mode` withholds. A failure leaves the previous file untouched.
std::expected<void, FileError> writeFileAtomically(const QString& path, const QByteArray& bytes,
                                                    mode_t mode = privateFileMode);

// The file a temporary file of `writeFileAtomically` was going to become, when `name` (a file
// name without folder) is such a temporary file.
std::optional<QString> atomicWriteTarget(const QString& name);

// Clears up after writes that a crash cut short in `folder`: every temporary file of
// `writeFileAtomically` made before this process started is renamed over its target when
// `isComplete(temporaryPath, targetPath)` says it holds a whole file, and removed otherwise.
// Temporary files of a write still going on in this process are left alone, and so are links and
// folders of such names. Returns the paths of the targets completed.
QStringList recoverInterruptedWrites(
    const QString& folder,
    const std::function<bool(const QString& temporary, const QString& target)>& isComplete = {});

// Whether the item at `path` (a link itself, not its target) was last modified before this
// process started, that is, by an earlier run.
bool modifiedBeforeThisProcess(const QString& path);

// Keeps what could not be read where no later save reaches it, as "<path>.unreadable-<UTC time>",
// so that replacing an unreadable file or value never destroys what the user had. The first form
// moves the file at `path` (a link is moved itself); the second writes `bytes`, owner-only. Each
// returns where the data now is, or an empty text when there was nothing to keep or it failed.
QString keepAside(const QString& path);
QString keepAside(const QString& path, const QByteArray& bytes);

} // namespace pelmot::platform
