#include "Quillmark/QuickAccess/SaveCopy.h"

#include "Localization/L10n.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelmot {

namespace {
constexpr qint64 chunkBytes = 1 << 20;

CaptureError failed(const QString& destination, const QString& reason)
{
    return CaptureError(L("“%@” could not be saved: %@", QFileInfo(destination).fileName(), reason)).titled(L("Save failed"));
}
} // namespace

std::expected<void, CaptureError> saveCopy(const QString& source, const QString& destination)
{
    const QFileInfo from(source);
    const QFileInfo to(destination);
    if (to.exists() && from.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return {};
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return std::unexpected(failed(destination, input.errorString()));
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly))
        return std::unexpected(failed(destination, output.errorString()));
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(chunkBytes);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return std::unexpected(failed(destination, input.errorString()));
        if (output.write(chunk) != chunk.size())
            return std::unexpected(failed(destination, output.errorString()));
    }
    if (!output.commit())
        return std::unexpected(failed(destination, output.errorString()));
    return {};
}

} // namespace pelmot
