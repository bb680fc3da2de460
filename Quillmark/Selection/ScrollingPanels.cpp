#include "Quillmark/Selection/ScrollingPanels.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/FloatingWindows.h"
#include "Platform/WindowHints.h"
#include "Quillmark/Selection/AutoScrollPill.h"
#include "Quillmark/Selection/HoleView.h"
#include "Quillmark/Selection/PausedHint.h"
#include "Quillmark/Selection/ScrollingBar.h"
#include "Quillmark/Selection/ScrollingModel.h"
#include "Quillmark/Selection/ScrollingPreview.h"

#include <QLayout>

#include <algorithm>

namespace pelmot {

namespace {

constexpr double barGap = 12;
constexpr double screenMargin = 8;
constexpr double pillInset = 14;
constexpr double pillGap = 10;
constexpr double previewGap = 8;
constexpr double previewMinimumWidth = 120;
constexpr double previewMaximumWidth = 320;

enum class Mouse { receives, ignores };

// Floats above full-screen windows without ever taking the focus. Windows that ignore the mouse
// let the page under them be scrolled and clicked.
template <typename Window>
Window* makeWindow(Window* window, Mouse mouse, bool shadow)
{
    platform::FloatingWindows::configure(*window, false);
    Qt::WindowFlags flags = window->windowFlags() | Qt::X11BypassWindowManagerHint;
    if (mouse == Mouse::ignores)
        flags |= Qt::WindowTransparentForInput;
    if (!shadow)
        flags |= Qt::NoDropShadowWindowHint;
    window->setWindowFlags(flags);
    // The placement decides a panel's size; its layout must not resize it behind that.
    if (window->layout())
        window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    return window;
}

// The left edge for a window `width` wide whose place would be `x`, moved in from the screen's
// sides as far as it has to; a window wider than the screen keeps to its left side.
double keptOn(const Rect& screen, double x, double width)
{
    return std::max(screen.minX() + screenMargin, std::min(x, screen.maxX() - screenMargin - width));
}

Size fittingSize(const QWidget& view)
{
    const QSize hint = view.sizeHint();
    return Size{double(std::max(0, hint.width())), double(std::max(0, hint.height()))};
}

} // namespace

ScrollingPanels::ScrollingPanels(ScrollingModel& model, const Rect& area, std::vector<platform::Screen> screens,
                                 QObject* parent)
    : QObject(parent)
    , m_area(area)
    , m_screens(std::move(screens))
    , m_screen(screenFor(area, m_screens))
    , m_primaryHeight(m_screens.empty() ? platform::Screens::primaryHeight() : platform::Screens::primaryHeight(m_screens))
    , m_bar(makeWindow(new ScrollingBar(model), Mouse::receives, true))
    , m_autoScrollPill(makeWindow(new AutoScrollPill(model, false), Mouse::receives, true))
    , m_horizontalPill(makeWindow(new AutoScrollPill(model, true), Mouse::receives, true))
    , m_preview(makeWindow(new ScrollingPreview(model), Mouse::ignores, false))
    , m_paused(makeWindow(new PausedHint, Mouse::ignores, false))
{
    m_bar->setObjectName(QStringLiteral("ScrollingBar"));
    m_autoScrollPill->setObjectName(QStringLiteral("AutoScrollPill"));
    m_horizontalPill->setObjectName(QStringLiteral("HorizontalAutoScrollPill"));
    m_preview->setObjectName(QStringLiteral("ScrollingPreview"));
    m_paused->setObjectName(QStringLiteral("PausedHint"));
    connect(&model, &ScrollingModel::warningChanged, this, &ScrollingPanels::refitBar);
}

ScrollingPanels::~ScrollingPanels() { qDeleteAll(windows()); }

QList<QWidget*> ScrollingPanels::windows() const
{
    QList<QWidget*> all{m_bar, m_autoScrollPill, m_horizontalPill, m_preview, m_paused};
    all.append(QList<QWidget*>(m_dims.begin(), m_dims.end()));
    return all;
}

void ScrollingPanels::place(QWidget& window, const Rect& frame) const
{
    static constexpr const char* introduced = "pelmot-introduced-to-compositor";
    window.setGeometry(toQtRect(frame, m_primaryHeight).toRect());
    if (window.property(introduced).toBool())
        return;
    // Shown to a compositing manager once it stands where it goes, so that the manager knows it
    // has an alpha channel: a window it took for opaque would cast a shadow into the area.
    window.setProperty(introduced, true);
    window.winId();
    platform::WindowHints::system().introduceToCompositor(window);
}

void ScrollingPanels::present(const std::vector<Backdrop>& frozen)
{
    for (const platform::Screen& screen : m_screens) {
        auto* dim = makeWindow(new HoleView, Mouse::ignores, false);
        dim->setObjectName(QStringLiteral("ScrollingDim"));
        dim->hole = m_area.offsetBy(-screen.frame.minX(), -screen.frame.minY());
        const auto picture = std::ranges::find(frozen, screen.frame, &Backdrop::frame);
        if (picture != frozen.end())
            dim->frozen = *picture;
        place(*dim, screen.frame);
        // Cut out of the window as well as left clear, so the page in the area is what the screen
        // shows and what a capture reads even where no compositor blends translucent windows; a
        // root grab then also finds no window of ours over the area to take off the screen.
        dim->setMask(dim->dimmed());
        dim->show();
        m_dims.push_back(dim);
    }
    m_barFrame = barFrame(m_area, m_screen, fittingSize(*m_bar));
    place(*m_bar, *m_barFrame);
    place(*m_autoScrollPill, autoScrollPillFrame(m_area, m_screen, *m_barFrame, fittingSize(*m_autoScrollPill)));
    const Rect sidewaysPill = horizontalPillFrame(m_area, m_screen, fittingSize(*m_horizontalPill));
    place(*m_horizontalPill, sidewaysPill);
    place(*m_paused, pausedFrame(m_area, m_screen, fittingSize(*m_paused), sidewaysPill));
    for (QWidget* panel : {static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_autoScrollPill),
                           static_cast<QWidget*>(m_horizontalPill)}) {
        panel->show();
        panel->raise();
    }
}

