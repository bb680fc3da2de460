/*
 * Picks a dialog's start folder by resolving the file's folder and testing it against the
 * program's own roots, falling back to the configured save folder.
 */
#include "CaptureKit/DialogFolders.h"

#include "CaptureKit/CaptureSettings.h"
#include "Platform/Defaults.h"
#include "Platform/PrivateFolders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pelmot::DialogFolders {

namespace {

// Followed through links where it exists, so a link to one of our folders counts as that folder.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a path is only made
    // absolute and tidied.
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

bool isInside(const QString& path, const QString& folder)
{
    const QString root = resolved(folder);
    // Expects `path` already resolved. The slash keeps "/a/bc" from counting as inside "/a/b".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString saveFolder() { return CaptureSettings::load(platform::Defaults::standard()).saveFolder.toLocalFile(); }

QString forFile(const QString& file)
{
    if (file.isEmpty())
        return saveFolder();
    const QString folder = resolved(QFileInfo(file).absolutePath());
    const QString ours[] = {platform::applicationDataPath(), platform::configurationPath(), platform::runtimeRootPath()};
    const bool usersOwn = std::ranges::none_of(ours, [&](const QString& root) { return isInside(folder, root); });
    return usersOwn ? folder : saveFolder();
}

} // namespace pelmot::DialogFolders
