#include "Platform/RunLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pelmot::platform {

bool isInBuildTree(const QString& programFolder)
{
    // The executable sits in the build folder's bin/ (or deeper for test programs); CMake leaves its
    // cache at the build folder's root, which no installation has.
    QDir folder(programFolder);
    for (int level = 0; level < 4; ++level) {
        if (QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt"))))
            return true;
        if (!folder.cdUp())
            break;
    }
    return false;
}

bool runsFromBuildTree()
{
    static const bool fromBuildTree = isInBuildTree(QCoreApplication::applicationDirPath());
    return fromBuildTree;
}

} // namespace pelmot::platform
