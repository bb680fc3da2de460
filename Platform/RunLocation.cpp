#include "Platform/RunLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pelmot::platform {

bool runsFromBuildTree()
{
    // The executable sits in the build folder's bin/ (or deeper for test programs); CMake leaves its
    // cache at the build folder's root, which no installation has.
    static const bool fromBuildTree = [] {
        QDir folder(QCoreApplication::applicationDirPath());
        for (int level = 0; level < 4; ++level) {
            if (QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt"))))
                return true;
            if (!folder.cdUp())
                break;
        }
        return false;
    }();
    return fromBuildTree;
}

} // namespace pelmot::platform
