// ctest-labels: unit
// Shrinking a picture by the average of the area each new pixel covers: one colour stays exactly
// itself at any ratio, a detailed picture comes out as Qt's smooth scaling makes it, and see-through
// pixels are averaged by how much of them shows.
#include "Quillmark/Shared/AreaScaling.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace pelmot;

namespace {

TEST(AreaScaling, OneColourStaysItselfAtAnyRatio)
{
    struct Case {
        QSize from;
        QSize to;
    };
    for (const Case& c : {Case{{1600, 900}, {1120, 630}}, Case{{1600, 900}, {160, 90}}, Case{{7, 3}, {2, 1}},
                          Case{{1000, 10}, {1, 1}}, Case{{333, 97}, {332, 96}}}) {
        SCOPED_TRACE(testing::Message() << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x"
                                        << c.to.height());
        QImage picture(c.from, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 77));
        const QImage scaled = areaScaled(picture, c.to);
        ASSERT_EQ(scaled.size(), c.to);
        EXPECT_EQ(scaled.format(), QImage::Format_RGB32);
        for (int y = 0; y < scaled.height(); ++y)
            for (int x = 0; x < scaled.width(); ++x)
                ASSERT_EQ(scaled.pixel(x, y), qRgb(10, 200, 77)) << x << "," << y;
    }
}

TEST(AreaScaling, ADetailedPictureComesOutAsSmoothScalingMakesIt)
{
    QImage picture(1600, 900, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 3) % 256, ((x / 5) % 2) * 255));
    const QSize to(1120, 630);
    const QImage ours = areaScaled(picture, to);
    const QImage qts = picture.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(ours.size(), to);
    double total = 0;
    int largest = 0;
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = qts.pixel(x, y);
            const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                             std::abs(qBlue(a) - qBlue(b))});
            total += difference;
            largest = std::max(largest, difference);
        }
    EXPECT_LT(total / (to.width() * to.height()), 1.5);
    EXPECT_LE(largest, 10);
}

TEST(AreaScaling, SeeThroughPixelsCountByHowMuchOfThemShows)
{
    // Half opaque red, half clear green: the clear half adds nothing but its transparency.
    QImage picture(4, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x) {
        picture.setPixelColor(x, 0, QColor(255, 0, 0, 255));
        picture.setPixelColor(x, 1, QColor(0, 255, 0, 0));
    }
    const QImage scaled = areaScaled(picture, QSize(2, 1));
    ASSERT_EQ(scaled.size(), QSize(2, 1));
    const QColor seen = scaled.pixelColor(0, 0);
    EXPECT_NEAR(seen.alpha(), 128, 1);
    EXPECT_NEAR(seen.red(), 255, 2);
    EXPECT_EQ(seen.green(), 0);
}

TEST(AreaScaling, NeverGrowsAPicture)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    EXPECT_EQ(areaScaled(picture, QSize(80, 10)).size(), QSize(40, 10));
}

} // namespace