void ScrollingPanels::layoutPreview(const QImage& image)
{
    m_previewImage = Size{double(image.width()), double(image.height())};
    placePreview();
}

void ScrollingPanels::placePreview()
{
    const auto frame = previewFrame(m_area, m_screen, m_barFrame.value_or(Rect::null()), *m_previewImage);
    if (!frame)
        return;
    place(*m_preview, *frame);
    if (!m_preview->isVisible()) {
        m_preview->show();
        m_preview->raise();
    }
}

void ScrollingPanels::hidePills()
{
    m_autoScrollPill->hide();
    m_horizontalPill->hide();
}

void ScrollingPanels::setPausedShown(bool shown)
{
    m_paused->setVisible(shown);
    if (shown)
        m_paused->raise();
}

void ScrollingPanels::close()
{
    for (QWidget* window : windows())
        window->close();
}

// A warning that comes or goes changes the bar's size. The bar stays centred and keeps the edge
// that faces the page: below the area it grows downwards, so it never reaches over the page (a
// capture would have to take it off the screen for every frame); inside the area it grows upwards
// from its place near the bottom edge. The pill beside it steps aside from a wider bar.
void ScrollingPanels::refitBar()
{
    if (!m_barFrame)
        return;
    const Size fitting = fittingSize(*m_bar);
    const bool belowArea = m_barFrame->maxY() <= m_area.minY();
    const double y = belowArea ? m_barFrame->maxY() - fitting.height : m_barFrame->minY();
    m_barFrame = Rect(keptOn(m_screen, m_area.midX() - fitting.width / 2, fitting.width), y, fitting.width, fitting.height);
    place(*m_bar, *m_barFrame);
    place(*m_autoScrollPill, autoScrollPillFrame(m_area, m_screen, *m_barFrame, fittingSize(*m_autoScrollPill)));
    // A bar grown upwards inside the area may now reach the preview.
    if (m_previewImage)
        placePreview();
}

