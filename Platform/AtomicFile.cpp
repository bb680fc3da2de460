#include "Platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmot::platform {

namespace {
FileError errnoError(const QString& what, const QString& path)
{
    return FileError{QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)))};
}
} // namespace

std::expected<void, FileError> writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return std::unexpected(errnoError(QStringLiteral("Cannot create a file beside"), path));
    // mkstemp already creates the file 0600; a wider mode is applied before any byte is written.
    if (::fchmod(fd, mode) != 0) {
        const FileError error = errnoError(QStringLiteral("Cannot set permissions of"), path);
        ::close(fd);
        ::unlink(temporary.constData());
        return std::unexpected(error);
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const FileError error = errnoError(QStringLiteral("Cannot write"), path);
            ::close(fd);
            ::unlink(temporary.constData());
            return std::unexpected(error);
        }
        written += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const FileError error = errnoError(QStringLiteral("Cannot write"), path);
        ::unlink(temporary.constData());
        return std::unexpected(error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const FileError error = errnoError(QStringLiteral("Cannot replace"), path);
        ::unlink(temporary.constData());
        return std::unexpected(error);
    }
    return {};
}

QString keepFileAside(const QString& path, const QString& tag)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString aside = QStringLiteral("%1.%2-%3").arg(path, tag, stamp);
    return QFile::rename(path, aside) ? aside : QString();
}

} // namespace pelmot::platform
