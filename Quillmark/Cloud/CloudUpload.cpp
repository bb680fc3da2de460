/*
 * Takes one capture from its share options to a link, as a coroutine. `upload` checks the sign-in,
 * asks for options, picks the file to send (an export, a compressed recording or what
 * UploadPreparation chooses), sends it, notes the link in the history and tells the user. It then
 * leaves `sendFollowUps` running by itself for the thumbnail, the transcript and the recognised
 * text. The two share the exported file's folder, and the last one to need it removes it: the
 * follow-ups for a video, `upload` for other kinds and when it stops early.
 */
#include "Quillmark/Cloud/CloudUpload.h"

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/TextRecognizer.h"
#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "Platform/PrivateFolders.h"
#include "Quillmark/Cloud/CloudMediaUpload.h"
#include "Quillmark/Cloud/UploadOptionsPrompt.h"
#include "Quillmark/Cloud/UploadPreparation.h"
#include "Quillmark/Shared/FeedbackServices.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/VideoCompressor.h"
#include "RecordingKit/VideoInfo.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace pelmot::CloudUpload {

namespace {

// Share of the bar the compression takes before the upload starts.
constexpr double compressionShare = 0.3;

// The CaptureMedia is built only to ask its kind and is then dropped, so the current time merely
// fills the argument.
CaptureMedia::Kind kindOf(const QUrl& file) { return CaptureMedia(file, QDateTime::currentDateTime()).kind(); }

// Deletes the whole folder around the file, so an export placed among other files would take them
// with it.
void removeExportedFolder(const std::optional<QUrl>& exported)
{
    if (exported)
        QDir(QFileInfo(exported->toLocalFile()).absolutePath()).removeRecursively();
}

// Nobody awaits this task, so every argument is taken by value: the coroutine's own copies last
// after `upload` has returned. The steps run one after another, and one that yields nothing does
// not stop the next.
QCoro::Task<void> sendFollowUps(QPointer<CloudStore> cloud, TranscriptProvider transcript, CaptureMedia media,
                                CloudMedia record, QString source, CaptureMedia::Kind sourceKind,
                                std::optional<QUrl> exported)
{
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto thumbnailing = UploadPreparation::thumbnailJPEG(media);
    const std::optional<QByteArray> thumbnail = co_await thumbnailing;
    // The store is checked again after each wait, as the QPointer turns null if the store is
    // destroyed meanwhile.
    if (thumbnail && cloud) {
        auto sending = CloudFollowUps::setThumbnail(*cloud, *thumbnail, record);
        co_await sending;
    }
    // `sourceKind` is the kind of the file that was sent, while `media.kind()` further down is
    // that of the capture itself; an export can make the two differ.
    if (sourceKind == CaptureMedia::Kind::video) {
        if (transcript) {
            auto transcribing = transcript(source);
            const std::optional<CloudTranscript> words = co_await transcribing;
            if (words && cloud) {
                auto sending = CloudFollowUps::setTranscript(*cloud, *words, record);
                co_await sending;
            }
        }
        // The transcript reads the exported video, so its folder can go only once that wait is
        // over.
        removeExportedFolder(exported);
    }
    if (media.kind() == CaptureMedia::Kind::screenshot) {
        const QImage image = QImageReader(media.url.toLocalFile()).read();
        if (image.isNull())
            co_return;
        auto recognizing = TextRecognizer::recognize(image, false, std::nullopt);
        const auto text = co_await recognizing;
        if (text && !text->isEmpty() && cloud) {
            auto sending = CloudFollowUps::setContent(*cloud, *text, record);
            co_await sending;
        }
    }
}

QCoro::Task<std::expected<std::optional<QString>, CaptureError>> compressWithEngine(QString video,
                                                                                CaptureSettings settings,
                                                                                std::function<void(double)> progress)
{
    const ExportResolution resolution = ExportResolutionInfo::fromLines(settings.uploadVideoResolution);
    // The setting's quality is carried over to the export type by its raw value; one the export
    // type does not know becomes medium.
    const ExportQuality quality =
        ExportQualityInfo::fromRawValue(rawValue(settings.uploadVideoQuality)).value_or(ExportQuality::medium);
    const bool compress = settings.compressVideosBeforeUpload;
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto running = QtConcurrent::run([video, compress, resolution, quality, progress] {
        return VideoCompressor::prepareForUpload(video, compress, resolution, quality, progress);
    });
    const auto prepared = co_await running;
    if (!prepared)
        co_return std::unexpected(CaptureError(prepared.error().message));
    co_return *prepared;
}

void copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

QCoro::Task<std::optional<CloudStore::Media>> upload(Context context, CaptureMedia media,
                                                     std::optional<QUrl> exported, bool showToast,
                                                     std::function<void(double)> progress)
{
    // A copy, so that settings changed during the waits below do not alter an upload already under
    // way.
    const CaptureSettings settings = context.settings.value();
    const FeedbackServices& services = context.services;
    // Whatever stops it, the user reads that the upload failed, not the capture.
    const auto fail = [&services](const CaptureError& error) { services.present(error.titled(L("Upload failed"))); };
    const auto report = [&progress](double fraction) {
        if (progress)
            progress(fraction);
    };
    if (!context.cloud.isSignedIn()) {
        fail(CaptureError(CloudError::notSignedIn().errorDescription()));
        removeExportedFolder(exported);
        co_return std::nullopt;
    }

    CloudUploadOptions options;
    if (settings.cloudAskForOptions) {
        const auto ask = context.askOptions ? context.askOptions : UploadOptionsPrompt::ask;
        const std::optional<CloudUploadOptions> answer = ask(QFileInfo(media.url.toLocalFile()).completeBaseName());
        // Cancelling the prompt is no failure: nothing is presented, and the caller just gets no
        // record.
        if (!answer) {
            removeExportedFolder(exported);
            co_return std::nullopt;
        }
        options = *answer;
    }

    const QUrl source = exported.value_or(media.url);
    const CaptureMedia::Kind sourceKind = kindOf(source);
    // Read from the file before any compression, and only when the options do not hold a duration
    // yet.
    if (sourceKind != CaptureMedia::Kind::screenshot && !options.duration)
        options.duration = (context.duration ? context.duration : VideoInfo::duration)(source.toLocalFile());

    // Every file this upload makes lives here, apart from any other upload of the same capture,
    // and goes with the folder when the upload is over.
    auto folder = platform::TemporaryFolder::create(QStringLiteral("upload"));
    if (!folder) {
        fail(CaptureError(withDetail(L("Can’t prepare the upload"), folder.error().message)));
        removeExportedFolder(exported);
        co_return std::nullopt;
    }

    std::optional<QString> compressed;
    // An export is sent as it stands; only a recording's own file goes through the compressor.
    if (!exported && media.kind() == CaptureMedia::Kind::video) {
        const Compressor compress = context.compress ? context.compress : compressWithEngine;
        // The compressor reports from its own threads; the caller hears it on the main thread.
        auto compressing = compress(media.url.toLocalFile(), settings,
                                            [progress](double fraction) {
                                                // The queued call may run after the compressor has
                                                // finished, so it holds its own copies of `progress`
                                                // and `fraction`. A compressor at 0.5 shows as 0.15
                                                // of the whole bar.
                                                QMetaObject::invokeMethod(
                                                    QCoreApplication::instance(),
                                                    [progress, fraction] {
                                                        if (progress)
                                                            progress(fraction * compressionShare);
                                                    },
                                                    Qt::QueuedConnection);
                                            });
        const auto result = co_await compressing;
        // A failed compression ends the upload rather than falling back to the full recording.
        if (!result) {
            fail(result.error());
            removeExportedFolder(exported);
            co_return std::nullopt;
        }
        // May still be empty after a success; the recording's own file is then sent through
        // `fileToSend`.
        compressed = *result;
    }

    QString file;
    if (compressed)
        file = *compressed;
    else if (exported)
        file = exported->toLocalFile();
    else if (auto prepared = UploadPreparation::fileToSend(media, settings.cloudQuality, folder->path()))
        file = *prepared;
    else {
        // No exported folder to remove here, since this branch is reached only without an export.
        fail(prepared.error());
        co_return std::nullopt;
    }

    // The upload fills what compression left of the bar: halfway through it reads 0.3 + 0.5 * 0.7
    // = 0.65 after a compression, and plain 0.5 without one.
    const double base = compressed ? compressionShare : 0.0;
    auto uploading = CloudMediaUpload::upload(context.cloud, file, options,
                                              [report, base](double fraction) { report(base + fraction * (1 - base)); });
    const auto record = co_await uploading;
    // Comes before the result is looked at, so the copy goes after a failed upload too. The
    // follow-ups do not need it, as they read `source`.
    if (compressed)
        (context.discard ? context.discard : VideoCompressor::discard)(*compressed);
    if (!record) {
        fail(CaptureError(record.error().errorDescription()));
        removeExportedFolder(exported);
        co_return std::nullopt;
    }

    const QList<CaptureMedia>& all = context.history.allMedia();
    // Looked up only now, because the history may have changed during the waits. The entry found
    // there is copied and updated, not the older `media`; if the capture is gone, the history is
    // left alone.
    const auto item = std::find_if(all.begin(), all.end(), [&media](const CaptureMedia& m) { return m.url == media.url; });
    if (item != all.end()) {
        CaptureMedia updated = *item;
        const QUrl link(record->shareUrl, QUrl::StrictMode);
        // A text such as "abc" parses as a valid relative URL, so the scheme is checked as well
        // before the link is kept.
        updated.cloudURL = link.isValid() && !link.scheme().isEmpty() ? std::optional(link) : std::nullopt;
        updated.cloudMediaID = record->id;
        context.history.update(updated);
    }

    // Deliberately not awaited: the task runs to its first wait, then continues on its own while
    // the link is copied and the record returned.
    sendFollowUps(&context.cloud, context.transcript, media, *record, source.toLocalFile(), sourceKind, exported);

    if (settings.cloudCopyLink) {
        const QString link = settings.cloudCopyDirectLink ? record->rawUrl : record->shareUrl;
        (context.copyLink ? context.copyLink : copyToClipboard)(link);
        services.playSound(Sounds::Event::uploaded);
        if (showToast)
            services.toast(L("Link copied"), QStringLiteral("link"));
    } else {
        services.playSound(Sounds::Event::uploaded);
        if (showToast)
            services.toast(L("Uploaded to Pelmot Cloud"), QStringLiteral("checkmark.icloud"));
    }
    // For a video the follow-ups still read the exported file and remove its folder themselves.
    if (sourceKind != CaptureMedia::Kind::video)
        removeExportedFolder(exported);
    co_return *record;
}

} // namespace pelmot::CloudUpload
