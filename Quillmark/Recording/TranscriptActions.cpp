/*
 * Offers, copies and passes on transcripts of recordings, leaving the transcribing and its cache
 * to the store. The menu picks its entries from the store's state, and its enabled entries all
 * lead to the copy, which waits for the store before it fills the clipboard. The calls after a
 * recording and for an upload ask the same store, so requests for one recording share a running
 * transcription.
 */
#include "Quillmark/Recording/TranscriptActions.h"

#include "Localization/L10n.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace pelmot {

QMenu* TranscriptActions::menu(const CaptureMedia& media)
{
    if (media.kind() != CaptureMedia::Kind::video)
        return nullptr;
    // Has no parent, so the caller owns it. The connections end with the menu, but their handlers
    // use this object, which must outlive it.
    auto* menu = new QMenu;
    const QUrl url = media.url;
    if (m_store.isTranscribing(url)) {
        menu->addAction(L("Transcribing…"))->setEnabled(false);
    } else if (m_store.cached(url)) {
        QObject::connect(menu->addAction(L("Copy Transcript")), &QAction::triggered, menu,
                         [this, media] { copy(media, false); });
        QObject::connect(menu->addAction(L("Copy Transcript with Timestamps")), &QAction::triggered, menu,
                         [this, media] { copy(media, true); });
    } else {
        // Transcribing from the menu ends with the text on the clipboard.
        QObject::connect(menu->addAction(L("Transcribe")), &QAction::triggered, menu, [this, media] { copy(media, false); });
    }
    return menu;
}

QCoro::Task<> TranscriptActions::copy(CaptureMedia media, bool timestamps)
{
    const std::optional<QString> language = m_settings().ocrLanguage;
    if (!m_store.cached(media.url))
        m_services.toast(L("Transcribing…"), QStringLiteral("waveform"));
    // Joins a transcription already running for this file, which keeps the language it was started
    // with.
    const auto transcript = co_await m_store.transcript(media.url, language);
    if (!transcript) {
        const QString title = L("Transcription failed");
        // Asked first, so a missing model is named instead of the store's general failure. A file
        // that no longer exists has no recorded failure and shows nothing here.
        if (Transcriber::permission(language, m_speechModels) != Transcriber::Permission::authorized)
            m_services.present(CaptureError(L("Speech recognition is needed to transcribe. Install the on-device English model (pocketsphinx-en-us).")).titled(title));
        else if (const auto failure = m_store.failure(media.url))
            m_services.present(CaptureError(L("The recording couldn’t be transcribed: %@", *failure)).titled(title));
        co_return;
    }
    if (transcript->isEmpty()) {
        m_services.toast(L("No speech found in this recording"), QStringLiteral("waveform.slash"));
        co_return;
    }
    auto* data = new QMimeData;
    data->setText(timestamps ? transcript->timestampedText() : transcript->text);
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data);
    m_services.playSound(Sounds::Event::copy);
    m_services.toast(L("Transcript copied"), QStringLiteral("text.quote"));
}

QCoro::Task<> TranscriptActions::transcribeAfterRecording(CaptureMedia media)
{
    const CaptureSettings settings = m_settings();
    if (media.kind() == CaptureMedia::Kind::video && settings.transcribeRecordings)
        co_await m_store.transcript(media.url, settings.ocrLanguage);
}

QCoro::Task<std::optional<Transcript>> TranscriptActions::forUpload(QUrl url)
{
    std::optional<Transcript> transcript = m_store.cached(url);
    if (!transcript) {
        const CaptureSettings settings = m_settings();
        // With the setting off, a transcription started from the menu is still awaited; with none
        // running, the upload gets no transcript.
        if (!m_store.isTranscribing(url) && !settings.transcribeRecordings)
            co_return std::nullopt;
        transcript = co_await m_store.transcript(url, settings.ocrLanguage);
    }
    if (!transcript || transcript->isEmpty())
        co_return std::nullopt;
    co_return transcript;
}

} // namespace pelmot
