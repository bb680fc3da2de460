/*
 * Draws labels and buttons on capsules. Both classes share the same helpers: adopt makes the label
 * a child and passes on font and colours, fitting adds the padding to the label's size hint, and
 * paint fills the shape. That shape comes from capsulePath, which also decides where a button can
 * be pressed and what cutToCapsules leaves of a window, so what is drawn, pressed and cut out
 * stays in step.
 */
#include "Quillmark/Selection/Capsule.h"

#include "Platform/WindowOutline.h"

#include <QPainter>
#include <QPainterPath>

namespace pelmot {

QPainterPath capsulePath(const QRectF& box)
{
    QPainterPath path;
    // Half the shorter side: a box of 100 × 28 gets a radius of 14, and a square becomes a circle.
    const double radius = std::min(box.width(), box.height()) / 2;
    path.addRoundedRect(box, radius, radius);
    return path;
}

void cutToCapsules(QWidget& window)
{
    new platform::WindowOutline(window, [&window] {
        QPainterPath capsules;
        // Under the default odd-even rule the overlap of two capsules would become a hole.
        capsules.setFillRule(Qt::WindingFill);
        // The search covers all depths, so positions are mapped to the window; a part's own pos()
        // counts from its direct parent.
        for (const QWidget* part : window.findChildren<QWidget*>()) {
            const bool capsule = qobject_cast<const CapsuleLabel*>(part) || qobject_cast<const CapsuleButton*>(part);
            if (capsule && part->isVisibleTo(&window))
                capsules.addPath(capsulePath(QRectF(QRect(part->mapTo(&window, QPoint(0, 0)), part->size()))));
        }
        return capsules;
    });
}

namespace {

// The label inherits the capsule's font and colour unless it set its own.
void adopt(QWidget& capsule, const CapsuleStyle& style, QWidget& label)
{
    capsule.setFont(style.font);
    QPalette palette = capsule.palette();
    palette.setColor(QPalette::WindowText, style.foreground);
    palette.setColor(QPalette::ButtonText, style.foreground);
    capsule.setPalette(palette);
    label.setParent(&capsule);
    // The label covers the whole capsule, so presses have to pass through it to the widget below.
    label.setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize fitting(const CapsuleStyle& style, const QWidget& label)
{
    const QSize inner = label.sizeHint();
    // A label of 60 × 16 with paddings of 12 and 4 and a least height of 28 gives 84 × 28, because
    // 16 + 8 = 24 falls short of the minimum.
    return QSize(inner.width() + 2 * style.horizontalPadding,
                 std::max(style.minimumHeight, inner.height() + 2 * style.verticalPadding));
}

void paint(QWidget& capsule, const QColor& fill)
{
    QPainter painter(&capsule);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsulePath(QRectF(capsule.rect())), fill);
}

} // namespace

QFont capsuleFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

CapsuleLabel::CapsuleLabel(const CapsuleStyle& style, QWidget* label, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_label(label)
{
    // Dereferences the label at once, so it must not be null.
    adopt(*this, style, *label);
}

QSize CapsuleLabel::sizeHint() const { return fitting(m_style, *m_label); }

void CapsuleLabel::paintEvent(QPaintEvent*) { paint(*this, m_style.fill); }

// The label draws itself centred, so it gets the whole capsule.
void CapsuleLabel::resizeEvent(QResizeEvent*) { m_label->setGeometry(rect()); }

CapsuleButton::CapsuleButton(const CapsuleStyle& style, QWidget* label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_label(label)
{
    adopt(*this, style, *label);
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize CapsuleButton::sizeHint() const { return fitting(m_style, *m_label); }

bool CapsuleButton::hitButton(const QPoint& position) const
{
    // A QPoint names the top-left corner of its pixel; the added half tests the pixel's centre.
    return capsulePath(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

// While held down, the fill's brightness is divided by 1.18.
void CapsuleButton::paintEvent(QPaintEvent*) { paint(*this, isDown() ? m_style.fill.darker(118) : m_style.fill); }

void CapsuleButton::resizeEvent(QResizeEvent*) { m_label->setGeometry(rect()); }

} // namespace pelmot
