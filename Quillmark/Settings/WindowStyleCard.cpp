#include "Quillmark/Settings/WindowStyleCard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pelmot {

namespace {
constexpr QSizeF pictureSize(96, 72);
constexpr int captionGap = 6;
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
    const int rows = int(area.height() / 8) + 1;
    const int columns = int(area.width() / 8) + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if ((r + c) % 2 == 0)
                painter.fillRect(QRectF(area.left() + 8 * c, area.top() + 8 * r, 8, 8), QColor(142, 142, 147, 89));
}

void WindowStyleCard::drawTitleBar(QPainter& painter, const QRectF& window)
{
    // This desktop's window: a title bar with minimise, maximise and close at its right end.
    const QRectF bar(window.topLeft(), QSizeF(window.width(), 10));
    QPainterPath top;
    top.addRoundedRect(bar, 4, 4);
    top.addRect(bar.adjusted(0, bar.height() / 2, 0, 0));
    painter.setBrush(QColor(0, 0, 0, 18));
    painter.drawPath(top.simplified());
    painter.setPen(QPen(QColor(0, 0, 0, 120), 1, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    constexpr double glyph = 3.5;
    const double y = bar.center().y();
    const double close = bar.right() - 6;
    const double maximise = close - 7;
    const double minimise = maximise - 7;
    painter.drawLine(QPointF(minimise - glyph / 2, y + glyph / 2), QPointF(minimise + glyph / 2, y + glyph / 2));
    painter.drawRect(QRectF(maximise - glyph / 2, y - glyph / 2, glyph, glyph));
    painter.drawLine(QPointF(close - glyph / 2, y - glyph / 2), QPointF(close + glyph / 2, y + glyph / 2));
    painter.drawLine(QPointF(close - glyph / 2, y + glyph / 2), QPointF(close + glyph / 2, y - glyph / 2));
    painter.setPen(Qt::NoPen);
}

void WindowStyleCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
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
    const QRectF window(picture.center() - QPointF(28, 18), QSizeF(56, 36));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(window.adjusted(-1, -1, 1, 1), 5, 5);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(window, 4, 4);
    drawTitleBar(painter, window);
    painter.restore();
    if (m_selected) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(picture.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    }
    painter.setPen(palette().color(m_selected ? QPalette::WindowText : QPalette::PlaceholderText));
    painter.drawText(QRectF(0, picture.bottom() + captionGap, width(), fontMetrics().height()), Qt::AlignHCenter, text());
}

} // namespace pelmot
