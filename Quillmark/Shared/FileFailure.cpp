/*
 * Explains a failed write by testing the likely causes after the fact, from a missing source
 * through the folder to the free space, and falls back to the system's own words.
 */
#include "Quillmark/Shared/FileFailure.h"

#include "Localization/L10n.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace pelmot {

QString fileFailureReason(const QString& systemSays, const QString& folder, const QString& source)
{
    if (!source.isEmpty() && !QFileInfo::exists(source))
        return L("the file is no longer there");
    if (!QFileInfo(folder).isDir())
        return L("the folder doesn’t exist");
    const QStorageInfo disk(folder);
    if (disk.isReadOnly())
        return L("the disk is read-only");
    if (!QFileInfo(folder).isWritable())
        return L("you may not write to the folder");
    // Without a source the size is unknown, so only a completely full disk counts.
    const qint64 needed = source.isEmpty() ? 1 : QFileInfo(source).size();
    if (disk.bytesAvailable() < needed)
        return L("there isn’t enough free space on the disk");
    return systemSays;
}

} // namespace pelmot
