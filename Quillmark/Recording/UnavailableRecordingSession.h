#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Quillmark/Recording/RecordingSession.h"

#include <QPointer>

namespace pelmot {

// Stand-in for the recording session until the recording interface is built: a session that
// cannot start, so the coordinator publishes it, sees the start fail and is idle again.
class UnavailableRecordingSession final : public RecordingSession {
    Q_OBJECT
public:
    UnavailableRecordingSession(Rect area, bool gif, std::optional<AppMetadata> source, CaptureCoordinator& coordinator);

    bool isRunning() const override { return false; }
    bool isPaused() const override { return false; }
    bool cameraOn() const override { return false; }
    bool gif() const override { return m_gif; }
    std::optional<double> elapsed() const override { return std::nullopt; }
    QCoro::Task<bool> start() override;
    QCoro::Task<void> stop() override;
    void togglePause() override {}
    QCoro::Task<void> cancel() override;
    QCoro::Task<void> restart() override;
    void toggleCamera() override {}

private:
    Rect m_area;
    bool m_gif;
    std::optional<AppMetadata> m_source;
    QPointer<CaptureCoordinator> m_coordinator;
};

} // namespace pelmot
