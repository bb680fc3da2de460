/*
 * Draws one screen's part of a selection and passes the mouse and keys on to the controller.
 * `redraw` compares the current decorations with those of the previous call and asks Qt to repaint
 * only the difference; `paintEvent` then draws from the controller's state, one clipped rectangle
 * at a time. The regions from `decorations` must therefore cover every pixel the drawing functions
 * touch outside an even fill, or stale pixels stay on screen. `attach` has to come before any of
 * this shows a selection, and `detach` ends it. The controller works in global points with y up,
 * the painting in local ones with y down.
 */
#include "Quillmark/Selection/SelectionView.h"

#include "Localization/L10n.h"
#include "Platform/CoordinateSpace.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/AreaContextMenu.h"
#include "Quillmark/Selection/SelectionController.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace pelmot {

namespace {

using Phase = SelectionController::Phase;

const QColor hoverFill = QColor::fromRgbF(0.35f, 0.6f, 1.0f, 0.32f);
constexpr int magnifierSourceSide = 15;
// 15 source pixels over 120 points make each of them 8 points wide, the size of the marker in
// `drawLoupe`.
constexpr double magnifierSide = 120;

// Room around the pointer that the two label lines can take, whichever side they flip to.
constexpr int labelReachX = 150;
constexpr int labelReachY = 60;
// Beyond this many rectangles, what the view has drawn over a picture the server fills is
// simpler painted whole.
constexpr int mostDrawnPieces = 200;

// `labelReachX` and `labelReachY` have to hold two lines in this font, so a larger size here needs
// larger reaches there.
QFont labelFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Shared by `hintRect`, which measures the text, and `drawHint`, which draws it; with different
// fonts the text would not fit its pill.
QFont hintFont()
{
    QFont font;
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    return font;
}

struct KeyCode {
    int qtKey;
    quint32 code;
};
// Qt's keys by the positions stored shortcuts name them with.
constexpr KeyCode keyCodes[] = {
    {Qt::Key_Escape, 53}, {Qt::Key_Space, 49}, {Qt::Key_Return, 36}, {Qt::Key_Enter, 76},
    {Qt::Key_Left, 123},  {Qt::Key_Right, 124}, {Qt::Key_Down, 125}, {Qt::Key_Up, 126},
};

// `cut` of `picture` magnified into `circle`, with the pixel under the pointer marked.
void drawLoupe(QPainter& painter, const QRectF& circle, const QImage& picture, const QRect& cut)
{
    painter.save();
    QPainterPath oval;
    oval.addEllipse(circle);
    // Intersecting keeps the clip that `paintEvent` has set. Replacing it would let the loupe draw
    // outside the rectangle being repainted.
    painter.setClipPath(oval, Qt::IntersectClip);
    // Without smoothing the enlarged pixels stay sharp squares.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(circle, picture, cut);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    // With a full cut of 15 pixels the middle one spans 56 to 64 of the 120 points, exactly this
    // square around the centre.
    painter.drawRect(QRectF(circle.center().x() - 4, circle.center().y() - 4, 8, 8));
    painter.restore();
    // The ring is drawn after `restore` has dropped the oval clip, which would cut off the outer
    // half of its 2-point line.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(circle);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

SelectionView::SelectionView(const Rect& frame, bool frozen, QWidget* parent)
    : QWidget(parent)
    , m_frame(frame)
    , m_translucent(!frozen)
{
    // Without tracking Qt reports moves only while a button is down, and the label, crosshair and
    // hover have to follow a free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A frozen view covers all its pixels, so Qt need not clear them first. A translucent one
    // depends on that clearing, since it draws no background of its own.
    setAttribute(Qt::WA_OpaquePaintEvent, frozen);
}

void SelectionView::attach(SelectionController& controller, std::optional<Backdrop> frozen, bool plain)
{
    m_controller = &controller;
    m_frozen = std::move(frozen);
    m_plain = plain;
    m_filled = plain && !m_translucent;
    // The default state has phase -1, which no running selection has. `redraw` and `detach` read
    // it as "nothing painted yet".
    m_painted = {};
    m_paintedState = {};
    m_lastRedraw = {};
    m_drawn = {};
}

bool SelectionView::startsOverPlainPicture(const SelectionController& controller)
{
    // Adjusting dims everything around the rectangle from the start.
    return controller.phase() != Phase::adjusting;
}

void SelectionView::detach()
{
    m_controller = nullptr;
    m_frozen.reset();
    // A frozen view keeps its record of what was painted; the next `attach` resets it.
    if (!m_translucent)
        return;
    // What this selection drew is cleared, so that the next one finds the buffer plain.
    const bool overPlain = m_paintedState == State{} ? m_plain : m_paintedState.phase != int(Phase::adjusting);
    update(overPlain ? m_painted.area + m_painted.marks : QRegion(rect()));
    m_painted = {};
    m_paintedState = {};
}

void SelectionView::prepareDrawing()
{
    QImage scratch(2 * int(magnifierSide), int(magnifierSide), QImage::Format_RGB32);
    scratch.fill(Qt::black);
    QPainter painter(&scratch);
    painter.setFont(labelFont());
    painter.drawText(scratch.rect(), Qt::AlignLeft, QStringLiteral("0123456789"));
    painter.setFont(hintFont());
    painter.drawText(scratch.rect(), Qt::AlignLeft, QStringLiteral("0123456789"));
    QImage picture(magnifierSourceSide, magnifierSourceSide, QImage::Format_RGB32);
    picture.fill(Qt::white);
    drawLoupe(painter, QRectF(0, 0, magnifierSide, magnifierSide), picture, picture.rect());
}

// Moves the rectangle to the screen's own origin, then turns y over within the screen's height. On
// a screen from (1920, 0), 1080 high, the global point (2000, 1000) lands at (80, 80) in the view.
QRectF SelectionView::toLocal(const Rect& rect) const
{
    return toQtRect(rect.offsetBy(-m_frame.minX(), -m_frame.minY()), m_frame.height());
}

QPointF SelectionView::toLocal(Point p) const
{
    return toQtPoint(Point{p.x - m_frame.minX(), p.y - m_frame.minY()}, m_frame.height());
}

// The pointer's pixel, not the edges around it: a pointer on the first row of a screen lies on the
// far edge of the screen above it too, and only one of the two may draw at it.
bool SelectionView::holdsPointer(QPointF local) const
{
    return local.x() >= 0 && local.y() >= 0 && local.x() < width() && local.y() < height();
}

Point SelectionView::globalPointer(const QMouseEvent* event) const
{
    // Qt's global y runs downwards, so it is turned over against the top of the whole desktop, not
    // of this screen. The position stays meaningful when a drag leaves the view.
    return fromQtPoint(event->globalPosition(), m_controller ? desktopTop(m_controller->screens()) : 0);
}

SelectionView::State SelectionView::state() const
{
    if (!m_controller)
        return {};
    return State{int(m_controller->phase()), m_controller->windowMode(), m_controller->selection().has_value()};
}

// An empty text means no hint; both `decorations` and `drawChoosing` test for that.
QString SelectionView::hintText() const
{
    if (!m_controller)
        return {};
    switch (m_controller->purpose()) {
    case SelectionPurpose::scrolling:
        return L("Drag to capture the scrolling part of the screen.");
    case SelectionPurpose::recording:
        return L("Drag to record a part of the screen. Press Space to select a window.");
    default:
        return {};
    }
}

QRect SelectionView::hintRect(const QString& text) const
{
    const QSize size = QFontMetrics(hintFont()).size(Qt::TextSingleLine, text);
    // The text gets 20 points of room at each side and 12 above and below, which `drawHint` takes
    // off again to place it. Rounding outwards gives whole pixels, so the marked region and the
    // drawn pill are the same rectangle.
    const QRectF pill(width() / 2.0 - size.width() / 2.0 - 20, height() / 2.0 - size.height() / 2.0 - 12,
                      size.width() + 40, size.height() + 24);
    return pill.toAlignedRect();
}

std::optional<QRectF> SelectionView::magnifierCircle(QPointF p) const
{
    // `drawMagnifier` dereferences the backdrop without a check of its own, relying on this test.
    // `decorations` asks here too, so the marked place and the drawn one agree.
    if (!m_controller || !m_controller->options().magnifier || m_controller->windowMode()
        || m_controller->phase() == Phase::adjusting || !m_controller->backdrop(m_frame))
        return std::nullopt;
    if (!holdsPointer(p))
        return std::nullopt;
    // The circle sits right of and below the pointer and flips where it would leave the view. In a
    // view 1920 wide with the pointer at x 1800, its right edge would be 1944, so it moves to 1656
    // and ends at 1776, again 24 from the pointer.
    QRectF circle(p.x() + 24, p.y() + 40, magnifierSide, magnifierSide);
    if (circle.right() > width())
        circle.moveLeft(p.x() - 144);
    if (p.y() + 160 > height())
        circle.moveTop(p.y() - 144);
    return circle;
}

namespace {

// The band around a rectangle's edges that its border and the handle bars near them take.
QRegion edges(const QRect& r, int reach)
{
    // When the rectangle is too small for the inner cut, that cut is empty and the whole block
    // counts as edge: with a reach of 4, a rectangle 6 wide gives a solid band 14 wide.
    return QRegion(r.adjusted(-reach, -reach, reach, reach)) - QRegion(r.adjusted(reach, reach, -reach, -reach));
}

// The twelve handle bars around the local rectangle `L` (y down), 3 points thick just outside its
// border. A corner's bars run 15 points along its edges, so on a rectangle narrower or lower than
// that they reach past the opposite edge.
std::array<QRectF, 12> handleBars(const QRectF& L)
{
    const double left = L.left(), right = L.right(), top = L.top(), bottom = L.bottom();
    const double midX = L.center().x(), midY = L.center().y();
    return {{
        {left - 3, top - 3, 18, 3},      {left - 3, top - 3, 3, 18},      // top-left
        {right - 15, top - 3, 18, 3},    {right, top - 3, 3, 18},         // top-right
        {left - 3, bottom, 18, 3},       {left - 3, bottom - 15, 3, 18},  // bottom-left
        {right - 15, bottom, 18, 3},     {right, bottom - 15, 3, 18},     // bottom-right
        {midX - 8, top - 3, 16, 3},      {midX - 8, bottom, 16, 3},       // top and bottom edges
        {left - 3, midY - 8, 3, 16},     {right, midY - 8, 3, 16},        // left and right edges
    }};
}

} // namespace

SelectionView::Decorations SelectionView::decorations() const
{
    Decorations parts;
    if (!m_controller)
        return parts;
    const QPointF pointer = toLocal(m_controller->mouse());
    const QPoint p = pointer.toPoint();
    // `drawLabel` keeps its lines above the bottom of the view, so near it they lie beside or
    // above the pointer. The box therefore starts no lower than 60 above the bottom: for a pointer
    // at 1075 of 1080 it starts at 1020, not 1065.
    const QRect labelBox(p.x() - labelReachX, std::min(p.y() - 10, height() - labelReachY), 2 * labelReachX,
                         labelReachY + 10);
    const auto& selection = m_controller->selection();
    switch (m_controller->phase()) {
    case Phase::choosing:
        if (m_controller->windowMode()) {
            if (const auto& hovered = m_controller->hovered())
                parts.area += toLocal(hovered->frame).toAlignedRect();
            break;
        }
        if (!holdsPointer(pointer))
            break;
        parts.marks += labelBox;
        if (m_controller->options().crosshairLines) {
            // Three pixels for a line of one, since the line is drawn at the exact pointer
            // position and this one is rounded.
            parts.marks += QRect(0, p.y() - 1, width(), 3);
            parts.marks += QRect(p.x() - 1, 0, 3, height());
        }
        if (const QString hint = hintText(); !hint.isEmpty())
            parts.marks += hintRect(hint);
        break;
    case Phase::dragging:
        if (selection) {
            const QRect local = toLocal(*selection).toAlignedRect();
            parts.area += local;
            parts.marks += edges(local, 2);
        }
        if (holdsPointer(pointer))
            parts.marks += labelBox;
        break;
    case Phase::adjusting:
        if (selection) {
            const QRect local = toLocal(*selection).toAlignedRect();
            parts.area += local;
            // The wider reach takes in the bars, which lie 3 points outside the border. They are
            // also added one by one below, because on a small rectangle they stick out past the
            // band.
            parts.marks += edges(local, 4);
            for (const QRectF& bar : handleBars(toLocal(*selection)))
                parts.marks += bar.toAlignedRect();
        }
        break;
    }
    // The 2-point ring reaches one point outside the circle, and its smoothed edge a little
    // further.
    if (const auto circle = magnifierCircle(pointer))
        parts.marks += circle->toAlignedRect().adjusted(-2, -2, 2, 2);
    // A selection may span several screens; only the part on this one counts.
    parts.area &= rect();
    parts.marks &= rect();
    return parts;
}

// Pixels inside both areas keep the same fill, and so do those outside both, so neither needs
// painting. Widening a 100 by 100 rectangle to 110 repaints the new strip of 10 by 100 and the
// marks, not the interior.
QRegion SelectionView::changed(const Decorations& before, const Decorations& after)
{
    return before.marks + after.marks + (before.area ^ after.area);
}

void SelectionView::redraw()
{
    const State now = state();
    const Decorations painted = decorations();
    // The first paint over a window that shows the plain picture draws what goes over it.
    const bool overPlain = m_plain && m_controller && m_paintedState == State{} && startsOverPlainPicture(*m_controller);
    // A change of state can alter pixels outside the decorations, such as the dimming, so it
    // repaints everything. A first paint over the plain picture is spared that: `m_painted` is
    // still empty, and the difference is just the new decorations.
    m_lastRedraw = now != m_paintedState && !overPlain ? QRegion(rect()) : changed(m_painted, painted);
    if (m_filled) {
        m_drawn += m_lastRedraw;
        // The pointer's path leaves a region of ever more pieces, each costing every later union;
        // one paint of the whole view makes it one piece again.
        if (m_drawn.rectCount() > mostDrawnPieces)
            m_drawn = m_lastRedraw = QRegion(rect());
    }
    update(m_lastRedraw);
    m_paintedState = now;
    m_painted = painted;
}

void SelectionView::paintEvent(QPaintEvent* event)
{
    // Exposures bring paints that `redraw` never asked for, and they fill the buffer too.
    if (m_filled)
        m_drawn += event->region();
    QPainter painter(this);
    // Rectangle by rectangle: a full-screen picture clipped to a few small rectangles costs only
    // their pixels.
    for (const QRect& area : event->region()) {
        painter.save();
        painter.setClipRect(area);
        paintArea(painter, area);
        painter.restore();
    }
}

void SelectionView::paintArea(QPainter& painter, const QRect& area)
{
    // The picture goes down first, because the fills above it are translucent and would be lost
    // under it.
    if (m_frozen)
        m_frozen->draw(painter, area);
    // Otherwise the window is translucent, and its backing store hands every paint a cleared area.
    if (!m_controller)
        return;
    const auto& selection = m_controller->selection();
    switch (m_controller->phase()) {
    case Phase::choosing:
        if (!m_controller->windowMode())
            drawChoosing(painter);
        else if (const auto& hovered = m_controller->hovered())
            painter.fillRect(toLocal(hovered->frame), hoverFill);
        break;
    case Phase::dragging:
        if (selection) {
            const QRectF local = toLocal(*selection);
            // The fill is even, which lets `changed` skip the pixels shared by the old and the new
            // rectangle.
            painter.fillRect(local, QColor(255, 255, 255, int(0.12 * 255)));
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(Qt::NoBrush);
            // Half a point inwards puts the one-point border on whole pixels inside the rectangle.
            painter.drawRect(local.adjusted(0.5, 0.5, -0.5, -0.5));
            if (const QPointF pointer = toLocal(m_controller->mouse()); holdsPointer(pointer))
                drawLabel(painter,
                          {QString::number(std::llround(selection->width())), QString::number(std::llround(selection->height()))},
                          pointer);
        }
        break;
    case Phase::adjusting:
        if (selection)
            drawAdjusting(painter, toLocal(*selection));
        break;
    }
    if (m_controller->phase() != Phase::adjusting)
        drawMagnifier(painter);
}

void SelectionView::drawAdjusting(QPainter& painter, const QRectF& L)
{
    // A recording darkens the rectangle itself and leaves its surroundings as they are, the
    // reverse of the other purposes.
    if (m_controller->purpose() == SelectionPurpose::recording) {
        painter.fillRect(L, QColor(0, 0, 0, int(0.22 * 255)));
    } else {
        // The four bands around the rectangle: the same as filling the bounds minus the
        // rectangle, without a path to rasterise on every paint.
        const QColor dim(0, 0, 0, int(0.4 * 255));
        const QRectF bounds = rect();
        const QRectF inside = L & bounds;
        // The rectangle lies wholly on another screen, so this one is dimmed throughout.
        if (inside.isEmpty()) {
            painter.fillRect(bounds, dim);
        } else {
            // The bands must not overlap, or the translucent colour would darken twice. In a view
            // of 1000 by 800 with a rectangle of 300 by 200 at (200, 100), they are 1000 by 100
            // above, 1000 by 500 below, 200 by 200 at the left and 500 by 200 at the right.
            painter.fillRect(QRectF(bounds.left(), bounds.top(), bounds.width(), inside.top() - bounds.top()), dim);
            painter.fillRect(QRectF(bounds.left(), inside.bottom(), bounds.width(), bounds.bottom() - inside.bottom()), dim);
            painter.fillRect(QRectF(bounds.left(), inside.top(), inside.left() - bounds.left(), inside.height()), dim);
            painter.fillRect(QRectF(inside.right(), inside.top(), bounds.right() - inside.right(), inside.height()), dim);
        }
    }
    painter.setPen(QPen(QColor(255, 255, 255, int(0.35 * 255)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(L.adjusted(0.5, 0.5, -0.5, -0.5));

    for (const QRectF& bar : handleBars(L))
        painter.fillRect(bar, Qt::white);
}

void SelectionView::drawLabel(QPainter& painter, const QStringList& lines, QPointF at)
{
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const double pointerUp = height() - at.y();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const double lineWidth = metrics.horizontalAdvance(line);
        const double lineHeight = metrics.height();
        // Measured up from the bottom of the view: the first line ends 16 below the pointer, the
        // next 11 lower. In a view 1080 high with the pointer at 1000, that gives 64 and 53 up, so
        // the lines end at 1016 and 1027.
        const double bottomUp = std::max(2.0, pointerUp - 16 - 11 * double(i));
        double x = at.x() + 10;
        // A line that would come within 2 points of the right edge goes to the left of the
        // pointer, with the same gap of 10.
        if (x + lineWidth > width() - 2)
            x = at.x() - 10 - lineWidth;
        const QRectF box(x, height() - bottomUp - lineHeight, lineWidth, lineHeight);
        // A dark halo keeps the white digits readable on any picture.
        painter.setPen(QColor(0, 0, 0, int(0.9 * 255 / 2)));
        for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            painter.drawText(box.translated(offset), Qt::AlignLeft | Qt::AlignBottom, line);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, line);
    }
}

void SelectionView::drawChoosing(QPainter& painter)
{
    const Point mouse = m_controller->mouse();
    const QPointF p = toLocal(mouse);
    // The hint is left out here as well, so it shows only on the pointer's screen, as
    // `decorations` expects.
    if (!holdsPointer(p))
        return;
    if (m_controller->options().crosshairLines) {
        painter.setPen(QPen(QColor(255, 255, 255, int(0.6 * 255)), 1));
        painter.drawLine(QPointF(0, p.y() - 0.5), QPointF(width(), p.y() - 0.5));
        painter.drawLine(QPointF(p.x() + 0.5, 0), QPointF(p.x() + 0.5, height()));
    }
    // Shows the position from the screen's top left corner with y down, cut to whole points: with
    // the top at 1080, a pointer at y 999.5 reads 80.
    drawLabel(painter,
              {QString::number(std::trunc(mouse.x - m_frame.minX()), 'f', 0),
               QString::number(std::trunc(m_frame.maxY() - mouse.y), 'f', 0)},
              p);
    if (const QString hint = hintText(); !hint.isEmpty())
        drawHint(painter, hint);
}

void SelectionView::drawMagnifier(QPainter& painter)
{
    const QPointF p = toLocal(m_controller->mouse());
    const auto circle = magnifierCircle(p);
    if (!circle)
        return;
    const Backdrop& backdrop = *m_controller->backdrop(m_frame);
    // Picture pixels per point; the lower bound of 1 keeps an empty frame from dividing by zero.
    const double s = backdrop.image.width() / std::max(1.0, backdrop.frame.width());
    // Seven pixels on each side of the pointer's own. At scale 2 a pointer at x 100.3 is on pixel
    // 200, and the cut runs from 193 to 207.
    const QRect source(int(std::floor(s * p.x())) - 7, int(std::floor(s * p.y())) - 7, magnifierSourceSide,
                       magnifierSourceSide);
    const QRect cut = source & backdrop.image.rect();
    if (cut.isEmpty())
        return;
    drawLoupe(painter, *circle, backdrop.image, cut);
}

void SelectionView::drawHint(QPainter& painter, const QString& text)
{
    const QRect pill = hintRect(text);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.93f, 0.93f, 0.93f, 0.95f));
    painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(hintFont());
    painter.setPen(QColor(0, 0, 0, int(0.85 * 255)));
    painter.drawText(pill.adjusted(20, 12, -20, -12), Qt::AlignCenter, text);
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_controller)
        return;
    // A drag goes through `mouseDragged` alone; hovering matters only while the left button is up.
    if (event->buttons() & Qt::LeftButton) {
        m_controller->mouseDragged(globalPointer(event));
        return;
    }
    // `updateHover` and `refresh` are given no position, so the new one has to be stored before
    // them.
    m_controller->setMouse(globalPointer(event));
    m_controller->updateHover();
    m_controller->refresh();
}

