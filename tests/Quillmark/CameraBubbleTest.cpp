// ctest-labels: gui
#include "Quillmark/Recording/CameraBubble.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Checks the camera bubble's geometry, its window, its picture without a camera, and what it says
// about access to camera devices. The helper builds settings for one size and shape, which go
// either to the static geometry functions or to a bubble made over an area. What can be expected
// depends on the machine, which may have a camera or run the tests as root, so the tests ask about
// that at run time and adapt or skip.
CaptureSettings bubbleSettings(CameraBubbleSize size, CameraBubbleShape shape)
{
    CaptureSettings settings(QUrl::fromLocalFile(QDir::homePath()));
    settings.cameraSize = size;
    settings.cameraShape = shape;
    return settings;
}

} // namespace

TEST(CameraBubble, SizeAndShapeFollowTheSettings)
{
    // The frame starts 20 in from the area's origin on both axes: (100, 200) gives (120, 220). A
    // circle's radius is half its side, 120 / 2 = 60; a rounded square's is 18% of it, so 170
    // gives 30.6 and 240 gives 43.2.
    const Rect area(100, 200, 800, 600);
    const struct {
        CameraBubbleSize size;
        CameraBubbleShape shape;
        Rect frame;
        double radius;
    } cases[] = {
        {CameraBubbleSize::small, CameraBubbleShape::circle, Rect(120, 220, 120, 120), 60},
        {CameraBubbleSize::medium, CameraBubbleShape::roundedSquare, Rect(120, 220, 170, 170), 30.6},
        {CameraBubbleSize::large, CameraBubbleShape::roundedSquare, Rect(120, 220, 240, 240), 43.2},
    };
    for (const auto& c : cases) {
        const CaptureSettings settings = bubbleSettings(c.size, c.shape);
        EXPECT_EQ(CameraBubble::frameFor(area, settings), c.frame);
        EXPECT_NEAR(CameraBubble::cornerRadius(settings), c.radius, 1e-9);
    }
}

TEST(CameraBubble, ShowsItselfEvenWithoutACameraAndClosesOnce)
{
    CaptureSettings settings = bubbleSettings(CameraBubbleSize::small, CameraBubbleShape::circle);
    settings.cameraDeviceID = QStringLiteral("no-such-camera");
    const Rect area(100, 200, 800, 600);
    CameraBubble bubble(area, settings);
    EXPECT_TRUE(bubble.panel().isVisible());
    EXPECT_EQ(bubble.hasCamera(), !CameraBubble::availableCameras().isEmpty()) << "an unknown camera falls back to the default";
    // The frame is given in the area's coordinates, while the panel's geometry is in Qt's, so it
    // is converted before the two are compared.
    const QRect expected = toQtRect(CameraBubble::frameFor(area, settings), platform::Screens::primaryHeight()).toRect();
    EXPECT_EQ(bubble.panel().geometry(), expected);
    bubble.close();
    EXPECT_FALSE(bubble.panel().isVisible());
}

TEST(CameraBubble, WithoutACameraTheRecordedBubbleIsPlainBlackInsideItsBorder)
{
    // With a camera the bubble could show a live picture, and the test for black would say
    // nothing.
    if (!CameraBubble::availableCameras().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    for (CameraBubbleShape shape : {CameraBubbleShape::circle, CameraBubbleShape::roundedSquare}) {
        CameraBubble bubble(Rect(100, 200, 800, 600), bubbleSettings(CameraBubbleSize::large, shape));
        const QImage picture = bubble.panel().grab().toImage();
        const QPointF centre = QRectF(picture.rect()).center();
        // Stops 6 pixels short of the edge to leave the border out: a grab 240 pixels wide is
        // checked within 114 of its centre. That circle also lies wholly inside the rounded
        // square, so one test serves both shapes.
        const double inside = picture.width() / 2.0 - 6;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (std::hypot(x - centre.x(), y - centre.y()) < inside) {
                    ASSERT_EQ(picture.pixelColor(x, y).rgb(), qRgb(0, 0, 0)) << x << "," << y;
                }
            }
        }
        bubble.close();
    }
}

TEST(CameraBubble, AccessIsOffOnlyWhenNoCameraDeviceMayBeOpened)
{
    const QString devices = isolatedPath(QStringLiteral("devices"));
    ASSERT_TRUE(QDir().mkpath(devices));
    // An empty folder counts as authorized: having no camera isn't a refusal.
    EXPECT_EQ(CameraBubble::authorization(devices), CameraBubble::Authorization::authorized) << "no cameras";

    // A node whose every permission bit is set may still refuse to open, as a device on a mount
    // without devices does: a socket under the node's name always refuses.
    const QString refusing = isolatedPath(QStringLiteral("refusing-devices"));
    ASSERT_TRUE(QDir().mkpath(refusing));
    QLocalServer socket;
    socket.setSocketOptions(QLocalServer::WorldAccessOption);
    ASSERT_TRUE(socket.listen(refusing + QStringLiteral("/video0")));
    EXPECT_EQ(CameraBubble::authorization(refusing), CameraBubble::Authorization::denied);

    // Permission bits don't stop root, so the checks below would fail for it. The socket check
    // stands above this line because it holds for root too.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may open every device node";
    // Device nodes stand in as plain files here; what counts is whether this user may open them.
    QFile locked(devices + QStringLiteral("/video0"));
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    locked.close();
    // Taken away only after the file was created and closed, since creating it needs write access.
    locked.setPermissions({});
    EXPECT_EQ(CameraBubble::authorization(devices), CameraBubble::Authorization::denied);
    QFile open(devices + QStringLiteral("/video1"));
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    // video0 is still locked at this point, so one device that opens is enough to count as
    // authorized.
    EXPECT_EQ(CameraBubble::authorization(devices), CameraBubble::Authorization::authorized);
}
