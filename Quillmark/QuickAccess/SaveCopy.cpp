/*
 * Copies a file chunk by chunk into a QSaveFile, whose commit puts the result in place, and turns
 * a failed open, read, write or commit into one titled error naming the target file.
 */
#include "Quillmark/QuickAccess/SaveCopy.h"

#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "Quillmark/Shared/FileFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelmot {

namespace {
constexpr qint64 chunkBytes = 1 << 20;

CaptureError failed(const QString& source, const QString& destination, const QString& systemSays)
{
    const QFileInfo target(destination);
    return CaptureError(withDetail(L("“%@” could not be saved", target.fileName()),
                                   fileFailureReason(systemSays, target.absolutePath(), source)))
        .titled(L("Save failed"));
}
} // namespace

std::expected<void, CaptureError> saveCopy(const QString& source, const QString& destination)
{
    const QFileInfo from(source);
    const QFileInfo to(destination);
    // Canonical paths see through symbolic links. Both files must exist, because a missing file
    // has an empty canonical path and two missing ones would compare equal.
    if (to.exists() && from.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return {};
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return std::unexpected(failed(source, destination, input.errorString()));
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly))
        return std::unexpected(failed(source, destination, output.errorString()));
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(chunkBytes);
        // An empty chunk alone is no failure; the device's error state tells a failed read from
        // the end of the file.
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return std::unexpected(failed(source, destination, input.errorString()));
        if (output.write(chunk) != chunk.size())
            return std::unexpected(failed(source, destination, output.errorString()));
    }
    // Returning before this point destroys the QSaveFile uncommitted, which discards what was
    // written.
    if (!output.commit())
        return std::unexpected(failed(source, destination, output.errorString()));
    return {};
}

} // namespace pelmot
