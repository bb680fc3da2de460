#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureSettings.h"
#include "Quillmark/Recording/TranscriptStore.h"
#include "Quillmark/Shared/FeedbackServices.h"
#include "RecordingKit/Transcriber.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QMenu;

namespace pelmot {

// What a video card's menu, the end of a recording and a finished upload do with transcripts.
// Every transcription goes through the store, in the text-recognition language.
class TranscriptActions {
public:
    // `speechModels` tells a recording that cannot be transcribed on this machine from one whose
    // transcription failed.
    TranscriptActions(TranscriptStore& store, FeedbackServices& services, std::function<CaptureSettings()> settings,
                      Transcriber::ModelCheck speechModels = Transcriber::defaultModelCheck())
        : m_store(store), m_services(services), m_settings(std::move(settings)), m_speechModels(std::move(speechModels))
    {
    }

    // None for screenshots and GIFs, which keep the card's own right click. The menu is made
    // anew each time so it shows the transcription's state at that moment.
    QMenu* menu(const CaptureMedia& media);
    // Transcribes first when needed, then puts the text on the clipboard.
    QCoro::Task<> copy(CaptureMedia media, bool timestamps);
    QCoro::Task<> transcribeAfterRecording(CaptureMedia media);
    // What an upload sends along: the cached transcript, or the one a running or (when
    // recordings are transcribed) a new transcription gives; never an empty one.
    QCoro::Task<std::optional<Transcript>> forUpload(QUrl url);

private:
    TranscriptStore& m_store;
    FeedbackServices& m_services;
    std::function<CaptureSettings()> m_settings;
    Transcriber::ModelCheck m_speechModels;
};

} // namespace pelmot
