#include "Quillmark/Capture/Countdown.h"

#include "CaptureHistoryUI/SpringMotion.h"
#include "Localization/L10n.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/FloatingWindows.h"
#include "Platform/PreciseSleep.h"
#include "Platform/WindowHints.h"
#include "Platform/WindowOutline.h"
#include "Quillmark/Shared/CaptureScreens.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>

namespace pelmot {

namespace {

constexpr double digitPixels = 76;
constexpr double cornerRadius = 28;
// A spring with a response of half a second and a damping fraction of 0.85.
constexpr double springResponse = 0.5;
constexpr double springDamping = 0.85;

QFont numberFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(int(digitPixels));
    font.setWeight(QFont::DemiBold);
    return font;
}

// Where each character of `text` starts, centred in `width`. Digits all take the width of the
// widest one, so that a number does not jitter sideways as it counts.
struct CharacterPlaces {
    std::vector<double> x;
    std::vector<double> width;
};

CharacterPlaces placesOf(const QString& text, const QFontMetricsF& metrics, double width)
{
    double digitWidth = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        digitWidth = std::max(digitWidth, metrics.horizontalAdvance(QChar(d)));
    CharacterPlaces places;
    double total = 0;
    for (QChar c : text) {
        const double w = c.isDigit() ? digitWidth : metrics.horizontalAdvance(c);
        places.x.push_back(total);
        places.width.push_back(w);
        total += w;
    }
    for (double& x : places.x)
        x += (width - total) / 2;
    return places;
}

} // namespace

CountdownPanel::CountdownPanel(int value)
    : m_value(value)
    , m_text(L("%lld", static_cast<long long>(value)))
{
    setObjectName(QStringLiteral("CountdownPanel"));
    platform::FloatingWindows::setUp(*this);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    new platform::WindowOutline(*this, [this] { return background(); });
}

CountdownPanel::~CountdownPanel() = default;

double CountdownPanel::transitionProgress(double seconds)
{
    return SpringMotion::progress(seconds, springResponse, springDamping);
}

void CountdownPanel::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_previousText = m_text;
    m_text = L("%lld", static_cast<long long>(value));
    m_transition = std::make_unique<QVariantAnimation>();
    m_transition->setDuration(settledMilliseconds());
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    const QRect changing = changingColumn();
    m_paintedProgress = 0;
    connect(m_transition.get(), &QVariantAnimation::valueChanged, this, [this, changing] {
        // The spring's last swings move the digits by less than a pixel shows and fade them by
        // less than one level of opacity: such a step is not drawn.
        const double p = transitionProgress(m_transition->currentTime() / 1000.0);
        if (std::abs(p - m_paintedProgress) < 1.0 / 255)
            return;
        m_paintedProgress = p;
        update(changing);
    });
    connect(m_transition.get(), &QVariantAnimation::finished, this, [this, changing] {
        m_previousText.clear();
        update(changing);
    });
    m_transition->start();
    update(changing);
}

int CountdownPanel::settledMilliseconds()
{
    // Past this the spring's swings stay below a level of opacity, and the change ends there: its
    // timer would otherwise go on waking the application for frames it no longer draws.
    static const int settled = [] {
        int last = 0;
        for (int ms = 0; ms <= transitionMilliseconds; ++ms)
            if (std::abs(1 - transitionProgress(ms / 1000.0)) >= 1.0 / 255)
                last = ms;
        return std::min(last + 1, transitionMilliseconds);
    }();
    return settled;
}

QRect CountdownPanel::changingColumn() const
{
    // The old and the new number only move up and down: the panel beside them stays as it is.
    const QFontMetricsF metrics(numberFont(font()));
    double left = width();
    double right = 0;
    for (const QString& text : {m_text, m_previousText}) {
        const CharacterPlaces places = placesOf(text, metrics, width());
        for (std::size_t i = 0; i < places.x.size(); ++i) {
            left = std::min(left, places.x[i]);
            right = std::max(right, places.x[i] + places.width[i]);
        }
    }
    const double overhang = glyphMargin(metrics);
    return QRectF(left - overhang, 0, right - left + 2 * overhang, height()).toAlignedRect() & rect();
}

double CountdownPanel::glyphMargin(const QFontMetricsF& metrics)
{
    // Room for the edge pixels of glyphs that reach past their advance.
    return metrics.height() / 8;
}

const QImage& CountdownPanel::glyph(QChar c, const QFont& font)
{
    // Characters this large are drawn as outlines, filled anew in every frame of a change: each
    // is filled once, into a picture that the frames then only place.
    if (const auto found = m_glyphs.constFind(c); found != m_glyphs.cend())
        return *found;
    const QFontMetricsF metrics(font);
    const double margin = glyphMargin(metrics);
    const double ratio = devicePixelRatioF();
    const QSizeF size(metrics.horizontalAdvance(c) + 2 * margin, metrics.ascent() + metrics.descent() + 2 * margin);
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(margin, margin + metrics.ascent()), QString(c));
    painter.end();
    return *m_glyphs.insert(c, std::move(image));
}

