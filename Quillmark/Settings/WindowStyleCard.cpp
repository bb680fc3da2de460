/*
 * Paints a clickable miniature of a window capture, over a gradient or over a checkerboard that
 * stands for transparency, with a caption below. paintEvent() works from back to front: backdrop,
 * shadow, window, dots, then the selection ring and the text. The shadow is blurred by hand and
 * cached for each pixel scale, as it does not differ between cards. A card does not select itself
 * when clicked; its owner calls setSelected().
 */
#include "Quillmark/Settings/WindowStyleCard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <vector>

namespace pelmot {

namespace {
// Sizes are in logical points. Centred in the picture, the window leaves 20 points at either side
// and 18 above and below.
constexpr QSizeF pictureSize(96, 72);
constexpr QSizeF windowSize(56, 36);
constexpr int captionGap = 8;
// The mini window's shadow: black at 33 % under a Gaussian blur of radius 2 points, without offset.
constexpr double shadowBlur = 2;
// The blur reaches 3 points, three deviations of 1 point, so a margin of 4 lets it fade out before
// the image ends.
constexpr int shadowMargin = 4;

// One pass of a Gaussian blur along rows (`step` 1) or columns (`step` the row length).
std::vector<float> blurPass(const std::vector<float>& alpha, int length, int lines, int step, int lineStep, double sigma)
{
    // Beyond three deviations the weights hardly count. At scale 2, sigma is 2 and the reach 6,
    // which makes 13 weights.
    const int reach = int(std::ceil(3 * sigma));
    std::vector<float> kernel;
    float sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel.emplace_back(float(std::exp(-(i * i) / (2 * sigma * sigma))));
    // A separate result, because neighbours must be read before they are blurred.
    std::vector<float> out(alpha.size(), 0);
    for (int line = 0; line < lines; ++line)
        for (int at = 0; at < length; ++at) {
            float value = 0;
            // Samples beyond the ends add nothing but still count in the sum, as if the image went
            // on transparent.
            for (int i = -reach; i <= reach; ++i)
                if (const int from = at + i; from >= 0 && from < length)
                    value += kernel[size_t(i + reach)] * alpha[size_t(line * lineStep + from * step)];
            // The two steps let one loop serve both directions. In an image 3 wide, pixel (2, 1)
            // is 1 * 3 + 2 in the row pass and 2 * 1 + 1 * 3 in the column pass, 5 both times.
            out[size_t(line * lineStep + at * step)] = value / sum;
        }
    return out;
}

// Drawn once for each pixel scale; its top-left corner lies `shadowMargin` above and before the
// window's.
const QImage& windowShadow(qreal scale)
{
    static std::map<qreal, QImage> shadows;
    // Creates a null image for a new scale, which is the sign that it has yet to be drawn.
    // References into a std::map stay valid when other scales are added.
    QImage& shadow = shadows[scale];
    if (!shadow.isNull())
        return shadow;
    const QSizeF logical = windowSize + QSizeF(2 * shadowMargin, 2 * shadowMargin);
    // 64 by 44 points with the margins; at scale 1.5 that is 96 by 66 pixels.
    QImage shape((logical * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read below.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.setPen(Qt::NoPen);
        // 84 of 255 is the 33 %.
        painter.setBrush(QColor(0, 0, 0, 84));
        painter.drawRoundedRect(QRectF(QPointF(shadowMargin, shadowMargin), windowSize), 4, 4);
    }
    const int width = shape.width();
    const int height = shape.height();
    std::vector<float> alpha(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[size_t(y * width + x)] = float(qAlpha(shape.pixel(x, y)));
    // A blur radius spans about two standard deviations.
    const double sigma = shadowBlur / 2 * scale;
    // A Gaussian blur can be split into rows and then columns, which costs far less than weighing
    // a whole square of neighbours for each pixel.
    alpha = blurPass(blurPass(alpha, width, height, 1, width, sigma), height, width, width, 1, sigma);
    shadow = QImage(shape.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shadow.setPixel(x, y, qRgba(0, 0, 0, int(std::lround(alpha[size_t(y * width + x)]))));
    // Set last, so that drawImage() shows the image at its logical 64 by 44 points.
    shadow.setDevicePixelRatio(scale);
    return shadow;
}
} // namespace

WindowStyleCard::WindowStyleCard(const QString& title, bool wallpaper, QWidget* parent)
    : QAbstractButton(parent)
    , m_wallpaper(wallpaper)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
}

void WindowStyleCard::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize WindowStyleCard::sizeHint() const
{
    return QSize(int(pictureSize.width()), int(pictureSize.height()) + captionGap + fontMetrics().height());
}

void WindowStyleCard::drawCheckerboard(QPainter& painter, const QRectF& area)
{
    painter.fillRect(area, QColor(142, 142, 147, 38));
    // One row and column more than fit, to cover a remainder. For 96 by 72 that is 13 columns and
    // 10 rows, and the excess is cut off by the clip in paintEvent().
    const int rows = int(area.height() / 8) + 1;
    const int columns = int(area.width() / 8) + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if ((r + c) % 2 == 0)
                painter.fillRect(QRectF(area.left() + 8 * c, area.top() + 8 * r, 8, 8), QColor(142, 142, 147, 89));
}

void WindowStyleCard::drawWindowDots(QPainter& painter, const QRectF& window)
{
    constexpr double inset = 4;
    constexpr double diameter = 4;
    constexpr double gap = 2;
    const QColor colors[] = {QColor(255, 59, 48), QColor(255, 204, 0), QColor(51, 199, 89)};
    painter.setPen(Qt::NoPen);
    // The dots start 4, 10 and 16 points from the window's left edge.
    QRectF dot(window.topLeft() + QPointF(inset, inset), QSizeF(diameter, diameter));
    for (const QColor& color : colors) {
        painter.setBrush(color);
        painter.drawEllipse(dot);
        dot.translate(diameter + gap, 0);
    }
}

void WindowStyleCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A card wider than its picture centres it: at 120 points, 12 are left on either side.
    const QRectF picture(QPointF((width() - pictureSize.width()) / 2, 0), pictureSize);
    QPainterPath outline;
    outline.addRoundedRect(picture, 9, 9);
    painter.save();
    painter.setClipPath(outline);
    if (m_wallpaper) {
        QLinearGradient gradient(picture.topLeft(), picture.bottomRight());
        gradient.setColorAt(0, QColor(255, 149, 0));
        gradient.setColorAt(0.5, QColor(255, 45, 85));
        gradient.setColorAt(1, QColor(175, 82, 222));
        painter.fillRect(picture, gradient);
    } else {
        drawCheckerboard(painter, picture);
    }
    const QRectF window(picture.center() - QPointF(windowSize.width(), windowSize.height()) / 2, windowSize);
    painter.drawImage(window.topLeft() - QPointF(shadowMargin, shadowMargin), windowShadow(devicePixelRatioF()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(window, 4, 4);
    drawWindowDots(painter, window);
    // Lifts the rounded clip, which would otherwise cut away the caption below the picture.
    painter.restore();
    if (m_selected) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        // Half the pen's width in, so the ring stays within the picture.
        painter.drawRoundedRect(picture.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    }
    painter.setPen(palette().color(m_selected ? QPalette::WindowText : QPalette::PlaceholderText));
    painter.drawText(QRectF(0, picture.bottom() + captionGap, width(), fontMetrics().height()), Qt::AlignHCenter, text());
}

} // namespace pelmot
