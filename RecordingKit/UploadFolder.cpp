#include "RecordingKit/UploadFolder.h"

#include "Localization/L10n.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>

namespace pelmot {

std::expected<QString, QString> makeUploadFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/Pelmot-upload-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Made with its mode at once: a folder made open and narrowed afterwards is open meanwhile.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return std::unexpected(L("Can’t create %@.", QDir(folder).dirName()));
    return folder;
}

} // namespace pelmot
