/*
 * Draws the keystroke label and decides when its window is on the screen. A change of the model's
 * text enters modelChanged, which sets the shown text, has reshape cut the window to the label,
 * and runs the opacity towards 1 or 0 for paintEvent to draw with. The shown text outlives an
 * emptied model text until the fade out ends, so size, outline and painting all go by it.
 */
#include "Quillmark/Recording/KeystrokeView.h"

#include "Platform/DesktopCompositing.h"
#include "Platform/WindowOutline.h"

#include "Quillmark/Recording/KeystrokeOverlay.h"
#include "Quillmark/Recording/RecordingOverlayWindow.h"

#include <QFontMetricsF>
#include <QPainter>

namespace pelmot {

namespace {
constexpr double horizontalPadding = 18;
constexpr double verticalPadding = 8;
constexpr double cornerRadius = 12;
constexpr double backgroundAlpha = 0.7;
} // namespace

KeystrokeView::KeystrokeView(KeystrokeModel& model)
    : m_outline(new platform::WindowOutline(*this, [this] { return labelOutline(); }))
{
    setObjectName(QStringLiteral("KeystrokeView"));
    RecordingOverlayWindow::configureClickThrough(*this);
    m_fade.setDuration(fadeMilliseconds);
    m_fade.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    // Stopping a fade midway emits no finished, so a key pressed during a fade out keeps its text.
    // At a natural end the opacity is exactly 0 or 1, and only 0 drops the text, which makes
    // reshape hide the panel.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_opacity == 0)
            m_shownText.clear();
        reshape();
    });
    connect(&model, &KeystrokeModel::textChanged, this, &KeystrokeView::modelChanged);
}

QFont KeystrokeView::labelFont() const
{
    QFont font = this->font();
    font.setPointSizeF(26);
    font.setWeight(QFont::DemiBold);
    return font;
}

QRectF KeystrokeView::labelRect() const
{
    if (m_shownText.isEmpty())
        return {};
    const QSizeF text = QFontMetricsF(labelFont()).size(Qt::TextSingleLine, m_shownText);
    // A text measuring 100 by 40 gets a label of 136 by 56.
    const QSizeF label(text.width() + 2 * horizontalPadding, text.height() + 2 * verticalPadding);
    const QRectF bounds(rect());
    return QRectF(bounds.center() - QPointF(label.width() / 2, label.height() / 2), label);
}

void KeystrokeView::modelChanged(const QString& text)
{
    const double target = text.isEmpty() ? 0 : 1;
    // A new text shows at once; an emptied one fades out with the text it had.
    if (!text.isEmpty())
        m_shownText = text;
    if (!platform::DesktopCompositing::isActive()) {
        // Without a compositing manager a half-faded label would reach the screen as a black box.
        m_fade.stop();
        m_opacity = target;
        if (text.isEmpty())
            m_shownText.clear();
        reshape();
        update();
        return;
    }
    reshape();
    m_fade.stop();
    // Starting from the current opacity, a key pressed halfway through a fade out brightens from
    // there without a jump.
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(target);
    m_fade.start();
}

QPainterPath KeystrokeView::labelOutline() const
{
    QPainterPath outline;
    if (const QRectF label = labelRect(); !label.isEmpty())
        outline.addRoundedRect(label, cornerRadius, cornerRadius);
    return outline;
}

void KeystrokeView::reshape()
{
    if (labelRect().isEmpty()) {
        hide();
        return;
    }
    // The label follows the text, not the window's size; it is cut before it shows.
    m_outline->refresh();
    show();
}

void KeystrokeView::closeEvent(QCloseEvent* event)
{
    // A fade that ended after closing would put the panel back on the screen.
    m_fade.stop();
    QWidget::closeEvent(event);
}

void KeystrokeView::paintEvent(QPaintEvent*)
{
    const QRectF label = labelRect();
    if (label.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // This multiplies the plate's own alpha: at 0.5 the plate is painted at 0.35.
    painter.setOpacity(m_opacity);
    painter.fillPath(labelOutline(), QColor::fromRgbF(0, 0, 0, backgroundAlpha));
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, m_shownText);
    // Sent by every painting that has a label; KeystrokeOverlay starts its delay at the first one
    // after a key.
    emit drawn();
}

} // namespace pelmot
