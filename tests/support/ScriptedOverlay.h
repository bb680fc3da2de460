#pragma once

#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Selection/SelectionController.h"

#include <QList>

#include <deque>
#include <memory>
#include <optional>

// Fakes for the coordinator's neighbours whose own issues build the real ones: a selection
// overlay that answers from a script, and a recording session whose start and end the test drives.
namespace pelmot::test {

// Installs itself as the coordinator's selection factory. Each selection takes the next scripted
// answer (cancelled when the script is empty) and records what it was asked with. While `held`,
// selections stay open until `release()`.
class ScriptedOverlay {
public:
    struct Request {
        SelectionPurpose purpose;
        bool windowMode;
        OverlayOptions options;
    };

    explicit ScriptedOverlay(CaptureServices& services);

    void answer(std::optional<SelectionOutcome> outcome) { m_answers.push_back(std::move(outcome)); }
    void hold() { *m_held = true; }
    void release() { *m_held = false; }
    bool isOpen() const { return *m_open > 0; }
    const QList<Request>& requests() const { return *m_requests; }

private:
    std::deque<std::optional<SelectionOutcome>> m_answers;
    std::shared_ptr<bool> m_held = std::make_shared<bool>(false);
    std::shared_ptr<int> m_open = std::make_shared<int>(0);
    std::shared_ptr<QList<Request>> m_requests = std::make_shared<QList<Request>>();
};

// A recording session whose start answers `startResult` once `releaseStart()` is called (at once
// unless `holdStart`), and whose stop ends with `result`.
class ScriptedRecordingSession final : public RecordingSession {
public:
    ScriptedRecordingSession(Rect area, bool gif, std::optional<AppMetadata> source, RecordingHost host);

    Rect area;
    std::optional<AppMetadata> source;
    bool startResult = true;
    bool holdStart = false;
    std::optional<CaptureMedia> result;
    int stopCalls = 0;
    // The sound it was started with, kept as long as the session lives.
    std::unique_ptr<ArmedSound> armedSound;

    void releaseStart() { holdStart = false; }
    // Reports an end to the coordinator now, as a session does when it finishes.
    void end(std::optional<CaptureMedia> media);

    bool isRunning() const override { return m_running; }
    bool isPaused() const override { return false; }
    bool cameraOn() const override { return false; }
    bool gif() const override { return m_gif; }
    std::optional<double> elapsed() const override { return std::nullopt; }
    QCoro::Task<bool> start(std::unique_ptr<ArmedSound> armed) override;
    QCoro::Task<void> stop() override;
    void togglePause() override {}
    QCoro::Task<void> cancel() override;
    QCoro::Task<void> restart() override;
    void toggleCamera() override {}

private:
    bool m_gif;
    RecordingHost m_host;
    bool m_running = false;
    bool m_finished = false;
};

// Installs a factory of scripted sessions; every session made is kept in `sessions`, oldest
// first. `configure` runs on each new session before the coordinator starts it.
class ScriptedRecordings {
public:
    explicit ScriptedRecordings(CaptureServices& services);

    std::function<void(ScriptedRecordingSession&)> configure = [](ScriptedRecordingSession&) {};
    const QList<std::shared_ptr<ScriptedRecordingSession>>& sessions() const { return *m_sessions; }

private:
    std::shared_ptr<QList<std::shared_ptr<ScriptedRecordingSession>>> m_sessions =
        std::make_shared<QList<std::shared_ptr<ScriptedRecordingSession>>>();
};

} // namespace pelmot::test
