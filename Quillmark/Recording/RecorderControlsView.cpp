#include "Quillmark/Recording/RecorderControlsView.h"

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureNaming.h"
#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Platform/WindowOutline.h"
#include "Quillmark/Recording/RecordingOverlayWindow.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Shared/TabularDigits.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace pelmot {

namespace {

constexpr int controlSide = 30;
constexpr double gapBelowArea = 12;
constexpr double screenMargin = 8;
constexpr double insideAreaLift = 16;
const QColor pillColor = QColor::fromRgbF(0.16f, 0.16f, 0.17f, 0.92f);
const QColor stopColor(255, 59, 48);
const QColor pausedColor(255, 149, 0);
const QColor lightText(245, 245, 247);

constexpr int minimumTimeWidth = 48;

// The widest text the time shows in a recording of less than ten hours, hours, minutes and
// seconds; in a font whose digits differ in width, made of the widest digit.
int widestTime(const QFont& font)
{
    const QFontMetricsF metrics(font);
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    return int(std::ceil(metrics.horizontalAdvance(QStringLiteral("%1:%1%1:%1%1").arg(widest))));
}

QCoro::Task<void> detached(QCoro::Task<void> task) { co_await std::move(task); }

QString timeTooltip(bool paused) { return paused ? L("Paused") : L("Recording"); }

// The visible frame of the first screen that shares some of the area; one that only touches its
// edge does not.
std::optional<Rect> visibleFrameOfDisplay(const Rect& area, const std::vector<platform::Screen>& screens)
{
    for (const platform::Screen& screen : screens) {
        if (screen.frame.intersects(area))
            return screen.visibleFrame;
    }
    return std::nullopt;
}

// A round control: only its circle takes the click, a press beside it drags the pill. It is drawn
// round by its style; a mask would cut its edge in whole points.
class RoundButton final : public QToolButton {
public:
    explicit RoundButton(QWidget* parent)
        : QToolButton(parent)
    {
        setFixedSize(controlSide, controlSide);
    }

protected:
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
        return std::hypot(offset.x(), offset.y()) <= controlSide / 2.0;
    }
};

QPainterPath capsuleOf(const QRectF& bounds)
{
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    return capsule;
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

Point centre(const Rect& rect) { return {rect.midX(), rect.midY()}; }

// The spots just outside `area` on each side, each pulled inside `bounds` (which must hold the
// pill); those that still keep clear of the area.
std::vector<Rect> spotsOutside(Size size, const Rect& area, const Rect& bounds)
{
    const auto clampX = [&](double x) { return std::clamp(x, bounds.minX(), bounds.maxX() - size.width); };
    const auto clampY = [&](double y) { return std::clamp(y, bounds.minY(), bounds.maxY() - size.height); };
    const double centredX = area.midX() - size.width / 2;
    const double centredY = area.midY() - size.height / 2;
    const Point sides[] = {
        {centredX, area.minY() - gapBelowArea - size.height},
        {centredX, area.maxY() + gapBelowArea},
        {area.minX() - gapBelowArea - size.width, centredY},
        {area.maxX() + gapBelowArea, centredY},
    };
    std::vector<Rect> spots;
    for (const Point& side : sides) {
        const Rect spot(clampX(side.x), clampY(side.y), size.width, size.height);
        if (!spot.intersects(area))
            spots.push_back(spot);
    }
    return spots;
}

// Where the room between `area` and an edge of `visible` holds the pill but not its gap and
// margin: the pill centred in that room, along the area's side centred on it and kept inside.
std::vector<Rect> spotsInNarrowRoom(Size size, const Rect& area, const Rect& visible)
{
    const Rect bounds = visible.insetBy(screenMargin, screenMargin);
    if (bounds.width() < size.width || bounds.height() < size.height)
        return {};
    const double x = std::clamp(area.midX() - size.width / 2, bounds.minX(), bounds.maxX() - size.width);
    const double y = std::clamp(area.midY() - size.height / 2, bounds.minY(), bounds.maxY() - size.height);
    const struct {
        double room;
        double side;
        Point origin;
    } rooms[] = {
        {area.minY() - visible.minY(), size.height, {x, (visible.minY() + area.minY() - size.height) / 2}},
        {visible.maxY() - area.maxY(), size.height, {x, (area.maxY() + visible.maxY() - size.height) / 2}},
        {area.minX() - visible.minX(), size.width, {(visible.minX() + area.minX() - size.width) / 2, y}},
        {visible.maxX() - area.maxX(), size.width, {(area.maxX() + visible.maxX() - size.width) / 2, y}},
    };
    std::vector<Rect> spots;
    for (const auto& room : rooms) {
        if (room.room >= room.side && room.room < room.side + gapBelowArea + screenMargin)
            spots.emplace_back(room.origin, size);
    }
    return spots;
}

std::optional<Rect> nearestTo(const Rect& target, const std::vector<Rect>& spots)
{
    const auto nearest = std::ranges::min_element(
        spots, {}, [&](const Rect& spot) { return distance(centre(spot), centre(target)); });
    return nearest == spots.end() ? std::nullopt : std::optional(*nearest);
}

} // namespace