Rect ScrollingPanels::screenFor(const Rect& area, const std::vector<platform::Screen>& screens)
{
    const auto found = std::ranges::find_if(screens, [&](const platform::Screen& s) { return s.frame.intersects(area); });
    return found == screens.end() ? area : found->visibleFrame;
}

Rect ScrollingPanels::barFrame(const Rect& area, const Rect& screen, Size fitting)
{
    const double w = fitting.width, h = fitting.height;
    double y = area.minY() - h - barGap;
    if (y < screen.minY() + screenMargin)
        y = area.minY() + barGap;
    return Rect(keptOn(screen, area.midX() - w / 2, w), y, w, h);
}

Rect ScrollingPanels::autoScrollPillFrame(const Rect& area, const Rect& screen, const Rect& bar, Size fitting)
{
    const double w = fitting.width, h = fitting.height;
    if (bar.maxY() <= area.minY()) {
        // Level with the buttons, which a warning does not move off the bar's bottom edge.
        const double y = bar.minY() + ScrollingBar::padding + ScrollingBar::buttonHeight / 2.0 - h / 2;
        const double before = bar.minX() - pillGap - w;
        if (before >= screen.minX() + screenMargin)
            return Rect(before, y, w, h);
        const double after = bar.maxX() + pillGap;
        if (after + w <= screen.maxX() - screenMargin)
            return Rect(after, y, w, h);
    }
    return Rect(area.midX() - w / 2, area.minY() + pillInset, w, h);
}

Rect ScrollingPanels::horizontalPillFrame(const Rect& area, const Rect& screen, Size fitting)
{
    const double w = fitting.width, h = fitting.height;
    const double y = area.midY() - h / 2;
    const double after = area.maxX() + pillInset;
    if (after + w <= screen.maxX() - screenMargin)
        return Rect(after, y, w, h);
    const double before = area.minX() - pillInset - w;
    if (before >= screen.minX() + screenMargin)
        return Rect(before, y, w, h);
    return Rect(area.maxX() - w - pillInset, y, w, h);
}

Rect ScrollingPanels::pausedFrame(const Rect& area, const Rect& screen, Size fitting, const Rect& sidewaysPill)
{
    const Rect centred(keptOn(screen, area.midX() - fitting.width / 2, fitting.width), area.midY() - fitting.height / 2,
                       fitting.width, fitting.height);
    if (!centred.intersects(sidewaysPill))
        return centred;
    // The pill stands at the same height beside or inside a narrow area; the hint goes just above it.
    return Rect(centred.minX(), sidewaysPill.maxY() + pillGap, fitting.width, fitting.height);
}

std::optional<Rect> ScrollingPanels::previewFrame(const Rect& area, const Rect& screen, const Rect& bar, Size image)
{
    if (!(image.width > 0))
        return std::nullopt;
    const double w = std::min(previewMaximumWidth, std::max(previewMinimumWidth, area.width() / 3));
    const double h = std::min(area.height(), image.height * w / image.width);
    const double right = area.maxX() + previewGap;
    const double left = area.minX() - w - previewGap;
    const struct {
        double x;
        bool fits;
    } places[] = {
        {right, right + w <= screen.maxX()},
        {left, left >= screen.minX()},
        {area.maxX() - w - previewGap, true},
    };
    for (const auto& place : places) {
        const Rect frame(place.x, area.minY(), w, h);
        if (place.fits && !frame.intersects(bar))
            return frame;
    }
    const double x = std::ranges::find_if(places, [](const auto& place) { return place.fits; })->x;
    const double y = bar.maxY() + previewGap;
    return Rect(x, y, w, std::max(0.0, std::min(h, screen.maxY() - y)));
}

} // namespace pelmot
