/*
 * Makes and removes the folders for temporary exports. `create` checks the private root, then adds
 * a uniquely named folder; errors come back as message text.
 */
#include "AnnotateEditor/ExportFolders.h"

#include "Platform/PrivateFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QUuid>

namespace pelmot::ExportFolders {

namespace {
constexpr auto rootName = "PelmotAnnotate";
}

QString rootPath() { return platform::runtimeRootPath() + QLatin1Char('/') + QLatin1String(rootName); }

std::expected<QString, QString> create()
{
    const auto root = platform::privateRuntimeFolder(QLatin1String(rootName));
    if (!root)
        return std::unexpected(root.error().message);
    // A fresh UUID keeps two exports from sharing a folder.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto folder = platform::ensurePrivateFolder(*root + QLatin1Char('/') + name);
    if (!folder)
        return std::unexpected(folder.error().message);
    return *folder;
}

void remove(const QString& folder) { QDir(folder).removeRecursively(); }

// With the application object as context, the removal is dropped if the application is destroyed
// before the delay ends; `removeAll` clears such leftovers.
void removeLater(const QString& folder, std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, QCoreApplication::instance(), [folder] { remove(folder); });
}

// Through a root that fails its check the removal would reach someone else's files.
void removeAll()
{
    if (const auto root = platform::privateRuntimeFolder(QLatin1String(rootName)))
        remove(*root);
}

} // namespace pelmot::ExportFolders
