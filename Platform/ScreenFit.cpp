#include "Platform/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace pelmot::platform::ScreenFit {

namespace {

// What window managers' title bars and borders take at most, in points, before the window manager
// has framed the window and said how much its own frame takes.
constexpr QMargins usualFrame(4, 32, 4, 8);
// Where there is no screen at all.
constexpr QRect fallbackArea(0, 0, 1296, 810);

// `frame` moved as little as needed to lie inside `area`; where it is larger than the area, its
// top-left corner, with the title bar and the window's first controls, stays in view.
QRect movedInside(QRect frame, const QRect& area)
{
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

class Watcher final : public QObject {
public:
    explicit Watcher(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        setObjectName(name());
        window.installEventFilter(this);
    }

    static QString name() { return QStringLiteral("pelmot-screen-fit"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool shown = event->type() == QEvent::Show;
        const bool resized = event->type() == QEvent::Resize && m_window.isVisible();
        if (watched == &m_window && (shown || resized))
            keepInside(m_window);
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

QRect availableArea(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : fallbackArea;
}

QMargins frameMargins(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    const QMargins reported = handle && handle->isVisible() ? handle->frameMargins() : QMargins();
    return reported.isNull() ? usualFrame : reported;
}

QSize contentRoom(const QWidget& window)
{
    const QMargins frame = frameMargins(window);
    return availableArea(window).size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

QSize bounded(const QWidget& window, QSize wanted) { return wanted.boundedTo(contentRoom(window)); }

void keepInside(QWidget& window)
{
    const QMargins frame = frameMargins(window);
    // A top-level widget's position is its frame's top-left corner.
    const QRect outer(window.pos(), window.size().grownBy(frame));
    window.move(movedInside(outer, availableArea(window)).topLeft());
}

void centre(QWidget& window, const QRect& over)
{
    const QRect area = availableArea(window);
    QRect outer(QPoint(), window.size().grownBy(frameMargins(window)));
    outer.moveCenter((over.isEmpty() ? area : over).center());
    window.move(movedInside(outer, area).topLeft());
}

void watch(QWidget& window)
{
    if (!window.findChild<QObject*>(Watcher::name(), Qt::FindDirectChildrenOnly))
        new Watcher(window);
}

} // namespace pelmot::platform::ScreenFit
