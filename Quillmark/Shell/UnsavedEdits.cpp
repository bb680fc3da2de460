#include "Quillmark/Shell/UnsavedEdits.h"

#include "AnnotateEditor/AnnotateWindowController.h"
#include "AnnotateEditor/EditorState.h"
#include "AnnotateEditor/ImageFileIO.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureKit/CaptureNaming.h"
#include "Localization/L10n.h"
#include "Platform/AtomicFile.h"
#include "Platform/Defaults.h"
#include "Platform/Logging.h"

#include <QDateTime>
#include <QFileInfo>

namespace pelmot {

namespace {

// A list of {original, kept} pairs, written before each picture so that the start after a kill
// that came meanwhile still tells of it.
const QString newsKey = QStringLiteral("editsKeptAtEnd");
const QString originalKey = QStringLiteral("original");
const QString keptKey = QStringLiteral("kept");

} // namespace

QList<CaptureMedia> UnsavedEdits::keep(platform::Defaults& defaults)
{
    QList<CaptureMedia> kept;
    std::vector<AnnotateWindowController*> edited;
    for (AnnotateWindowController* editor : AnnotateWindowController::live())
        if (editor->state().hasUnsavedChanges())
            edited.push_back(editor);
    if (edited.empty())
        return kept;
    const auto folder = HistoryPersistence::privateMediaFolder();
    if (!folder) {
        qCWarning(lcShell) << "unsaved edits are lost: the media folder cannot be used";
        return kept;
    }
    QVariantList news = defaults.array(newsKey).value_or(QVariantList());
    for (AnnotateWindowController* editor : edited) {
        const QString original = editor->imageURL().toLocalFile();
        const QImage picture = editor->rendered();
        const auto bytes = ImageFileIO::data(picture, ImageFileType::png(), editor->state().document().pointScale);
        if (!bytes) {
            qCWarning(lcShell) << "unsaved edits are lost:" << bytes.error().message;
            continue;
        }
        const QString path = CaptureNaming::uniqueURL(QUrl::fromLocalFile(*folder), QFileInfo(original).completeBaseName(),
                                                      QStringLiteral("png"))
                                 .toLocalFile();
        news.append(QVariantMap{{originalKey, original}, {keptKey, path}});
        defaults.set(newsKey, news);
        if (auto written = platform::writeFileAtomically(path, *bytes); !written) {
            qCWarning(lcShell) << "unsaved edits are lost:" << written.error().message;
            continue;
        }
        kept.append(CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime()));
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
