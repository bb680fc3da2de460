#pragma once

#include "CaptureKit/CaptureSettings.h"
#include "Platform/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;
class QWidget;

namespace pelmot {

// The live picture of a camera in a small round or rounded-square window over the recorded area,
// so that it becomes part of the video. The user can drag it anywhere. Main thread.
class CameraBubble final {
public:
    struct Camera {
        QString id;
        QString name;
        bool operator==(const Camera&) const = default;
    };

    // The camera is off for this user when there are video nodes and the user may open none of
    // them; without any, the bubble shows as it does without a camera.
    enum class Authorization { authorized, denied };

    // Shows the bubble at once, 20 pt inside the bottom-left corner of `area` (global points, y
    // up), sized and shaped by the settings, with the chosen camera, else the default one. Without
    // a usable camera the bubble is shown all the same, black inside its border.
    CameraBubble(const Rect& area, const CaptureSettings& settings);
    ~CameraBubble();

    // The bubble's frame for `area` and the settings, and its corner radius.
    static Rect frameFor(const Rect& area, const CaptureSettings& settings);
    static double cornerRadius(const CaptureSettings& settings);

    // Stops the camera and closes the window; the owner then drops the bubble.
    void close();
    QWidget& panel() const { return *m_panel; }
    // Whether a camera feeds the bubble: one was found and has not failed.
    bool hasCamera() const;

    // `devices` holds the camera device nodes ("/dev" on the desktop).
    static Authorization authorization(const QString& devices = QStringLiteral("/dev"));
    // True when the camera may be used; else tells the user that camera access is off.
    static QCoro::Task<bool> requestAccess();
    // The cameras now connected, in the system's order; built anew at each call.
    static QList<Camera> availableCameras();

private:
    // Declared so that the capture session goes before the camera and the sink it refers to.
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QWidget> m_panel;
};

} // namespace pelmot
