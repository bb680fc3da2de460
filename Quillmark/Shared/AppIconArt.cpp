/*
 * Paints the icon from shapes measured on a 1024-unit canvas and renders it at whatever pixel size
 * is needed. The drawing goes from back to front: shadow, lens, blades, aperture, highlight,
 * sheen. It expects y to grow upwards, so the image renderer flips its painter first. Both the PNG
 * export and the drawn window icon go through that renderer, which draws each size afresh instead
 * of scaling one picture.
 */
#include "Quillmark/Shared/AppIconArt.h"

#include "CaptureKit/ImageFilters.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <numbers>

namespace pelmot::AppIconArt {

namespace {
// Lengths here are in canvas units and are multiplied by s when drawn: at 512 pixels s is 0.5 and
// the lens radius becomes 220.
constexpr double canvas = 1024;
constexpr double lensRadius = 440;
constexpr double bladeOuter = 380;
constexpr double bladeInner = 150;
// In radians, about 17 degrees. Blades and aperture must share it, or the hexagon's corners would
// miss the blades' inner points.
constexpr double rotation = 0.3;

// Indexed by blade number, so there must be a colour for each outline that blades() returns.
constexpr std::array<std::array<double, 3>, 6> bladeColours{{
    {0.22, 0.85, 1.00},
    {0.20, 0.66, 1.00},
    {0.25, 0.47, 0.98},
    {0.38, 0.36, 0.95},
    {0.55, 0.32, 0.93},
    {0.72, 0.36, 0.95},
}};

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

double length(QPointF p) { return std::hypot(p.x(), p.y()); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// Where the ray from `start` towards `through` leaves the circle of `radius` about `center`.
QPointF rayExit(QPointF center, double radius, QPointF start, QPointF through)
{
    // The two points must differ, since their distance is the divisor.
    const QPointF d = (through - start) / length(through - start);
    const QPointF v = start - center;
    const double dv = dot(d, v);
    // The larger root of |v + t·d| = radius, which is the crossing ahead of the start. A start
    // inside the circle keeps the square root real. With radius 5, a start 3 from the centre and a
    // direction at right angles to that offset, t is √(25 − 9) = 4.
    const double t = std::sqrt(radius * radius - dot(v, v) + dv * dv) - dv;
    return start + t * d;
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

QPainterPath circle(QPointF center, double radius)
{
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

// The lens's soft shadow below the disc: a blurred mask in device space, made without any
// application object so that the icon set can be exported where there is no display.
void drawLensShadow(QPainter& painter, const QRectF& rect, double s)
{
    if (!painter.device())
        return;
    // Mapped to device pixels, where y grows downwards, so adding to y lowers the shadow even
    // under a flipped painter. The radius and offset use s alone, so the painter's transform may
    // move or flip but must not scale, or shadow and lens would differ in size.
    const QPointF centre = painter.worldTransform().map(rect.center()) + QPointF(0, 14 * s); // downwards
    QImage mask(painter.device()->width(), painter.device()->height(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner block ends this painter before the blur changes the mask's pixels.
        QPainter disc(&mask);
        disc.setRenderHint(QPainter::Antialiasing);
        disc.setPen(Qt::NoPen);
        disc.setBrush(QColor(0, 0, 0, 102));
        disc.drawEllipse(centre, lensRadius * s, lensRadius * s);
    }
    // A blur of 30 spreads like a Gaussian of half that deviation.
    ImageFilters::blurAlphaMask(mask, 15 * s);
    // The mask is already in device pixels; under the caller's flip it would land upside down,
    // with the shadow above the lens.
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(0, 0), mask);
    painter.restore();
}
} // namespace

std::vector<QPainterPath> blades(QPointF c, double outer, double inner, double phi)
{
    std::array<QPointF, 6> p;
    for (int k = 0; k < 6; ++k) {
        const double theta = phi + k * std::numbers::pi / 3;
        p[size_t(k)] = c + inner * QPointF(std::cos(theta), std::sin(theta));
    }
    std::vector<QPainterPath> result;
    for (int i = 0; i < 6; ++i) {
        // Blade i runs from corner a along the hexagon's side through b to the circle, back along
        // the arc, and home along the line from the previous corner q. That last line is also the
        // first edge of blade i − 1, so neighbours meet without a gap. Adding 5 instead of
        // subtracting 1 keeps the index positive: for i = 0 it gives 5.
        const QPointF a = p[size_t(i)];
        const QPointF b = p[size_t((i + 1) % 6)];
        const QPointF q = p[size_t((i + 5) % 6)];
        const QPointF e1 = rayExit(c, outer, a, b);
        const QPointF e2 = rayExit(c, outer, q, a);
        const double from = std::atan2(e1.y() - c.y(), e1.x() - c.x());
        const double to = std::atan2(e2.y() - c.y(), e2.x() - c.x());
        double sweep = to - from; // clockwise in a y-up space: negative
        // atan2 jumps by a full turn at ±180 degrees. With from at −170 and to at 130 the
        // difference is 300, and one turn less gives the wanted −60; without this the arc would go
        // the long way round.
        while (sweep > 0)
            sweep -= 2 * std::numbers::pi;
        QPainterPath path(a);
        path.lineTo(e1);
        // QPainterPath measures angles with y pointing down, so y-up angles change sign.
        path.arcTo(QRectF(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer), -degrees(from), -degrees(sweep));
        path.closeSubpath();
        result.push_back(path);
    }
    return result;
}

QPainterPath hexagon(QPointF c, double radius, double phi)
{
    // Starts at the same angle as the first corner in blades(), so equal radius and rotation give
    // the same hexagon.
    QPainterPath path(c + radius * QPointF(std::cos(phi), std::sin(phi)));
    for (int k = 1; k < 6; ++k) {
        const double theta = phi + k * std::numbers::pi / 3;
        path.lineTo(c + radius * QPointF(std::cos(theta), std::sin(theta)));
    }
    path.closeSubpath();
    return path;
}

void flipVertically(QPainter& painter, double height)
{
    // Together these map y to height − y. The translation must come first; the other way round the
    // picture would land outside the target.
    painter.translate(0, height);
    painter.scale(1, -1);
}

void draw(QPainter& painter, const QRectF& rect)
{
    // Taken from the width alone, so the rectangle is expected to be square.
    const double s = rect.width() / canvas;
    const QPointF c = rect.center();
    painter.setRenderHint(QPainter::Antialiasing);

    drawLensShadow(painter, rect, s);

    const QPainterPath lens = circle(c, lensRadius * s);
    // Light at the top and dark at the bottom, as the larger y is the upper end here.
    QLinearGradient body(QPointF(c.x(), c.y() + lensRadius * s), QPointF(c.x(), c.y() - lensRadius * s));
    body.setColorAt(0, rgb(0.36, 0.37, 0.45));
    body.setColorAt(1, rgb(0.07, 0.07, 0.11));
    painter.fillPath(lens, body);

    const auto outlines = blades(c, bladeOuter * s, bladeInner * s, rotation);
    QPen outline(QColor::fromRgbF(0, 0, 0, 0.35f), 6 * s);
    outline.setJoinStyle(Qt::RoundJoin);
    for (size_t i = 0; i < outlines.size(); ++i) {
        const auto [r, g, b] = bladeColours[i];
        // Two circles about the centre, from 0.6 of the aperture radius out to the blade tips.
        QRadialGradient fill(c, bladeOuter * s, c, 0.6 * bladeInner * s);
        // Capped because a bright channel would pass 1: the first blade's blue would reach 1.05.
        fill.setColorAt(0, rgb(std::min(1.0, r + 0.18), std::min(1.0, g + 0.15), std::min(1.0, b + 0.05)));
        fill.setColorAt(1, rgb(0.62 * r, 0.62 * g, 0.72 * b));
        painter.fillPath(outlines[i], fill);
        painter.strokePath(outlines[i], outline);
    }

    const QPainterPath aperture = hexagon(c, bladeInner * s, rotation);
    // From a point up and to the left of the centre, growing into the whole aperture.
    QRadialGradient apertureFill(c, bladeInner * s, QPointF(c.x() - 40 * s, c.y() + 40 * s), 0);
    apertureFill.setColorAt(0, rgb(0.20, 0.26, 0.48));
    apertureFill.setColorAt(1, rgb(0.02, 0.02, 0.07));
    painter.fillPath(aperture, apertureFill);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.85f));
    // The rectangle's y is its lower edge in this space, so the spot lies above and to the left of
    // the centre.
    painter.drawEllipse(QRectF(c.x() - 64 * s, c.y() + 32 * s, 34 * s, 34 * s));

    QLinearGradient sheen(QPointF(c.x(), c.y() + lensRadius * s), c);
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22f));
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    sheen.setSpread(QGradient::PadSpread);
    painter.save();
    // Keeps the sheen's rectangle from spilling past the round rim at its corners; the restore
    // lifts the clip again.
    painter.setClipPath(lens);
    // Without extension: nothing of the sheen below the centre.
    painter.fillRect(QRectF(c.x() - lensRadius * s, c.y(), 2 * lensRadius * s, lensRadius * s), sheen);
    painter.restore();
}

