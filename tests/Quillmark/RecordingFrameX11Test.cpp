// ctest-labels: x11 media
// The frame around a recorded area on a real display at one, one and a half and two pixels per
// point, the area starting on an even and on an odd pixel, dragged or remembered: the recorder
// takes the pixels dragged over, the windows the server has for the frame never reach them, and
// no picture of the recording shows red.
#include "Platform/CoordinateSpace.h"
#include "Platform/Defaults.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Recording/RecordingFrameWindow.h"
#include "RecordingKit/RecordingGeometry.h"
#include "RecordingKit/ScreenRecorder.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include <unistd.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

constexpr const char* dpiVariable = "PELMOT_TEST_FRAME_DPI";
constexpr const char* childSuite = "RecordingFrameAtOneScale";

// This program started again by the parent, before main: on a display of its own whose desktop
// has the dots per inch the parent names (Qt takes its scale from them as it starts), it runs only
// the checks at that scale. The test windows it opens in turn are no such children.
const int childDpi = [] {
    const char* given = std::getenv(dpiVariable);
    if (!given)
        return 0;
    const int dpi = std::atoi(given);
    unsetenv(dpiVariable);
    const std::string resource = "echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -merge";
    if (!startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}}) || std::system(resource.c_str()) != 0)
        _exit(3);
    setenv("GTEST_FILTER", (std::string(childSuite) + ".*").c_str(), 1);
    return dpi;
}();

const QColor desktop(200, 200, 200);

// The frame's red, also as video encoding shades it over the grey desktop.
bool isReddish(QColor color) { return color.red() - std::max(color.green(), color.blue()) > 30; }

int reddishPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += isReddish(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// The pictures of a short recording of `area`; none when it failed.
std::vector<QImage> record(const Rect& area, const QString& name)
{
    const QString video = isolatedPath(name + QStringLiteral(".mp4"));
    ScreenRecorder recorder(video);
    RecordingOptions options;
    options.showsCursor = false;
    const auto started = QCoro::waitFor(recorder.start(area, options));
    if (!started) {
        ADD_FAILURE() << started.error().message.toStdString();
        return {};
    }
    waitUntil([] { return false; }, std::chrono::milliseconds(600));
    const auto stopped = QCoro::waitFor(recorder.stop());
    if (!stopped) {
        ADD_FAILURE() << stopped.error().message.toStdString();
        return {};
    }
    return videoFrames(video);
}

} // namespace

TEST(RecordingFrameX11Test, NoRecordingShowsItsFrameAtAnyScaleOrOrigin)
{
    if (childDpi)
        GTEST_SKIP() << "the parent's own check";
    for (const int dpi : {96, 144, 192}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(dpiVariable), QString::number(dpi));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForFinished(240'000)) << dpi << " dpi: no end";
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            << dpi << " dpi:\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << dpi << " dpi:\n" << output.toStdString();
    }
}

TEST(RecordingFrameAtOneScale, TheFrameLiesOutsideThePixelsRecorded)
{
    if (!childDpi)
        GTEST_SKIP() << "runs in a child of its own for each scale";
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    ASSERT_EQ(scale, childDpi / 96.0);
    const auto background = ExternalTestWindow::open(QRect(0, 0, 1920, 1080), desktop);
    ASSERT_TRUE(background);
    ASSERT_TRUE(waitForRootPixel(QPoint(960, 540), desktop));
    const auto grabber = RootGrabber::connect();
    ASSERT_TRUE(grabber);

    // What a drag over these root pixels selects: points that name them exactly. A later
    // recording may start from the same area as the user defaults remember it, in text. An odd side
    // loses its last pixel to the encoder, and the frame moves in with it.
    const struct {
        QRect dragged;
        QRect recorded;
    } drags[] = {
        {QRect(1200, 300, 600, 400), QRect(1200, 300, 600, 400)},
        {QRect(1201, 301, 600, 400), QRect(1201, 301, 600, 400)},
        {QRect(1201, 301, 601, 401), QRect(1201, 301, 600, 400)},
        {QRect(1200, 300, 301, 201), QRect(1200, 300, 300, 200)},
    };
    int recordings = 0;
    for (const auto& [drag, recorded] : drags) {
        const QRectF points(drag.x() / scale, drag.y() / scale, drag.width() / scale, drag.height() / scale);
        const Rect dragged = fromQtRect(points, platform::Screens::primaryHeight());
        RememberedAreas::setLastRecordingArea(platform::Defaults::standard(), dragged);
        const auto remembered = RememberedAreas::lastRecordingArea(platform::Defaults::standard());
        ASSERT_TRUE(remembered);
        for (const auto& [how, area] : {std::pair("dragged", dragged), std::pair("remembered", *remembered)}) {
            SCOPED_TRACE(QStringLiteral("%1 dpi, %2 from %3,%4, %5×%6")
                             .arg(childDpi)
                             .arg(QString::fromLatin1(how))
                             .arg(drag.x())
                             .arg(drag.y())
                             .arg(drag.width())
                             .arg(drag.height())
                             .toStdString());
            const auto frame = RecordingFrameWindow::showFrame(area);
            ASSERT_EQ(frame.size(), 4u);
            QRect sides;
            for (const auto& side : frame) {
                const QRect placed = rootArea(uint32_t(side->winId()));
                EXPECT_FALSE(placed.isEmpty());
                EXPECT_FALSE(placed.intersects(recorded)) << "a side at " << placed.x() << "," << placed.y() << " "
                                                          << placed.width() << "×" << placed.height();
                sides |= placed;
            }
            const int border = int(3 * scale);
            EXPECT_EQ(sides, recorded.adjusted(-border, -border, border, border)) << "3 points all round";
            // The frame is on the screen, its dashes within the 3 points next to the area.
            QImage beside;
            ASSERT_TRUE(waitUntil([&] {
                return grabber->grabInto(QRect(recorded.left(), recorded.top() - border, 200, border), beside)
                    && reddishPixels(beside) > 0;
            }));

            const auto source = RecordingGeometry::source(area, RecordingGeometry::displays());
            ASSERT_TRUE(source);
            EXPECT_EQ(source->pixels, recorded) << "the recorder takes the pixels inside the frame";
            const auto pictures = record(area, QStringLiteral("recording-%1").arg(++recordings));
            ASSERT_FALSE(pictures.empty());
            for (const QImage& picture : pictures) {
                ASSERT_EQ(picture.size(), recorded.size()) << "one video pixel for each pixel inside the frame";
                EXPECT_EQ(reddishPixels(picture), 0);
            }
        }
    }
}
