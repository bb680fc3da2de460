#pragma once

#include "Platform/Geometry.h"
#include "Platform/Screens.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QDateTime;
class QLabel;
class QToolButton;

namespace pelmot {

class RecordingSession;

// The floating pill that stops, pauses or resumes, restarts or deletes the running recording,
// switches the camera bubble and shows the recorded time. It takes clicks without taking the
// focus, can be dragged by its background, and stays out of the recorded area.
class RecorderControlsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tickMilliseconds = 500;

    explicit RecorderControlsView(RecordingSession& session);

    // Builds the pill for `session`, puts it beside `area` (global points, y up) and shows it.
    static std::unique_ptr<RecorderControlsView> showControls(RecordingSession& session, const Rect& area);

    // Where a pill of `size` goes for `area` on `screens`: centred 12 pt below the area and 8 pt
    // inside the visible frame of the first screen that shares some of the area, when it fits
    // there. The whole screen is recorded, so a pill inside the area would be in the video: when
    // it does not fit below, it takes the place just outside the area that is nearest that spot,
    // on the same screen (in a narrower room if need be), else at the edge of another screen.
    // Only when there is no such place does it go inside the area, 16 pt above its bottom edge.
    static Rect placement(Size size, const Rect& area, const std::vector<platform::Screen>& screens);

    // The time text and its opacity for `elapsed` seconds at `now`; blinking while paused.
    static QString timeText(std::optional<double> elapsed);
    static double timeOpacity(bool paused, const QDateTime& now);

    // The buttons, for looking at them: stop, pause or resume, restart, delete, and the camera
    // button for a video.
    std::vector<QAbstractButton*> buttons() const;
    QLabel& timeLabel() const { return *m_time; }
    QToolButton& pauseButton() const { return *m_pause; }
    QToolButton* cameraButton() const { return m_camera; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* control(const QString& symbol, const QString& help, std::function<void()> action);
    void tick();
    void refreshPause();
    void refreshCamera();

    RecordingSession& m_session;
    QToolButton* m_stop = nullptr;
    QLabel* m_time = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_restart = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_camera = nullptr;
    QTimer m_ticks;
};

} // namespace pelmot