QImage image(int pixels)
{
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    flipVertically(painter, pixels);
    draw(painter, QRectF(0, 0, pixels, pixels));
    // Ends painting while the image still exists, before it is handed to the caller.
    painter.end();
    return result;
}

std::expected<void, ExportError> exportTo(const QString& folder)
{
    // Succeeds when the folder already exists. A later write error ends the export at once and
    // leaves the files written so far.
    if (!QDir().mkpath(folder))
        return std::unexpected(ExportError{QStringLiteral("Cannot create the folder “%1”.").arg(folder)});
    for (int points : {16, 32, 128, 256, 512}) {
        for (int scale : {1, 2}) {
            const QString name = QStringLiteral("icon_%1x%1%2").arg(points).arg(scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
            const QString path = QDir(folder).filePath(name);
            QImageWriter writer(path, "png");
            if (!writer.write(image(points * scale)))
                return std::unexpected(ExportError{QStringLiteral("Cannot write “%1”: %2").arg(path, writer.errorString())});
        }
    }
    return {};
}

void useAsWindowIconUnlessInstalled()
{
    // Set either way: windows and the first-run guide read the application's icon from here.
    if (QIcon::hasThemeIcon(QStringLiteral("pelmot"))) {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("pelmot")));
        return;
    }
    // QPixmap needs a running GUI application, unlike the export, which works on QImage alone.
    QIcon icon;
    for (int pixels : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(image(pixels)));
    QApplication::setWindowIcon(icon);
}

} // namespace pelmot::AppIconArt
