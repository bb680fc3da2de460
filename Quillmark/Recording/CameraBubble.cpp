/*
 * Shows the frames of a camera in a small draggable window that is cut to a circle or a rounded
 * square. Frames run from the camera through the capture session to the video sink, whose signal
 * hands each one to the view as an image and asks for a repaint. The view starts without a camera,
 * is marked as having one when a device is found, and loses the mark and its picture when the
 * camera reports an error. Camera lookup and the access check go through the platform layer and
 * need no bubble.
 */
#include "Quillmark/Recording/CameraBubble.h"

#include "Localization/L10n.h"
#include "Platform/CameraDevices.h"
#include "Platform/WindowOutline.h"
#include "Quillmark/Recording/RecordingOverlayWindow.h"
#include "Quillmark/Shared/Toast.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace pelmot {

namespace {

constexpr double inset = 20;
constexpr double borderWidth = 2;
constexpr double borderAlpha = 0.85;
constexpr double circleRadius = 0.5;
constexpr double roundedSquareRadius = 0.18;

// The bubble's window: the camera picture filling a rounded shape, cropped and never stretched,
// under a thin white border. It moves where the user drags it. The bubble is recorded, so without
// a picture it stays plain black: anything written on it would end up in the user's video.
class BubbleView final : public QWidget {
public:
    explicit BubbleView(double radius)
        : m_radius(radius)
    {
        setObjectName(QStringLiteral("CameraBubble"));
        RecordingOverlayWindow::configurePanel(*this);
        RecordingOverlayWindow::makeDraggable(*this);
        // Passed as a function, so that each call builds the path from the widget's size at that
        // moment.
        new platform::WindowOutline(*this, [this] { return shape(); });
    }

    void setPicture(const QImage& picture)
    {
        m_picture = picture;
        update();
    }
    void setHasCamera(bool hasCamera)
    {
        m_hasCamera = hasCamera;
        // Dropping the last picture brings back the black fill; otherwise the bubble would stay
        // frozen on an old frame.
        if (!hasCamera)
            m_picture = QImage();
        update();
    }
    bool hasCamera() const { return m_hasCamera; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPainterPath outline = shape();
        painter.fillPath(outline, Qt::black);
        if (!m_picture.isNull()) {
            painter.save();
            painter.setClipPath(outline);
            // Scales until both sides cover the widget, then centres the overflow: a 640 by 480
            // frame in a 240 by 240 bubble becomes 320 by 240 at x = -40, so 40 columns are cut
            // off on either side.
            const QSize filled = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
            painter.drawImage(target, m_picture);
            painter.restore();
        }
        QPen border(QColor::fromRgbF(1, 1, 1, float(borderAlpha)), borderWidth);
        painter.setPen(border);
        // A pen is centred on its path, so the path moves in by half the border's width to keep
        // the whole stroke inside the window.
        painter.drawPath(shape(borderWidth / 2));
    }

private:
    QPainterPath shape(double inwards = 0) const
    {
        QPainterPath path;
        const QRectF bounds = QRectF(rect()).adjusted(inwards, inwards, -inwards, -inwards);
        // The radius shrinks with the bounds, which keeps the inner path concentric with the outer
        // one: a circle of side 200 moved in by 1 has side 198 and radius 99.
        path.addRoundedRect(bounds, m_radius - inwards, m_radius - inwards);
        return path;
    }

    double m_radius;
    QImage m_picture;
    bool m_hasCamera = false;
};

// The stored id is the camera's device node; a media backend that names its cameras otherwise
// is matched by the name the node gives.
QCameraDevice chosenCamera(const std::optional<QString>& deviceID)
{
    if (deviceID) {
        const QList<CameraBubble::Camera> cameras = CameraBubble::availableCameras();
        const auto chosen = std::ranges::find(cameras, *deviceID, &CameraBubble::Camera::id);
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        // All devices are tried by id before any is tried by name, so a camera that merely shares
        // the name cannot win over the exact match.
        for (const QCameraDevice& device : inputs)
            if (QString::fromUtf8(device.id()) == *deviceID)
                return device;
        // The name is known only while the stored id belongs to a connected camera; without that,
        // no device matches here.
        for (const QCameraDevice& device : inputs)
            if (chosen != cameras.end() && device.description() == chosen->name)
                return device;
    }
    // Reached without a stored id or when nothing matched it. The result is a null device when
    // there is no camera at all, which the constructor checks for.
    return QMediaDevices::defaultVideoInput();
}

} // namespace

