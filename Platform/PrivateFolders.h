#pragma once

#include <QString>

#include <expected>

namespace pelmot::platform {

struct FolderError {
    QString message;
};

// Creates `path` (and its parents) when missing and makes sure the folder itself is a real
// directory, owned by us, with mode 0700. A symbolic link in its place is refused.
std::expected<QString, FolderError> ensurePrivateFolder(const QString& path);

// $XDG_DATA_HOME/Pelmot (or ~/.local/share/Pelmot), not created.
QString applicationDataPath();
// $XDG_CONFIG_HOME/Pelmot (or ~/.config/Pelmot), not created.
QString configurationPath();
// $XDG_RUNTIME_DIR/Pelmot, falling back to a per-user folder under the cache home when the
// session has no runtime folder; not created.
QString runtimeRootPath();
// Whether `path` lies inside the data, configuration or runtime folder of the application, where
// every file is its own and private; anywhere else a file is the user's.
bool isInsideApplicationFolders(const QString& path);
// The folder `name` directly under the runtime root, made private (ensurePrivateFolder) together
// with the root itself, or the error of the first of the two that failed its check: a root that is
// a link or someone else's folder is never written through. An empty `name` gives the root.
std::expected<QString, FolderError> privateRuntimeFolder(const QString& name = {});

// A private folder for one operation, made with mkdtemp under the runtime root and removed with
// everything in it when the object goes away (unless `keep()` was called).
class TemporaryFolder {
public:
    static std::expected<TemporaryFolder, FolderError> create(const QString& purpose);

    TemporaryFolder(TemporaryFolder&& other) noexcept;
    TemporaryFolder& operator=(TemporaryFolder&& other) noexcept;
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;
    void keep() { m_keep = true; }

private:
    explicit TemporaryFolder(QString path) : m_path(std::move(path)) {}
    QString m_path;
    bool m_keep = false;
};

} // namespace pelmot::platform
