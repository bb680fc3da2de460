/*
 * Opens, reads and restricts files by descriptor, so that the file whose type is checked is the
 * very one then used, even if its path is replaced meanwhile. The opening, reading and
 * permission-changing functions go through one helper, which hands back a blocking descriptor or
 * fills in a ReadError; its caller then owns the descriptor. The plain type query looks at the
 * path and opens nothing.
 */
#include "Platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmot::platform {

namespace {
ReadError errnoError(const QString& path)
{
    // Relies on errno still being that of the failed call, so callers build the error before they
    // close the descriptor.
    const auto reason = errno == ENOENT ? ReadError::Reason::missing : ReadError::Reason::failed;
    return ReadError{reason, QStringLiteral("“%1”: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
}

// The descriptor of a regular file opened for reading in blocking mode, or -1 with errno set.
int openRegular(const QString& path, LinkHandling links, ReadError& error)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == LinkHandling::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        error = errno == ELOOP ? ReadError{ReadError::Reason::notRegularFile, QStringLiteral("“%1” is a link").arg(path)}
                               : errnoError(path);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errnoError(path);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = ReadError{ReadError::Reason::notRegularFile, QStringLiteral("“%1” is not a regular file").arg(path)};
        ::close(fd);
        return -1;
    }
    // Regular files never block; the flag only had to keep the open itself from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
} // namespace

std::expected<std::unique_ptr<QFile>, ReadError> openRegularFile(const QString& path, LinkHandling links)
{
    ReadError error{};
    const int fd = openRegular(path, links, error);
    if (fd < 0)
        return std::unexpected(error);
    auto file = std::make_unique<QFile>();
    // With AutoCloseHandle the QFile closes the descriptor once the open succeeds; until then it
    // is still ours to close.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(ReadError{ReadError::Reason::failed, file->errorString()});
    }
    return file;
}

std::expected<QByteArray, ReadError> readStoredFile(const QString& path, qint64 sizeLimit)
{
    ReadError error{};
    const int fd = openRegular(path, LinkHandling::refuse, error);
    if (fd < 0)
        return std::unexpected(error);
    const auto tooLarge = [&] {
        ::close(fd);
        return std::unexpected(ReadError{ReadError::Reason::tooLarge,
                                         QStringLiteral("“%1” is larger than %2 bytes").arg(path).arg(sizeLimit)});
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > sizeLimit)
        return tooLarge();
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // One byte past the limit is room enough to notice a file that grew meanwhile.
        if (filled == bytes.size())
            bytes.resize(std::min<qsizetype>(qsizetype(sizeLimit) + 1, std::max<qsizetype>(bytes.size() * 2, 4096)));
        // The buffer could not grow, so limit + 1 bytes were read. With a limit of 10000, a
        // 3000-byte file gets a buffer of 3000, then 6000, and ends there; one that keeps growing
        // fills 10001 and is refused, while exactly 10000 bytes pass.
        if (filled == bytes.size())
            return tooLarge();
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errnoError(path);
            ::close(fd);
            return std::unexpected(error);
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    bytes.truncate(filled);
    return bytes;
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    // Follows links, so a link to a regular file counts here, though readStoredFile refuses it.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool makeOwnerOnly(const QString& path)
{
    ReadError error{};
    const int fd = openRegular(path, LinkHandling::refuse, error);
    if (fd < 0)
        return false;
    struct stat info {};
    bool done = ::fstat(fd, &info) == 0;
    // Mode 0644 becomes 0600: the owner's bits stay, and a file already closed to others is not
    // touched.
    if (done && (info.st_mode & 077) != 0)
        done = ::fchmod(fd, info.st_mode & 07700) == 0;
    ::close(fd);
    return done;
}

} // namespace pelmot::platform
