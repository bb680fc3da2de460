#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace pelmot::platform {

// The record, kept in the application's private data folder, of the files this program created
// outside its private folders and has not finished yet: captures, recordings and the hidden
// scratch files they are written through. Clearing up after a crash acts on a file in the user's
// folders only through such a record, never because of the file's name or date.
namespace FileClaims {

// What the writer of a file meant it for, so that the next start finishes it the same way.
struct Intent {
    // How the next start finishes the claimed file. A file's name never says it: a file the user
    // named, or a template named, may look like any of ours.
    enum class Role {
        // A capture or a recording, claimed under the name it keeps.
        file,
        // A hidden working file that is to appear as `target`, or as the first free variant of
        // that name.
        scratch,
        // The temporary file of an atomic write, which is to replace `target`.
        replacement,
        // The records of earlier versions said none; their files carry the names those versions
        // gave each kind.
        unstated,
    };
    Role role = Role::file;
    // The file the claimed file was to become; empty for a file claimed under its own name.
    QString target;
    // The file the scratch file was made from and that it makes superfluous once whole, as a
    // GIF's video is; empty when there is none.
    QString source;
    // A recording whose sound tracks its writer was to mix into one track of this many channels
    // once it had written them, as the stop of a recording of two sounds does; 0 keeps them apart.
    int mixedChannels = 0;
    bool operator==(const Intent&) const = default;
};

// Records that the file just created as `fd` at `path` is ours until it is released. Returns the
// claim to release, or an empty text when the record could not be kept: the file then counts as
// the user's, which loses at most the clearing up after a crash.
QString record(int fd, const QString& path, const Intent& intent = {});

// Ends the claim: the file is finished, or gone.
void release(const QString& claim);

// Runs `rename`, which puts the regular file at `source` in the place of `path`, so that a claim
// this process holds on `path` stays with the path: the file that comes is claimed as the one it
// replaces was, until that claim is released. Its record is written before the file comes and
// takes the old one's place only after, so that a crash at any moment leaves what lies at `path`
// claimed. Without such a claim it only runs `rename`. Returns what `rename` returned, with errno
// as `rename` left it.
bool keepClaimOver(const QString& source, const QString& path, const std::function<bool()>& rename);

struct Claim {
    QString name;
    QString path;
    // The file claimed: one put at the path since, by the user or anyone, is not ours. A file
    // system reuses the number of a removed file, but not with the same birth time.
    dev_t device = 0;
    ino_t inode = 0;
    // Nanoseconds since the epoch; 0 where the file system records no birth.
    qint64 born = 0;
    // The records of the earliest versions kept none; those of later ones no role.
    Intent intent;
};

// The claims a run ended without releasing. Only records this user wrote count: a record that
// cannot be read, or that another user owns or could have written, names nothing for certain and
// is dropped, and so is every record of a claims folder that others could write into.
QList<Claim> left();

// Whether the regular file now at the claim's path, links not followed, is the one claimed.
bool holdsClaimedFile(const Claim& claim);

} // namespace FileClaims

} // namespace pelmot::platform
