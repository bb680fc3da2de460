// The callbacks the coordinator gives its cards, strip, desktop-icon cover and editors. Each holds
// the coordinator weakly: a card or editor may outlive it at shutdown.

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/Screenshotter.h"
#include "Quillmark/Capture/CaptureCoordinatorPrivate.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/Thumbnails.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pelmot {

namespace {

// The coordinator is checked once, before the upload starts. After the wait only the returned
// record is read, so nothing here touches a coordinator destroyed meanwhile. The parameters are
// taken by value because the coroutine outlives the callback that started it.
QCoro::Task<bool> uploadFromCard(QPointer<CaptureCoordinator> coordinator, CaptureMedia media,
                                 std::function<void(double)> progress)
{
    if (!coordinator)
        co_return false;
    const auto record = co_await coordinator->uploadToCloud(std::move(media), std::nullopt, false, std::move(progress));
    co_return record.has_value();
}

void putTextOnClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

// Returns true only once a link is on the clipboard. Signed out and without a link, it opens the
// cloud settings and returns false, so the user has to ask again after signing in.
QCoro::Task<bool> copyLinkFromStrip(QPointer<CaptureCoordinator> coordinator, CaptureMedia media,
                                    std::function<void(double)> progress)
{
    if (!coordinator)
        co_return false;
    // Tested before the sign-in check, so a capture that already carries its link can be copied
    // while signed out and is not uploaded a second time.
    if (media.cloudURL) {
        // The fully encoded form keeps a space as %20, so the pasted link stays in one piece.
        putTextOnClipboard(media.cloudURL->toString(QUrl::FullyEncoded));
        coordinator->services().playSound(Sounds::Event::copy);
        co_return true;
    }
    if (!coordinator->cloud().isSignedIn()) {
        coordinator->openCloudSettings();
        co_return false;
    }
    const auto record = co_await coordinator->uploadToCloud(std::move(media), std::nullopt, false, std::move(progress));
    if (!record)
        co_return false;
    // Needs no second check of the coordinator, as the clipboard helper is a free function and the
    // record is a local value.
    putTextOnClipboard(record->shareUrl);
    co_return true;
}

} // namespace

// The media is copied into the save callback, so a save made long after this call still names the
// capture that was opened.
AnnotateActions CaptureCoordinator::Private::editorActions(const CaptureMedia& media)
{
    QPointer<CaptureCoordinator> weak(&q);
    return AnnotateActions{
        .onSaved = [weak, media](const QUrl& saved) {
            if (weak)
                weak->d->savedFromEditor(media, saved);
        },
        .onPin = [weak](const QImage& image) {
            if (weak)
                weak->d->pinImage(image);
        },
    };
}

void CaptureCoordinator::Private::installCallbacks()
{
    // One weak pointer is copied into each lambda below. QPointer turns null when the coordinator
    // is destroyed, and each callback then has its own fallback.
    QPointer<CaptureCoordinator> weak(&q);
    desktopIcons.wallpaper = [weak] { return weak ? weak->d->settings.value().wallpaper : Wallpaper::desktop(); };
    // Settings are read at each call, so a change applies without installing the callbacks again.
    quickAccess.settings = [weak] {
        return weak ? weak->d->settings.value() : CaptureSettings(CaptureSettings::defaultSaveFolder());
    };
    quickAccess.environment.playCopySound = [weak] {
        if (weak)
            weak->services().playSound(Sounds::Event::copy);
    };
    // Without a coordinator, saving gives nothing, uploading is unavailable and the menu is null,
    // while isSaved answers true.
    quickAccess.actions = QuickAccessController::Actions{
        .annotate = [weak](const CaptureMedia& media) {
            if (weak)
                weak->annotate(media);
        },
        .editVideo = [weak](const CaptureMedia& media) {
            if (weak)
                weak->editVideo(media);
        },
        .pin = [weak](const CaptureMedia& media) {
            if (weak)
                weak->d->pinFileOf(media);
        },
        .save = [weak](const CaptureMedia& media) -> std::optional<CaptureMedia> {
            return weak ? weak->d->saveToExportLocation(media) : std::nullopt;
        },
        .isSaved = [weak](const CaptureMedia& media) { return weak ? weak->isSaved(media) : true; },
        .upload = [weak](CaptureMedia media, std::function<void(double)> progress) {
            // The weak pointer is handed on unchecked, since the coroutine tests it itself and the
            // card gets a task either way.
            return uploadFromCard(weak, std::move(media), std::move(progress));
        },
        .canUpload = [weak] { return weak ? weak->cloud().isSignedIn() : false; },
        .signIn = [weak] {
            if (weak)
                weak->openCloudSettings();
        },
        .contextMenu = [weak](const CaptureMedia& media) -> QMenu* {
            return weak ? weak->quickAccessMenu(media) : nullptr;
        },
    };

    // The strip must exist before the assignments below. A second call would replace it and
    // destroy the earlier one.
    historyOverlay = std::make_unique<HistoryOverlayController>(history);
    historyOverlay->restore = [weak](const CaptureMedia& media) {
        if (weak)
            weak->quickAccess().show(media);
    };
    historyOverlay->clear = [weak] {
        if (weak)
            weak->d->history.removeAll();
    };
    historyOverlay->copyLink = [weak](CaptureMedia media, std::function<void(double)> progress) {
        return copyLinkFromStrip(weak, std::move(media), std::move(progress));
    };
    // These two functions use no coordinator state and so need no weak guard.
    historyOverlay->services.thumbnail = &Thumbnails::image;
    historyOverlay->services.copy = &Clipboard::copy;
    historyOverlay->services.isShareHost = [weak](const QUrl& link) { return weak && weak->cloud().isTrustedLink(link); };

    // The cards move by themselves at any moment, which a grab on its own thread cannot stop: they
    // leave the area grabbed themselves. The pins stand still, and the grab takes them out.
    Screenshotter::setPanelsAside([weak](const Rect& area) -> Screenshotter::PanelsAside {
        if (!weak)
            return {};
        // The hold is shared, so the cards stay out of the area until the last copy of the pointer
        // is gone.
        auto held = std::make_shared<ClearedAreas::Hold>(weak->d->quickAccess.keepOutOf(area));
        // The pointer is copied, not moved, because the next initializer still reads through it.
        return {.held = held, .hidAny = held->hidAny()};
    });
}

} // namespace pelmot
