/*
 * Paints a button as a title followed by a number, on a filled capsule while selected. Setters
 * return early when nothing changes, so repeated calls cost no repaint. The size hint and the
 * painting measure the same two texts with the same gap and padding, which keeps the chip as wide
 * as its content.
 */
#include "CaptureHistoryUI/HistoryFilterChip.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

namespace pelmot {

namespace {
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr int gap = 4;

} // namespace

HistoryFilterChip::HistoryFilterChip(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    // The search field keeps the keyboard while the filter changes.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void HistoryFilterChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void HistoryFilterChip::setCount(qsizetype count)
{
    if (m_count == count)
        return;
    m_count = count;
    // More digits make a wider hint, so the layout must ask again; a change of selection alters
    // colours alone and only repaints.
    updateGeometry();
    update();
}

QString HistoryFilterChip::countText() const
{
    // The default locale groups the digits: 1234 reads 1,234 in US English.
    return QLocale().toString(qlonglong(m_count));
}

QSize HistoryFilterChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text()) + gap + metrics.horizontalAdvance(countText());
    return {width + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void HistoryFilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
    const QColor primary = palette().color(m_selected ? QPalette::HighlightedText : QPalette::WindowText);
    const QColor secondary = m_selected ? primary : palette().color(QPalette::PlaceholderText);
    const QFontMetrics metrics(font());
    QRect area = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    painter.setPen(primary);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
    // The number starts right after the title: a title 40 pixels wide puts it at 10 + 40 + 4 = 54.
    area.setLeft(area.left() + metrics.horizontalAdvance(text()) + gap);
    painter.setPen(secondary);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, countText());
}

} // namespace pelmot
