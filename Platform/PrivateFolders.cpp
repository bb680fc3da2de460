/*
 * Works out where the application's data, configuration and runtime folders lie, and makes folders
 * with mode 0700. The path functions only put names together from the environment;
 * ensurePrivateFolder goes to the disk, creating a folder or checking the one it finds.
 * privateRuntimeFolder applies it to the runtime root first and then to a folder below, and
 * TemporaryFolder makes its own folder under that checked root and removes it when its life ends.
 * Failures come back as a FolderError.
 */
#include "Platform/PrivateFolders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmot::platform {

namespace {
constexpr auto applicationFolderName = "Pelmot";

// An unset, empty or relative variable gives the fallback: XDG_DATA_HOME=data leads to
// ~/.local/share, XDG_DATA_HOME=/srv/data to /srv/data.
QString environmentFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QByteArray value = qgetenv(variable);
    // XDG base directories must be absolute; a relative value is to be ignored.
    if (!value.isEmpty() && value.startsWith('/'))
        return QFile::decodeName(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

// Reads errno, so it must come right after the call that failed. One arg call fills in all three
// texts, so a %1 inside a path is not taken for a place to fill.
FolderError folderError(const QString& what, const QString& path)
{
    return FolderError{QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)))};
}

// Folders missing on the way (a base folder such as ~/.local/share, or the cache home) are made
// owner-only, as the XDG base-directory rules ask, whatever the umask would allow.
bool makeMissingFolders(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    // Climbs until a folder exists. With only /home/u there, /home/u/.local/share gives
    // /home/u/.local and then /home/u/.local/share: the parent comes first, as mkdir makes one
    // level at a time.
    for (QString folder = absolute; !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        // The root is its own parent, so the climb could not get past it.
        if (folder == QLatin1String("/"))
            break;
    }
    // EEXIST counts as success: another process may have made the folder since the climb.
    for (const QString& folder : std::as_const(missing))
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return true;
}
} // namespace

std::expected<QString, FolderError> ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat looks at a link itself, so the S_ISDIR check below refuses a link even when it leads
    // to a folder.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return std::unexpected(folderError(QStringLiteral("Cannot inspect"), path));
        const QString parent = QFileInfo(path).absolutePath();
        if (!makeMissingFolders(parent))
            return std::unexpected(FolderError{QStringLiteral("Cannot create “%1”").arg(parent)});
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(folderError(QStringLiteral("Cannot create"), path));
        // Looked at afresh: after EEXIST, what stands here was made by someone else and has to
        // pass the same checks.
        if (::lstat(native.constData(), &info) != 0)
            return std::unexpected(folderError(QStringLiteral("Cannot inspect"), path));
    }
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(FolderError{QStringLiteral("“%1” is not a folder").arg(path)});
    if (info.st_uid != ::geteuid())
        return std::unexpected(FolderError{QStringLiteral("“%1” belongs to another user").arg(path)});
    // Type and owner are settled before this step, as chmod follows links. The mask takes in the
    // setuid, setgid and sticky bits, so 02700 is reset to 0700 just as 0755 is.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(folderError(QStringLiteral("Cannot protect"), path));
    return path;
}

QString applicationDataPath()
{
    return environmentFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/')
        + QLatin1String(applicationFolderName);
}

QString configurationPath()
{
    return environmentFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/')
        + QLatin1String(applicationFolderName);
}

QString runtimeRootPath()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/'))
        return QFile::decodeName(runtime) + QLatin1Char('/') + QLatin1String(applicationFolderName);
    return environmentFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QLatin1Char('/')
        + QLatin1String(applicationFolderName) + QStringLiteral("/runtime");
}

bool isInsideApplicationFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return std::ranges::any_of(std::initializer_list<QString>{applicationDataPath(), configurationPath(), runtimeRootPath()},
                               [&clean](const QString& folder) {
                                   // The added slash keeps siblings out: /d/Pelmot-old/a does not
                                   // start with /d/Pelmot/. The folder itself does not count as
                                   // inside either.
                                   return clean.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
                               });
}

std::expected<QString, FolderError> privateRuntimeFolder(const QString& name)
{
    const auto root = ensurePrivateFolder(runtimeRootPath());
    if (!root || name.isEmpty())
        return root;
    return ensurePrivateFolder(*root + QLatin1Char('/') + name);
}

std::expected<TemporaryFolder, FolderError> TemporaryFolder::create(const QString& purpose)
{
    const auto root = privateRuntimeFolder();
    if (!root)
        return std::unexpected(root.error());
    // mkdtemp writes the name it chose over the six X, so afterwards the pattern holds the real
    // path.
    QByteArray pattern = QFile::encodeName(*root + QLatin1Char('/') + purpose) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return std::unexpected(folderError(QStringLiteral("Cannot create a folder in"), *root));
    return TemporaryFolder(QFile::decodeName(pattern));
}

// The emptied path leaves the moved-from object nothing to remove, so only one object owns the
// folder.
TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, QString())), m_keep(other.m_keep)
{
}

TemporaryFolder& TemporaryFolder::operator=(TemporaryFolder&& other) noexcept
{
    // Without this test, assigning an object to itself would delete its own folder.
    if (this != &other) {
        if (!m_keep && !m_path.isEmpty())
            QDir(m_path).removeRecursively();
        m_path = std::exchange(other.m_path, QString());
        m_keep = other.m_keep;
    }
    return *this;
}

TemporaryFolder::~TemporaryFolder()
{
    if (!m_keep && !m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString TemporaryFolder::filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

} // namespace pelmot::platform
