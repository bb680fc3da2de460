#pragma once

#include "Quillmark/Recording/RecordingSession.h"

namespace pelmot::test {

// A running session that counts what its controls ask of it; pause and camera change only when a
// test says so, and the recorded time is what the test sets.
class CountingRecordingSession final : public RecordingSession {
public:
    explicit CountingRecordingSession(bool gif)
        : m_gif(gif)
    {
    }

    int stops = 0, pauses = 0, restarts = 0, cancels = 0, cameraToggles = 0;
    std::optional<double> recorded;

    void setPaused(bool paused)
    {
        m_paused = paused;
        emit isPausedChanged(paused);
    }
    void setCameraOn(bool on)
    {
        m_cameraOn = on;
        emit cameraOnChanged(on);
    }

    bool isRunning() const override { return true; }
    bool isPaused() const override { return m_paused; }
    bool cameraOn() const override { return m_cameraOn; }
    bool gif() const override { return m_gif; }
    std::optional<double> elapsed() const override { return recorded; }
    QCoro::Task<bool> start(std::unique_ptr<ArmedSound>) override { co_return true; }
    QCoro::Task<void> stop() override
    {
        ++stops;
        co_return;
    }
    void togglePause() override { ++pauses; }
    QCoro::Task<void> cancel() override
    {
        ++cancels;
        co_return;
    }
    QCoro::Task<void> restart() override
    {
        ++restarts;
        co_return;
    }
    void toggleCamera() override { ++cameraToggles; }

private:
    bool m_gif;
    bool m_paused = false;
    bool m_cameraOn = false;
};

} // namespace pelmot::test