RecorderControlsView::RecorderControlsView(RecordingSession& session)
    : m_session(session)
{
    setObjectName(QStringLiteral("RecorderControlsView"));
    RecordingOverlayWindow::configurePanel(*this);
    RecordingOverlayWindow::makeDraggable(*this);
    new platform::WindowOutline(*this, [this] { return capsuleOf(rect()); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);

    m_stop = new RoundButton(this);
    m_stop->setObjectName(QStringLiteral("StopButton"));
    m_stop->setIcon(QIcon(platform::Symbols::pixmap(QStringLiteral("stop.fill"), 12, Qt::white, devicePixelRatioF())));
    m_stop->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                              .arg(stopColor.name())
                              .arg(controlSide / 2));
    m_stop->setToolTip(L("Stop recording"));
    connect(m_stop, &QToolButton::clicked, this, [this] { detached(m_session.stop()); });
    row->addWidget(m_stop);

    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("RecordedTime"));
    m_time->setAlignment(Qt::AlignCenter);
    QFont timeFont = font();
    timeFont.setPointSizeF(13);
    timeFont.setWeight(QFont::DemiBold);
    // Digits of one width keep the pill from twitching as the seconds go by.
    m_time->setFont(TabularDigits::font(timeFont));
    // The pill keeps the size it is shown with, so the time has the room of its longest text from
    // the start; a longer one would run into the buttons beside it.
    m_time->setMinimumWidth(std::max(minimumTimeWidth, widestTime(m_time->font())));
    row->addWidget(m_time);

    m_pause = control(QStringLiteral("pause.fill"), L("Pause"), [this] { m_session.togglePause(); });
    m_restart = control(QStringLiteral("arrow.counterclockwise"), L("Restart"), [this] { detached(m_session.restart()); });
    m_delete = control(QStringLiteral("trash"), L("Delete recording"), [this] { detached(m_session.cancel()); });
    row->addWidget(m_pause);
    row->addWidget(m_restart);
    row->addWidget(m_delete);
    if (!m_session.gif()) {
        m_camera = control(QStringLiteral("video.slash"), L("Camera"), [this] { m_session.toggleCamera(); });
        row->addWidget(m_camera);
    }

    connect(&m_session, &RecordingSession::isPausedChanged, this, [this] {
        refreshPause();
        tick();
    });
    connect(&m_session, &RecordingSession::cameraOnChanged, this, &RecorderControlsView::refreshCamera);
    refreshPause();
    refreshCamera();
    m_ticks.setInterval(tickMilliseconds);
    connect(&m_ticks, &QTimer::timeout, this, &RecorderControlsView::tick);
    m_ticks.start();
    tick();
    adjustSize();
}

std::unique_ptr<RecorderControlsView> RecorderControlsView::showControls(RecordingSession& session, const Rect& area)
{
    auto view = std::make_unique<RecorderControlsView>(session);
    const QSize fitting = view->sizeHint();
    const Rect frame = placement(Size{double(fitting.width()), double(fitting.height())}, area, platform::Screens::all());
    RecordingOverlayWindow::place(*view, frame);
    view->show();
    return view;
}