void SelectionView::mousePressEvent(QMouseEvent* event)
{
    if (!m_controller)
        return;
    if (event->button() == Qt::RightButton) {
        // While adjusting, a right click belongs to the area menu; elsewhere it cancels.
        if (m_controller->phase() != Phase::adjusting || !m_controller->selection()) {
            m_controller->finish(std::nullopt);
        } else if (const SavedAreasStore* store = m_controller->savedAreas()) {
            QMenu* menu = AreaContextMenu::make(m_controller->model().areaMenu, *store, this);
            // `popup` returns at once, so the menu outlives this function and has to delete itself
            // when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_controller->mouseDown(globalPointer(event), 1);
}

void SelectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, and the default handler would treat it as
    // a single one. The count of 2 tells the controller the difference.
    if (m_controller && event->button() == Qt::LeftButton)
        m_controller->mouseDown(globalPointer(event), 2);
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_controller && event->button() == Qt::LeftButton)
        m_controller->mouseUp(globalPointer(event), m_frame);
}

void SelectionView::keyPressEvent(QKeyEvent* event)
{
    if (!m_controller)
        return;
    // Handled ahead of the focus test below, so Shift also registers while a size field has the
    // focus.
    if (event->key() == Qt::Key_Shift) {
        m_controller->setShiftHeld(true);
        return;
    }
    // A key a size field of the toolbar leaves unhandled, as Up and Down, was still typed into the
    // field: only Escape ends the selection from there.
    if (QWidget* focus = QApplication::focusWidget();
        focus != this && isAncestorOf(focus) && event->key() != Qt::Key_Escape)
        return;
    const auto found = std::ranges::find(keyCodes, event->key(), &KeyCode::qtKey);
    // Keys outside the table are dropped here and never reach the controller.
    if (found == std::end(keyCodes))
        return;
    m_controller->keyDown(found->code, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::AltModifier,
                          event->isAutoRepeat(), m_frame);
}

void SelectionView::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_controller)
        return;
    if (event->key() == Qt::Key_Shift)
        m_controller->setShiftHeld(false);
    else if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        m_controller->setSpaceHeld(false);
}

} // namespace pelmot