QPainterPath CountdownPanel::background() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    return path;
}

QImage CountdownPanel::filledBackground(double ratio) const
{
    // Filled here rather than by a painter: a painter passes a path of this many lines to Qt's GUI
    // thread pool, whose threads would be started for this alone. Only the corners' pixels are
    // partly covered; each is sampled on a grid of four by four.
    const QColor colour(0, 0, 0, int(0.6 * 255));
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(colour);
    const double radius = cornerRadius * ratio;
    const int corner = int(std::ceil(radius));
    constexpr int grid = 4;
    for (int y = 0; y < image.height(); ++y) {
        const int fromEdgeY = std::min(y, image.height() - 1 - y);
        if (fromEdgeY >= corner)
            continue;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int fromEdgeX = std::min(x, image.width() - 1 - x);
            if (fromEdgeX >= corner)
                continue;
            int inside = 0;
            for (int i = 0; i < grid; ++i)
                for (int j = 0; j < grid; ++j) {
                    const double dx = radius - (fromEdgeX + (i + 0.5) / grid);
                    const double dy = radius - (fromEdgeY + (j + 0.5) / grid);
                    inside += dx <= 0 || dy <= 0 || dx * dx + dy * dy <= radius * radius ? 1 : 0;
                }
            line[x] = qPremultiply(qRgba(0, 0, 0, colour.alpha() * inside / (grid * grid)));
        }
    }
    return image;
}

void CountdownPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background = QImage();
}

void CountdownPanel::paintEvent(QPaintEvent*)
{
    const double ratio = devicePixelRatioF();
    if (m_background.isNull() || m_background.devicePixelRatio() != ratio)
        m_background = filledBackground(ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(0, 0), m_background);

    const QFont font = numberFont(this->font());
    const QFontMetricsF metrics(font);
    const double baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    const double margin = glyphMargin(metrics);
    const auto draw = [&](QChar c, double x, double w, double dy, double opacity) {
        painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
        const double inset = (w - metrics.horizontalAdvance(c)) / 2;
        painter.drawImage(QPointF(x + inset - margin, baseline + dy - metrics.ascent() - margin), glyph(c, font));
    };
    const CharacterPlaces now = placesOf(m_text, metrics, width());
    const bool changing = m_transition && m_transition->state() == QAbstractAnimation::Running;
    if (!changing || m_previousText.isEmpty()) {
        for (qsizetype i = 0; i < m_text.size(); ++i)
            draw(m_text[i], now.x[i], now.width[i], 0, 1);
        return;
    }

    const double p = transitionProgress(m_transition->currentTime() / 1000.0);
    const double travel = 0.6 * metrics.height();
    const CharacterPlaces before = placesOf(m_previousText, metrics, width());
    // Digits pair up from the right, as places of a number do; an unchanged digit only slides
    // to its new place, a changed one rolls.
    const qsizetype count = std::max(m_text.size(), m_previousText.size());
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype n = m_text.size() - 1 - k;
        const qsizetype o = m_previousText.size() - 1 - k;
        if (n >= 0 && o >= 0 && m_text[n] == m_previousText[o]) {
            draw(m_text[n], before.x[o] + (now.x[n] - before.x[o]) * p, now.width[n], 0, 1);
            continue;
        }
        if (o >= 0)
            draw(m_previousText[o], before.x[o], before.width[o], p * travel, 1 - p);
        if (n >= 0)
            draw(m_text[n], now.x[n], now.width[n], -(1 - p) * travel, p);
    }
}

void CountdownPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        m_cancelled = true;
    event->accept();
}

void CountdownPanel::mousePressEvent(QMouseEvent* event)
{
    m_cancelled = true;
    event->accept();
}

namespace Countdown {

QCoro::Task<bool> run(int seconds, Rect on, std::function<void()> tick, std::function<bool()> abandoned)
{
    using namespace std::chrono_literals;
    if (seconds <= 0)
        co_return true;

    CountdownPanel panel(seconds);
    const Rect frame(on.midX() - panelSide / 2.0, on.midY() - panelSide / 2.0, panelSide, panelSide);
    panel.setGeometry(toQtRect(frame, CaptureScreens::primaryHeight()).toRect());
    // Switching desktops while it counts must not leave the countdown behind.
    platform::WindowHints::system().showOnAllDesktops(panel);
    panel.show();
    panel.raise();
    // Takes Escape; the window typed in gets the keyboard back when the panel goes.
    platform::FloatingWindows::takeKeyboard(panel);
    panel.setFocus();

    int remaining = seconds;
    if (tick)
        tick();
    int steps = 0;
    for (;;) {
        co_await platform::sleepPrecisely(100ms);
        if (panel.isCancelled() || (abandoned && abandoned())) {
            panel.close();
            co_return false;
        }
        if (++steps < 10)
            continue;
        if (remaining < 2) {
            panel.close();
            co_return true;
        }
        panel.setValue(--remaining);
        if (tick)
            tick();
        steps = 0;
    }
}

} // namespace Countdown

} // namespace pelmot
