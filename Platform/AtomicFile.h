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
    // For the log: the step that failed, the file and the system's reason, in English.
    QString message;
    // The system's error number (errno) of the step that failed.
    int code = 0;

    // What the system says about `code`, in the language of its own locale. A message for the
    // user is a sentence of the caller's, in the interface language, with this after it.
    QString reason() const;
};

// The modes writers ask open(2) for. The process's umask (or a folder's default ACL) then applies
// as it does for any new file, so a file in the user's own folders ends up as the user set things
// up, and a private file is never readable by others whatever the umask.
inline constexpr mode_t ordinaryFileMode = 0666;
inline constexpr mode_t privateFileMode = 0600;

// The mode a new file at `path` is asked for: owner-only inside the application's own folders,
// the ordinary one anywhere else, where the file is the user's and follows the user's umask.
mode_t newFileMode(const QString& path);

// Gives the file that a rename brought to `path` the mode a file made there gets: `newFileMode`
// under the process's umask. A rename keeps the mode of the folder the file came from, so a file
// moved out of the private folders into the user's would otherwise stay owner-only. False when the
// mode could not be set.
bool takeModeOfPlace(const QString& path);

// Writes `bytes` to `path` so that readers only ever see the old or the new file: the data goes
// to a temporary file in the same folder, is flushed to disk and renamed over the target. A new
// file is created with `mode` under the umask. Replacing a file keeps that file's mode, less any
// read or write permission `mode` withholds. A failure leaves the previous file untouched. The
// temporary file is hidden and its name fits beside any name the file system allows; outside the
// application's own folders, where nothing is swept by name, it is claimed (FileClaims) while it
// lasts, and a claim this process holds on `path` stays with the file that replaces it.
std::expected<void, FileError> writeFileAtomically(const QString& path, const QByteArray& bytes,
                                                    mode_t mode = privateFileMode);

// Whether `name` (a file name without folder) is the name of a temporary file of
// `writeFileAtomically`.
bool isAtomicWriteTemporary(const QString& name);
// The file such a temporary file was going to become, when its name says so for certain: the
// name of a long target is cut to make room for the temporary's marks.
std::optional<QString> atomicWriteTarget(const QString& name);

// Marks the file open as `fd` as being written for as long as `fd` stays open in any process, so
// that clearing up after a crash never takes it for a leftover. The mark dies with the process.
bool markBeingWritten(int fd);
// Whether some running process still has the regular file at `path` marked as being written.
bool isBeingWritten(const QString& path);

// Clears up after writes that a crash cut short in `folder`: every temporary file of
// `writeFileAtomically` that no running process is still writing is renamed over its target when
// that is certain (atomicWriteTarget) and `isComplete(temporaryPath, targetPath)` says it holds a
// whole file, and removed otherwise. Links
// and folders of such names are left alone. Returns the paths of the targets completed.
QStringList recoverInterruptedWrites(
    const QString& folder,
    const std::function<bool(const QString& temporary, const QString& target)>& isComplete = {});

// Keeps what could not be read where no later save reaches it, as "<path>.unreadable-<UTC time>",
// so that replacing an unreadable file or value never destroys what the user had. The first form
// moves the file at `path` (a link is moved itself); the second writes `bytes`, owner-only. Each
// returns where the data now is, or an empty text when there was nothing to keep or it failed.
QString keepAside(const QString& path);
QString keepAside(const QString& path, const QByteArray& bytes);

} // namespace pelmot::platform
