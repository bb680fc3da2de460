#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace pelmot {

// The record, kept in the application's private data folder, of the capture and recording files
// this program created and has not finished yet. Clearing up after a crash acts on a file in the
// user's folders only through such a record, never because of the file's name or date.
namespace FileClaims {

// Records that the file just created as `fd` at `path` is ours until it is released. Returns the
// claim to release, or an empty text when the record could not be kept: the file then counts as
// the user's, which loses at most the clearing up after a crash.
QString record(int fd, const QString& path);

// Ends the claim: the file is finished, or gone.
void release(const QString& claim);

struct Claim {
    QString name;
    QString path;
    // The file claimed: one put at the path since, by the user or anyone, is not ours. A file
    // system reuses the number of a removed file, but not with the same birth time.
    dev_t device = 0;
    ino_t inode = 0;
    // Nanoseconds since the epoch; 0 where the file system records no birth.
    qint64 born = 0;
};

// The claims a run ended without releasing. A record that cannot be read names nothing for
// certain and is dropped.
QList<Claim> left();

// Whether the regular file now at the claim's path, links not followed, is the one claimed.
bool holdsClaimedFile(const Claim& claim);

} // namespace FileClaims

} // namespace pelmot
