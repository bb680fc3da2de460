/*
 * Draws a symbol and an optional text as one centred group. The size hint and the painting both
 * measure through drawnSize, so the box asked for matches the box drawn unless a layout size has
 * been set. Nothing measured is kept: the sizes are worked out from the current font each time.
 */
#include "Quillmark/Selection/SymbolLabel.h"

#include "Platform/Symbols.h"

#include <QPainter>

namespace pelmot {

namespace {
constexpr int symbolGap = 5;
}

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_text(text)
{
    // The button or capsule around the label takes the clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolLabel::setLayoutSize(QSize size)
{
    m_layoutSize = size;
    updateGeometry();
}

int SymbolLabel::symbolSide() const { return fontInfo().pixelSize(); }

// An empty text drops the gap too. A 13-pixel symbol with a text 40 wide gives 13 + 5 + 40 = 58.
QSize SymbolLabel::drawnSize() const
{
    const QFontMetrics metrics = fontMetrics();
    const int side = symbolSide();
    const int width = side + (m_text.isEmpty() ? 0 : symbolGap + metrics.horizontalAdvance(m_text));
    return QSize(width, std::max(side, metrics.height()));
}

QSize SymbolLabel::sizeHint() const { return m_layoutSize.value_or(drawnSize()); }

void SymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = palette().color(QPalette::WindowText);
    const QSize drawn = drawnSize();
    // Turns negative when the widget is the smaller one, so the excess is shared by both sides: 58
    // drawn in 50 starts at -4.
    const QPointF origin((width() - drawn.width()) / 2.0, (height() - drawn.height()) / 2.0);
    const int side = symbolSide();
    const QPixmap symbol = platform::Symbols::pixmap(m_symbol, side, color, devicePixelRatioF());
    painter.drawPixmap(QPointF(origin.x(), origin.y() + (drawn.height() - side) / 2.0), symbol);
    if (m_text.isEmpty())
        return;
    painter.setPen(color);
    painter.setFont(font());
    const QRectF textBox(origin.x() + side + symbolGap, origin.y(), drawn.width() - side - symbolGap, drawn.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

} // namespace pelmot
