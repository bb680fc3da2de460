#include "Platform/Screens.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/NativePixels.h"
#include "Platform/X11/X11Monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace pelmot::platform {

namespace {

// One screen in Qt's y-down points.
struct Placed {
    QRectF geometry;
    QRectF available;
    double scale = 1;
    QString name;
};

// The device pixels per point of the monitor Qt knows by `name`. One that Qt has not taken in yet
// is scaled as the primary screen: the desktop's scale holds for every screen.
double ratioOf(const QString& name, const QList<QScreen*>& screens)
{
    const auto same = std::ranges::find_if(screens, [&](const QScreen* s) { return s->name() == name; });
    if (same != screens.end())
        return (*same)->devicePixelRatio();
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1.0;
}

// The layout from the server's own monitor list where there is one, since Qt misses a monitor that
// only moves; Qt's screens otherwise. The primary first.
std::vector<Placed> placedNow()
{
    std::vector<Placed> placed;
    if (const auto monitors = x11::monitors()) {
        const auto workArea = x11::workArea();
        const auto screens = QGuiApplication::screens();
        for (const x11::Monitor& monitor : *monitors) {
            const double ratio = ratioOf(monitor.name, screens);
            // The server's rectangles are in root pixels, measured as Qt measures this screen.
            const ScreenScaling scaling{QPointF(monitor.geometry.topLeft()), ratio};
            const QRect available = workArea ? monitor.geometry & *workArea : monitor.geometry;
            placed.push_back({scaling.toLogical(QRectF(monitor.geometry)),
                              scaling.toLogical(QRectF(available.isEmpty() ? monitor.geometry : available)), ratio,
                              monitor.name});
        }
        return placed;
    }
    QList<QScreen*> screens = QGuiApplication::screens();
    std::stable_partition(screens.begin(), screens.end(),
                          [](const QScreen* s) { return s == QGuiApplication::primaryScreen(); });
    for (const QScreen* screen : screens)
        placed.push_back({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio(), screen->name()});
    return placed;
}

double pivotOf(const QRectF& primary) { return primary.y() + primary.height(); }

} // namespace

Screens& Screens::instance()
{
    static Screens* screens = new Screens;
    return *screens;
}

Screens::Screens()
    : m_settle(new QTimer(this))
    , m_watch(std::make_unique<x11::MonitorWatch>([this] { announce(); }))
{
    // The server reports one change as several events; they are told on as one, once it is done.
    m_settle->setSingleShot(true);
    m_settle->setInterval(0);
    // Told on only when it shows: the server also announces work areas, desktops and
    // configurations that come out the same.
    connect(m_settle, &QTimer::timeout, this, [this] {
        if (layout() == m_told)
            return;
        m_told = layout();
        emit changed();
    });
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        announce();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Screens::announce);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &Screens::announce);
    // Read while nothing waits for it, after the watch has asked for the changes that follow.
    m_told = layout();
}

Screens::~Screens() = default;

void Screens::announce()
{
    // Forgotten at once, so that a question before the change is told on reads the new layout.
    m_layout.reset();
    m_settle->start();
}

void Screens::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Screens::announce);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::announce);
}

const Screens::Layout& Screens::layout()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_layout)
        return *m_layout;
    const std::vector<Placed> placed = placedNow();
    Layout layout;
    layout.primaryHeight = placed.empty() ? 0 : pivotOf(placed.front().geometry);
    for (const Placed& screen : placed)
        layout.screens.push_back(Screen{
            .frame = fromQtRect(screen.geometry, layout.primaryHeight),
            .visibleFrame = fromQtRect(screen.available, layout.primaryHeight),
            .backingScaleFactor = screen.scale,
            .identifier = screen.name,
        });
    m_layout = std::move(layout);
    return *m_layout;
}

double Screens::primaryHeight() { return instance().layout().primaryHeight; }

double Screens::primaryHeight(const std::vector<Screen>& screens)
{
    std::vector<Rect> frames;
    for (const Screen& screen : screens)
        frames.push_back(screen.frame);
    return desktopTop(frames);
}

std::vector<Screen> Screens::all() { return instance().layout().screens; }

} // namespace pelmot::platform