Rect RecorderControlsView::placement(Size size, const Rect& area, const std::vector<platform::Screen>& screens)
{
    const std::optional<Rect> display = visibleFrameOfDisplay(area, screens);
    const Rect visible = display.value_or(area);
    double x = area.midX() - size.width / 2;
    if (x <= visible.minX() + screenMargin)
        x = visible.minX() + screenMargin;
    if (x > visible.maxX() - size.width - screenMargin)
        x = visible.maxX() - size.width - screenMargin;
    const Rect below(x, area.minY() - size.height - gapBelowArea, size.width, size.height);
    if (below.minY() >= visible.minY() + screenMargin)
        return below;

    const auto outside = [&](const Rect& visibleFrame) {
        const Rect bounds = visibleFrame.insetBy(screenMargin, screenMargin);
        if (bounds.width() < size.width || bounds.height() < size.height)
            return std::vector<Rect>();
        return spotsOutside(size, area, bounds);
    };
    // The recorded screen first, where the user looks for the pill, even in a strip too narrow
    // for its usual gap and margin; another screen only when this one has no room outside the area.
    if (display) {
        std::vector<Rect> spots = outside(*display);
        std::ranges::copy(spotsInNarrowRoom(size, area, *display), std::back_inserter(spots));
        if (const auto nearest = nearestTo(below, spots))
            return *nearest;
    }
    std::vector<Rect> spots;
    for (const platform::Screen& screen : screens)
        std::ranges::copy(outside(screen.visibleFrame), std::back_inserter(spots));
    return nearestTo(below, spots).value_or(Rect(x, area.minY() + insideAreaLift, size.width, size.height));
}

QString RecorderControlsView::timeText(std::optional<double> elapsed) { return CaptureNaming::duration(elapsed.value_or(0)); }

double RecorderControlsView::timeOpacity(bool paused, const QDateTime& now)
{
    if (!paused)
        return 1.0;
    // Counted from the start of 2001, so the blinking keeps one beat across pills and restarts.
    const auto halfSeconds = qint64(std::trunc(secondsSinceReferenceDate(now) * 2));
    return halfSeconds % 2 != 0 ? 1.0 : 0.35;
}

std::vector<QAbstractButton*> RecorderControlsView::buttons() const
{
    std::vector<QAbstractButton*> all{m_stop, m_pause, m_restart, m_delete};
    if (m_camera)
        all.push_back(m_camera);
    return all;
}

QToolButton* RecorderControlsView::control(const QString& symbol, const QString& help, std::function<void()> action)
{
    auto* button = new RoundButton(this);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    button->setIcon(QIcon(platform::Symbols::pixmap(symbol, 13, lightText, devicePixelRatioF())));
    button->setToolTip(help);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(button, &QToolButton::clicked, this, std::move(action));
    return button;
}

void RecorderControlsView::tick()
{
    const bool paused = m_session.isPaused();
    QColor color = paused ? pausedColor : lightText;
    color.setAlphaF(float(timeOpacity(paused, QDateTime::currentDateTimeUtc())));
    m_time->setText(timeText(m_session.elapsed()));
    // The label's colour, not a style sheet: a style sheet would reach its tip too and write the
    // tip's text in the same light colour on the tip's pale ground. Most ticks change nothing on
    // the pill, and a still recording should cost nothing to watch.
    if (m_time->palette().color(QPalette::WindowText) != color) {
        QPalette palette = m_time->palette();
        palette.setColor(QPalette::WindowText, color);
        m_time->setPalette(palette);
    }
    m_time->setToolTip(timeTooltip(paused));
}

void RecorderControlsView::refreshPause()
{
    const bool paused = m_session.isPaused();
    m_pause->setIcon(QIcon(platform::Symbols::pixmap(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), 13,
                                                     lightText, devicePixelRatioF())));
    m_pause->setToolTip(paused ? L("Resume") : L("Pause"));
}

void RecorderControlsView::refreshCamera()
{
    if (!m_camera)
        return;
    const QString symbol = m_session.cameraOn() ? QStringLiteral("video.fill") : QStringLiteral("video.slash");
    m_camera->setIcon(QIcon(platform::Symbols::pixmap(symbol, 13, lightText, devicePixelRatioF())));
    m_camera->setProperty("symbol", symbol);
}

void RecorderControlsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsuleOf(rect()), pillColor);
}

} // namespace pelmot
