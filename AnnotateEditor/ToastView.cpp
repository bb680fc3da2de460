#include "AnnotateEditor/ToastView.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace pelmot {

namespace {
void postAlert(ToastView* toast, const QString&)
{
    QAccessibleEvent announcement(toast, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}
} // namespace

ToastView::ToastView(QWidget* parent, Announcer announce)
    : QWidget(parent), m_announce(announce ? std::move(announce) : Announcer(postAlert)), m_label(new QLabel(this)), m_opacity(new QGraphicsOpacityEffect(this)),
      m_fade(new QPropertyAnimation(m_opacity, "opacity", this)), m_hideWork(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);

    QFont font = m_label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    // The panel is dark whatever the theme, as a heads-up display is, so the text is light.
    QPalette text = m_label->palette();
    text.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
    m_label->setPalette(text);
    m_label->setAlignment(Qt::AlignCenter);
    // Messages may carry what a detector or the system said.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    // The toast sizes itself from the whole message and the label shows what fits.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(m_label);

    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    setVisible(false);

    m_hideWork->setSingleShot(true);
    connect(m_hideWork, &QTimer::timeout, this, &ToastView::hide);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // A show that came in while fading out has turned the fade round; then the toast stays.
        if (m_opacity->opacity() == 0)
            setVisible(false);
    });
}

double ToastView::alphaValue() const { return m_opacity->opacity(); }

void ToastView::show(const QString& message, std::optional<double> duration)
{
    m_hideWork->stop();
    m_message = message;
    elide();
    setAccessibleName(message);
    m_announce(this, message);

    updateGeometry();
    setVisible(true);
    raise();
    fadeTo(1, 150);
    if (duration) {
        // A negative or not-a-number duration hides at once rather than overflowing the timer.
        const double milliseconds = *duration * 1000;
        m_hideWork->start(milliseconds > 0 ? int(std::min(milliseconds, double(INT_MAX))) : 0);
    }
}

void ToastView::hide()
{
    m_hideWork->stop();
    fadeTo(0, 300);
}

void ToastView::fadeTo(double alpha, int milliseconds)
{
    m_fade->stop();
    m_fade->setDuration(milliseconds);
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(alpha);
    m_fade->start();
}

QSize ToastView::sizeHint() const
{
    const QFontMetrics metrics = m_label->fontMetrics();
    const QMargins margins = layout()->contentsMargins();
    return QSize(metrics.horizontalAdvance(m_message) + margins.left() + margins.right() + 2,
                 metrics.height() + margins.top() + margins.bottom());
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 32, 220));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void ToastView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void ToastView::elide()
{
    const int room = m_label->width() > 0 ? m_label->width() : QWIDGETSIZE_MAX;
    m_label->setText(m_label->fontMetrics().elidedText(m_message, Qt::ElideRight, room));
}

} // namespace pelmot
