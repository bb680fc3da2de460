#include "Quillmark/Selection/OverlayWindow.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/FloatingWindows.h"
#include "Platform/ScreenGrabber.h"
#include "Platform/UnseenDrawing.h"
#include "Platform/WindowExposure.h"
#include "Quillmark/Selection/AllInOneToolbar.h"
#include "Quillmark/Selection/CaptureLastAreaBar.h"
#include "Quillmark/Selection/ScrollStartBar.h"
#include "Quillmark/Selection/SelectionController.h"
#include "Quillmark/Selection/SelectionView.h"

#include <QAccessible>
#include <QBackingStore>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {

constexpr double toolbarGap = 14;
constexpr double screenMargin = 8;
// A recording toolbar goes inside the selection when this much room is left around it.
constexpr double insideRoom = 24;
constexpr double scrollingBarWidth = 280;

// The toolbar each purpose shows beside the area; text capture needs none.
QWidget* makeToolbar(const SelectionController& controller, QWidget* parent)
{
    AllInOneModel& model = controller.model();
    switch (controller.purpose()) {
    case SelectionPurpose::screenshot:
        return new CaptureLastAreaBar(model, parent);
    case SelectionPurpose::allInOne:
        return new AllInOneToolbar(model, parent);
    case SelectionPurpose::recording:
        return controller.makeRecordToolbar(parent);
    case SelectionPurpose::scrolling:
        return new ScrollStartBar(model, parent);
    case SelectionPurpose::text:
        return nullptr;
    }
    return nullptr;
}

} // namespace

OverlayWindow::OverlayWindow(const Rect& frame, bool frozen, std::span<const Rect> screens)
    : m_frame(frame)
    , m_home(toQtRect(frame, desktopTop(screens)).toRect())
{
    platform::FloatingWindows::setUp(*this, Qt::NoDropShadowWindowHint);
    // Without a frozen picture the live screen must show through, which only a compositor gives.
    if (!frozen)
        setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_OpaquePaintEvent, frozen);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(m_home);

    m_view = new SelectionView(frame, frozen, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    create();
    platform::WindowExposure::paintOncePerShow(*windowHandle());
    windowHandle()->installEventFilter(this);
}

OverlayWindow::OverlayWindow(const Rect& frame, SelectionController& controller, std::optional<Backdrop> frozen)
    : OverlayWindow(frame, frozen.has_value(), controller.screens())
{
    attach(controller, std::move(frozen));
}

OverlayWindow::~OverlayWindow() = default;

void OverlayWindow::attach(SelectionController& controller, std::optional<Backdrop> frozen)
{
    Q_ASSERT(frozen.has_value() == showsFrozen());
    m_controller = &controller;
    if (showsFrozen())
        m_filled = SelectionView::startsOverPlainPicture(controller) && fillWithPicture(frozen);
    // A translucent window kept shown off screen still holds what it was cleared to after its last
    // selection, on the server too.
    const bool plain = showsFrozen() ? m_filled : isVisible();
    m_view->attach(controller, std::move(frozen), plain);
}

bool OverlayWindow::fillWithPicture(const std::optional<Backdrop>& frozen)
{
    // The picture must be the window's own pixels, one for one.
    const QSize pixels = (QSizeF(size()) * devicePixelRatio()).toSize();
    if (!frozen || frozen->image.size() != pixels)
        return false;
    return platform::ScreenGrabber::system().setWindowBackground(uint32_t(winId()), frozen->image);
}

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != windowHandle() || event->type() != QEvent::Expose || !m_filled || !m_controller
        || m_forwardingExpose || !windowHandle()->isExposed())
        return QWidget::eventFilter(watched, event);
    // The server has filled what it exposed; Qt would send its whole buffer over that, which
    // outside what the view has drawn since it was attached holds an earlier selection's pixels.
    QExposeEvent drawn(m_view->drawn());
    m_forwardingExpose = true;
    QCoreApplication::sendEvent(watched, &drawn);
    m_forwardingExpose = false;
    // Qt drops a repaint due while it takes the window for unmapped, keeps what was asked as
    // pending, and asks for no repaint at later updates: it waits for an exposure to paint them.
    // Narrowed to what the view drew, this one may name nothing, and the window would then stay
    // the bare picture for the whole selection.
    QEvent pending(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &pending);
    return true;
}

QWidget* OverlayWindow::toolbar()
{
    if (!m_toolbar && m_controller) {
        m_toolbar = makeToolbar(*m_controller, m_view);
        if (m_toolbar)
            m_toolbar->hide();
    }
    return m_toolbar;
}

void OverlayWindow::detach()
{
    // A kept window stays shown for Qt, so that the next showing repaints only what it draws. A
    // translucent one stays mapped too, away from the screen: a compositing manager then keeps its
    // pixels, and the view clears there what this selection drew.
    if (showsFrozen())
        platform::WindowExposure::takeOffScreen(*windowHandle());
    else if (isVisible()) {
        setGeometry(offScreen());
        platform::WindowExposure::releaseKeyboard(*windowHandle());
    }
    m_onScreen = false;
    m_movingHome = false;
    if (showsFrozen() && m_filled) {
        // The picture's memory goes back to the grabs.
        platform::ScreenGrabber::system().clearWindowBackground(uint32_t(winId()));
        m_filled = false;
    }
    m_controller = nullptr;
    m_view->detach();
    // The toolbar works on the selection's model, which goes with the selection; it may be
    // delivering the click that ended it.
    if (m_toolbar) {
        m_toolbar->hide();
        m_toolbar->deleteLater();
        m_toolbar = nullptr;
    }
}

