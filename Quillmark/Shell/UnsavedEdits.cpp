#include "Quillmark/Shell/UnsavedEdits.h"

#include "AnnotateEditor/AnnotateWindowController.h"
#include "AnnotateEditor/EditorState.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureKit/CaptureNaming.h"
#include "Localization/L10n.h"
#include "Platform/AtomicFile.h"
#include "Platform/Defaults.h"
#include "Platform/Logging.h"
#include "Quillmark/Capture/ScreenshotDelivery.h"

#include <QDateTime>
#include <QFileInfo>

namespace pelmot {

namespace {

// A list of {original, kept} pairs, each written before its picture so that the start after a kill
// that came meanwhile still tells of it; a picture never written is not told of.
const QString newsKey = QStringLiteral("editsKeptAtEnd");
const QString originalKey = QStringLiteral("original");
const QString keptKey = QStringLiteral("kept");

} // namespace

std::vector<UnsavedEdits::Edited> UnsavedEdits::pictures()
{
    std::vector<Edited> edited;
    for (AnnotateWindowController* editor : AnnotateWindowController::live())
        if (editor->state().hasUnsavedChanges())
            edited.push_back({editor->imageURL().toLocalFile(), editor->rendered()});
    return edited;
}

QList<CaptureMedia> UnsavedEdits::keep(const std::vector<Edited>& edited, platform::Defaults& defaults)
{
    QList<CaptureMedia> kept;
    if (edited.empty())
        return kept;
    const auto folder = HistoryPersistence::privateMediaFolder();
    if (!folder) {
        qCWarning(lcShell) << "unsaved edits are lost: the media folder cannot be used";
        return kept;
    }
    QVariantList news = defaults.array(newsKey).value_or(QVariantList());
    const auto note = [&](qsizetype at, const QString& original, const QString& path) {
        news[at] = QVariantMap{{originalKey, original}, {keptKey, path}};
        defaults.set(newsKey, news);
    };
    const QUrl folderURL = QUrl::fromLocalFile(*folder + u'/');
    for (const auto& [original, picture] : edited) {
        const QString baseName = QFileInfo(original).completeBaseName();
        // Noted under the name it is about to take, before it exists.
        const qsizetype at = news.size();
        news.append(QVariant());
        const QString planned = CaptureNaming::uniqueURL(folderURL, baseName, QStringLiteral("png")).toLocalFile();
        note(at, original, planned);
        const auto written = ScreenshotDelivery::writeNewFile(picture, ImageFormat::png, folderURL, baseName,
                                                              platform::privateFileMode);
        if (!written) {
            qCWarning(lcShell) << "unsaved edits are lost:" << written.error().message;
            continue;
        }
        // A file that took the planned name meanwhile moved this one on to the next.
        if (written->toLocalFile() != planned)
            note(at, original, written->toLocalFile());
        kept.append(CaptureMedia(*written, QDateTime::currentDateTime()));
    }
    return kept;
}

std::optional<CaptureError> UnsavedEdits::takeNews(platform::Defaults& defaults)
{
    const std::optional<QVariantList> news = defaults.array(newsKey);
    if (!news)
        return std::nullopt;
    defaults.remove(newsKey);
    QStringList told;
    for (const QVariant& item : *news) {
        const QVariantMap pair = item.toMap();
        // A picture the end had no time to write was never kept.
        if (QFileInfo::exists(pair.value(keptKey).toString()))
            told << L("Pelmot was closed while “%@” had unsaved changes. The edited picture is kept as a new capture in the capture history; the file itself is unchanged.",
                      QFileInfo(pair.value(originalKey).toString()).fileName());
    }
    if (told.isEmpty())
        return std::nullopt;
    return CaptureError(told.join(u'\n')).titled(L("Unsaved changes kept"));
}

} // namespace pelmot