CameraBubble::CameraBubble(const Rect& area, const CaptureSettings& settings)
    : m_sink(std::make_unique<QVideoSink>())
    , m_session(std::make_unique<QMediaCaptureSession>())
{
    // Held by its own type until the signals are connected, since m_panel knows it only as a
    // QWidget.
    auto view = std::make_unique<BubbleView>(cornerRadius(settings));
    RecordingOverlayWindow::place(*view, frameFor(area, settings));

    const QCameraDevice device = chosenCamera(settings.cameraDeviceID);
    if (!device.isNull()) {
        m_camera = std::make_unique<QCamera>(device);
        m_session->setCamera(m_camera.get());
        m_session->setVideoSink(m_sink.get());
        // The view is the receiver, so the connection ends with it. It is also destroyed before
        // the sink and the camera, as m_panel is the last member declared.
        QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, view.get(),
                         [bubble = QPointer<BubbleView>(view.get())](const QVideoFrame& frame) {
                             if (bubble)
                                 bubble->setPicture(frame.toImage());
                         });
        // A camera that cannot be opened (busy, unplugged) leaves the bubble as if there were none.
        QObject::connect(m_camera.get(), &QCamera::errorOccurred, view.get(),
                         [bubble = QPointer<BubbleView>(view.get())] {
                             if (bubble)
                                 bubble->setHasCamera(false);
                         });
        // Set before the camera starts, so that an error reported during start() has the last
        // word.
        view->setHasCamera(true);
        // The backend opens the device in the background and reports frames as they come.
        m_camera->start();
    }
    m_panel = std::move(view);
    m_panel->show();
    m_panel->raise();
}

// Defined here, where the camera, session, sink and widget types are complete; the header only
// declares them, and unique_ptr needs the full types to delete them.
CameraBubble::~CameraBubble() = default;

// With y up, minY is the bottom edge: an area whose corner is at (100, 50) puts the bubble's
// corner at (120, 70).
Rect CameraBubble::frameFor(const Rect& area, const CaptureSettings& settings)
{
    const double side = pelmot::side(settings.cameraSize);
    return Rect(area.minX() + inset, area.minY() + inset, side, side);
}

double CameraBubble::cornerRadius(const CaptureSettings& settings)
{
    // Both factors are fractions of the side: for a side of 200 the circle gets a radius of 100
    // and the rounded square 36.
    const double factor = settings.cameraShape == CameraBubbleShape::circle ? circleRadius : roundedSquareRadius;
    return pelmot::side(settings.cameraSize) * factor;
}

void CameraBubble::close()
{
    // Without a device the constructor creates no camera, so the pointer may be null here.
    if (m_camera)
        m_camera->stop();
    m_panel->close();
}

// The cast holds because the constructor puts nothing but a BubbleView into m_panel.
bool CameraBubble::hasCamera() const { return static_cast<const BubbleView&>(*m_panel).hasCamera(); }

CameraBubble::Authorization CameraBubble::authorization(const QString& devices)
{
    // Whatever is not an outright denial counts as authorized, including a machine without camera
    // nodes.
    return platform::cameraAccess(devices) == platform::CameraAccess::denied ? Authorization::denied
                                                                              : Authorization::authorized;
}

QCoro::Task<bool> CameraBubble::requestAccess()
{
    // Nothing is awaited in either branch: the answer comes from the device nodes' present state,
    // and a refusal is shown as a toast.
    if (authorization() == Authorization::authorized)
        co_return true;
    Toast::show(L("Camera access is off: check that your user may open the camera’s /dev/video device (the “video” group)"), QStringLiteral("video.slash"));
    co_return false;
}

QList<CameraBubble::Camera> CameraBubble::availableCameras()
{
    QList<Camera> cameras;
    for (const platform::CameraDevice& device : platform::cameraDevices())
        cameras.append(Camera{device.id, device.name});
    return cameras;
}

} // namespace pelmot
