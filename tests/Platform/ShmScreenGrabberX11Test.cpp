// ctest-labels: x11
// A private display without a window manager, where the test's own windows are what the grabs show.
#include "Platform/X11/ShmScreenGrabber.h"

#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

using namespace pelmot;
using namespace pelmot::test;
using platform::x11::ShmScreenGrabber;

namespace {

const bool ownDisplay = startPrivateXServer(QSize(1280, 800), {{QRect(0, 0, 1280, 800)}});

const QRect area(100, 100, 400, 300);

// The shared segment `address` lies in, as this process maps it; 0 for memory of any other kind.
// A segment's id is never given to another while it exists, so a new one shows as a new id even
// where it is mapped at the address a destroyed one had.
qulonglong segmentOf(const void* address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields[5].startsWith("/SYSV"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16))
            return fields[4].toULongLong();
    }
    return 0;
}

bool allPixelsAre(const QImage& picture, const QColor& color)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != color.rgb())
                return false;
    return true;
}

class ShmScreenGrabberX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ownDisplay) << "the private X server did not start";
        auto connected = ShmScreenGrabber::connect(nullptr, 2);
        ASSERT_TRUE(connected) << connected.error().toStdString();
        grabber = std::move(*connected);
    }

    // Covers the area with a window of `color` and waits until the server shows it.
    void show(const QColor& color)
    {
        window.reset();
        window.emplace(area, color);
        ASSERT_TRUE(waitForRootPixel(area.center(), color));
    }

    QImage grab()
    {
        auto picture = grabber->grab(area);
        EXPECT_TRUE(picture) << picture.error().toStdString();
        return picture ? *picture : QImage();
    }

    std::unique_ptr<ShmScreenGrabber> grabber;
    std::optional<OwnTestWindow> window;
};

// A stream of pictures lends out the memory the server writes into: a picture still held keeps
// what it showed whatever is grabbed after it, and the memory of one let go is written again
// rather than a new segment made.
TEST_F(ShmScreenGrabberX11, APictureHeldKeepsItsPixelsAndOneLetGoIsWrittenAgain)
{
    show(Qt::red);
    QImage first = grab();
    show(Qt::blue);
    const QImage second = grab();
    EXPECT_TRUE(allPixelsAre(first, Qt::red));
    EXPECT_TRUE(allPixelsAre(second, Qt::blue));
    const qulonglong firstSegment = segmentOf(first.constBits());
    ASSERT_NE(firstSegment, 0u);
    EXPECT_NE(segmentOf(second.constBits()), firstSegment);

    first = QImage();
    show(Qt::green);
    const QImage third = grab();
    EXPECT_EQ(segmentOf(third.constBits()), firstSegment);
    EXPECT_TRUE(allPixelsAre(third, Qt::green));
    EXPECT_TRUE(allPixelsAre(second, Qt::blue));
}

// A window whose background is a lent picture shows that memory at every exposure, so it is
// never written again, even once the picture itself is let go.
TEST_F(ShmScreenGrabberX11, APictureShownAsABackgroundIsNeverWrittenAgain)
{
    show(Qt::red);
    QImage shown = grab();
    const OwnTestWindow backdrop(QRect(600, 100, area.width(), area.height()), Qt::white);
    ASSERT_TRUE(waitForRootPixel(QPoint(700, 200), Qt::white));
    ASSERT_TRUE(grabber->setBackground(backdrop.windowID(), shown));

    const qulonglong shownSegment = segmentOf(shown.constBits());
    ASSERT_NE(shownSegment, 0u);
    shown = QImage();
    show(Qt::blue);
    const QImage later = grab();
    EXPECT_NE(segmentOf(later.constBits()), shownSegment);
    EXPECT_TRUE(allPixelsAre(later, Qt::blue));
    grabber->clearBackground(backdrop.windowID());
}

// Once the window no longer shows it and the picture is let go, in either order, the memory comes
// back: the next picture is written into it instead of into a new segment, whose every page the
// server and this process would fault in anew.
TEST_F(ShmScreenGrabberX11, APictureNoLongerShownIsWrittenAgain)
{
    for (const bool clearedFirst : {true, false}) {
        SCOPED_TRACE(clearedFirst ? "background cleared first" : "picture let go first");
        show(Qt::red);
        QImage shown = grab();
        const qulonglong shownSegment = segmentOf(shown.constBits());
        ASSERT_NE(shownSegment, 0u);
        const OwnTestWindow backdrop(QRect(600, 100, area.width(), area.height()), Qt::white);
        ASSERT_TRUE(waitForRootPixel(QPoint(700, 200), Qt::white));
        ASSERT_TRUE(grabber->setBackground(backdrop.windowID(), shown));

        if (clearedFirst)
            grabber->clearBackground(backdrop.windowID());
        shown = QImage();
        if (!clearedFirst)
            grabber->clearBackground(backdrop.windowID());
        show(Qt::blue);
        const QImage later = grab();
        EXPECT_EQ(segmentOf(later.constBits()), shownSegment);
        EXPECT_TRUE(allPixelsAre(later, Qt::blue));
    }
}

} // namespace