void OverlayWindow::prepare()
{
    Q_ASSERT(!isVisible());
    SelectionView::prepareDrawing();
    // What the first showing would otherwise set up on the way: the style's polish, the
    // pointer's shape loaded from the cursor theme, and Qt's accessibility bridge, which opens a
    // bus connection when the application's first window shows.
    ensurePolished();
    setCursor(Qt::CrossCursor);
    QAccessible::isActive();
    QWindow* window = windowHandle();
    QBackingStore* store = backingStore();
    const QRect all = rect();
    store->resize(all.size());
    store->beginPaint(all);
    // Every page written once; what is written does not matter, the first paint covers it.
    QPainter(store->paintDevice()).fillRect(all, Qt::black);
    store->endPaint();
    // The server reads the buffer through its own mapping, whose pages the first flush would
    // fault in, and under a compositing manager keeps the window's own picture, made at each map.
    platform::UnseenDrawing::draw(*window, [&] { store->flush(all, window); });
    // Shown once where nothing shows it: Qt's own showing repaints and sends the whole window,
    // a translucent one clear, so that later showings paint only what their selection draws. A
    // frozen one is taken off screen again; a translucent one is left there, mapped.
    setGeometry(offScreen());
    show();
    dropRepaintAfterShowing();
    if (!showsFrozen())
        return;
    platform::WindowExposure::takeOffScreen(*window);
    setGeometry(m_home);
}

QRect OverlayWindow::offScreen() const
{
    // Above and left of the root window, which no screen reaches.
    return m_home.translated(-m_home.right() - 1, -m_home.bottom() - 1);
}

void OverlayWindow::present()
{
    m_onScreen = true;
    if (isVisible()) {
        raise();
        if (showsFrozen())
            platform::WindowExposure::putBackOnScreen(*windowHandle());
        else
            m_movingHome = true;
        return;
    }
    show();
    raise();
    dropRepaintAfterShowing();
}

void OverlayWindow::dropRepaintAfterShowing()
{
    // Showing a widget asks for a repaint of all of it after the first one, which the map has
    // already painted whole: at the size of a screen, a second full paint and flush per showing.
    // A prepared window, away by the time it came, would keep it pending for its first selection.
    for (QWidget* shown : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_view)})
        QCoreApplication::removePostedEvents(shown, QEvent::UpdateLater);
}

void OverlayWindow::takeKeyboard()
{
    activateWindow();
    // Qt asks at the time of the last event it saw; a kept window put back on screen without Qt's
    // showing may ask too early, and the server refuses it to a window that took the keyboard later.
    if (m_onScreen)
        platform::WindowExposure::takeKeyboard(*windowHandle());
    m_view->setFocus();
}

void OverlayWindow::redraw()
{
    m_view->redraw();
    if (!m_movingHome)
        return;
    m_movingHome = false;
    // Painted and sent while still away, then moved home: a compositing manager puts it on
    // screen once, finished, instead of once as it was and again as soon as its pixels arrive.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    setGeometry(m_home);
}

void OverlayWindow::updateToolbar()
{
    if (!m_controller)
        return;
    const bool adjusting = m_controller->phase() == SelectionController::Phase::adjusting;
    QWidget* bar = adjusting && m_controller->selection() ? toolbar() : m_toolbar;
    if (!bar)
        return;
    const QSize hint = bar->sizeHint();
    const auto placed = toolbarFrame(m_controller->purpose(), adjusting, m_controller->selection(), m_frame,
                                     Size{double(hint.width()), double(hint.height())});
    if (!placed) {
        bar->hide();
        return;
    }
    // The overlay's points are y up; the widget's are y down from its top.
    const QRectF local = toQtRect(*placed, m_frame.height());
    bar->setGeometry(local.toRect());
    bar->show();
    bar->raise();
}

std::optional<Rect> OverlayWindow::toolbarFrame(SelectionPurpose purpose, bool adjusting,
                                                const std::optional<Rect>& selection, const Rect& overlayFrame,
                                                Size fitting)
{
    if (!adjusting || !selection)
        return std::nullopt;
    if (!overlayFrame.contains(Point{selection->midX(), selection->midY()}))
        return std::nullopt;
    const double w = fitting.width, h = fitting.height;
    const Rect L = selection->offsetBy(-overlayFrame.minX(), -overlayFrame.minY());
    if (purpose == SelectionPurpose::recording && L.width() >= w + insideRoom && L.height() >= h + insideRoom)
        return Rect(std::round(L.midX() - w / 2), std::round(L.midY() - h / 2), w, h);
    const double width = purpose == SelectionPurpose::scrolling ? std::max(scrollingBarWidth, L.width()) : w;
    double y = L.minY() - h - toolbarGap;
    if (y < screenMargin)
        y = L.maxY() + toolbarGap;
    if (y + h > overlayFrame.height() - screenMargin)
        y = L.minY() + toolbarGap;
    double x = std::max(screenMargin, L.midX() - width / 2);
    x = std::min(x, overlayFrame.width() - width - screenMargin);
    return Rect(x, y, width, h);
}

} // namespace pelmot
