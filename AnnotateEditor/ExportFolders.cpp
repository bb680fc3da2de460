#include "AnnotateEditor/ExportFolders.h"

#include "Platform/PrivateFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QUuid>

namespace pelmot::ExportFolders {

QString rootPath() { return platform::runtimeRootPath() + QStringLiteral("/PelmotAnnotate"); }

std::expected<QString, QString> create()
{
    const auto root = platform::ensurePrivateFolder(rootPath());
    if (!root)
        return std::unexpected(root.error().message);
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto folder = platform::ensurePrivateFolder(*root + QLatin1Char('/') + name);
    if (!folder)
        return std::unexpected(folder.error().message);
    return *folder;
}

void remove(const QString& folder) { QDir(folder).removeRecursively(); }

void removeLater(const QString& folder, std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, QCoreApplication::instance(), [folder] { remove(folder); });
}

void removeAll() { remove(rootPath()); }

} // namespace pelmot::ExportFolders
