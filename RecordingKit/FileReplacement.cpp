#include "RecordingKit/FileReplacement.h"

#include "Platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmot {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool copyAll(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer + written, std::size_t(got - written));
            if (put < 0 && errno != EINTR)
                return false;
            written += std::max<ssize_t>(put, 0);
        }
    }
}

// The permissions the replacement gets: those of the file it replaces, as an editor saving over a
// file leaves them, so that a private recording repaired or trimmed does not become readable to
// others; the source's own where nothing is replaced.
mode_t modeToKeep(const QByteArray& source, const QByteArray& destination)
{
    struct stat info {};
    if (::stat(destination.constData(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 0777;
    return ::stat(source.constData(), &info) == 0 ? info.st_mode & 0777 : mode_t(0600);
}

} // namespace

std::expected<QString, QString> reserveFile(const QString& path, const platform::FileClaims::Intent& intent)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          platform::newFileMode(path));
    if (fd < 0)
        return std::unexpected(systemError(errno));
    const QString claim = platform::FileClaims::record(fd, path, intent);
    ::close(fd);
    return claim;
}

QString hiddenPathBeside(const QString& file, const QString& extension)
{
    return QFileInfo(file).absolutePath() + QStringLiteral("/.Pelmot-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
}

std::expected<void, QString> replaceFile(const QString& source, const QString& destination)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    const mode_t mode = modeToKeep(from, to);
    if (::chmod(from.constData(), mode) != 0)
        return std::unexpected(systemError(errno));
    // Work of ours that waits at the destination for a later step stays ours with what replaces it.
    const auto moveInto = [&to](const QByteArray& file) {
        return platform::FileClaims::keepClaimOver(QFile::decodeName(file), QFile::decodeName(to), [&] {
            return ::rename(file.constData(), to.constData()) == 0;
        });
    };
    if (moveInto(from))
        return {};
    if (errno != EXDEV)
        return std::unexpected(systemError(errno));

    const QByteArray copy = QFile::encodeName(hiddenPathBeside(destination, QStringLiteral("part")));
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::unexpected(systemError(errno));
    const int out = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return std::unexpected(systemError(code));
    }
    // Until it is renamed into place, the copy is ours to remove should a crash come first.
    using Intent = platform::FileClaims::Intent;
    const QString claim =
        platform::FileClaims::record(out, QFile::decodeName(copy), Intent{Intent::Role::replacement, destination, source});
    const auto released = qScopeGuard([&claim] { platform::FileClaims::release(claim); });
    const bool copied = ::fchmod(out, mode) == 0 && copyAll(in, out) && ::fsync(out) == 0;
    const int copyError = errno;
    ::close(in);
    const bool closed = ::close(out) == 0;
    if (!copied || !closed || !moveInto(copy)) {
        const int code = copied && closed ? errno : copyError;
        ::unlink(copy.constData());
        return std::unexpected(systemError(code));
    }
    ::unlink(from.constData());
    return {};
}

} // namespace pelmot
