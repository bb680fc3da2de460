/*
 * Shows an annotation document at a chosen zoom and turns mouse and key input into edits of a
 * shared EditorState. A press picks what the gesture does and keeps it in m_drag, moves go through
 * dragTo, and release finishes it. Pointer positions are turned into image coordinates first, so
 * the editing code never sees zoomed pixels. Live edits sit between beginInteractiveChange and
 * endInteractiveChange, whether they come from a drag or from typing into the text widget laid
 * over the canvas. While a crop draft exists, painting and coordinate mapping use an uncropped
 * copy of the document.
 */
#include "AnnotateEditor/CanvasView.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "AnnotateEditor/TextLayout.h"

#include "Platform/KeyboardLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <cmath>

namespace pelmot {

namespace {
using Kind = Annotation::Kind;

// Both handle sizes are in widget pixels, so handles look and feel the same at any zoom.
constexpr double handleDiameter = 9;
constexpr double handleHitRadius = 8;

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

QColor accent() { return QApplication::palette().color(QPalette::Highlight); }

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Drawn with their own fixed look rather than the current style, so a redaction always hides.
AnnotationStyle redactionStyle() { return AnnotationStyle{}; }

// Where a text mark's first line sits relative to where its text starts, in font sizes.
Point textOffset(TextStyle style) { return style == TextStyle::label ? Point{0.45, 0.25} : Point{0.15, 0.1}; }

// A label's letters are drawn in contrast to its box, and so is the caret; other styles draw the
// letters in the mark's own colour.
QColor caretColor(const AnnotationStyle& style)
{
    if (style.textStyle == TextStyle::label)
        return style.color.contrasting().qColor();
    return style.color.qColor();
}

// Shift makes a box a square, keeping the signs of the drag.
Point squared(Point p, Point origin)
{
    // The longer side wins: a drag from (10, 10) to (40, -10) has dx 30 and dy -20, so q is 30 and
    // the corner lands on (40, -20). A delta of zero counts as positive.
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    const double q = std::max(std::abs(dx), std::abs(dy));
    return {origin.x + (dx < 0 ? -q : q), origin.y + (dy < 0 ? -q : q)};
}
} // namespace

CanvasView::CanvasView(std::shared_ptr<EditorState> state, EditorDetectors detectors, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_detectors(std::move(detectors))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    // A zoom step shows the kept picture scaled at once; the exact one follows from another thread.
    m_frames.drawZoomsAhead([this] { QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection); });
    syncFrameSize();
    updateCursor();
}

CanvasView::~CanvasView() = default;

// During cropping the result refers to m_cropView, a copy with the crop cleared and the background
// off, so the area outside the draft can be seen and reached. The copy is rebuilt on each call, so
// don't hold the reference across another call to this method or to one that asks for the layout.
const AnnotationDocument& CanvasView::displayedDocument() const
{
    const AnnotationDocument& document = m_state->document();
    if (!m_state->cropDraft()) {
        m_cropView.reset();
        return document;
    }
    m_cropView = document;
    m_cropView->cropRect.reset();
    m_cropView->background.isEnabled = false;
    return *m_cropView;
}

RenderLayout CanvasView::layout() const { return AnnotationRenderer::layout(displayedDocument()); }

void CanvasView::setMagnification(double magnification)
{
    // The floor keeps the zoom above zero, because imagePoint and handle divide by it.
    m_magnification = std::max(magnification, 0.01);
    resizeToCanvas();
    // The inline editor's font and position depend on the zoom, so it has to be placed again.
    syncTextView();
    update();
}

// Compares sizes before zoom, so a change of magnification alone returns false here;
// setMagnification does its own resize.
bool CanvasView::syncFrameSize()
{
    const Size size = layout().canvasSize;
    if (size == m_canvasSize)
        return false;
    m_canvasSize = size;
    resizeToCanvas();
    return true;
}

void CanvasView::resizeToCanvas()
{
    // Rounds up so a partly covered last pixel still belongs to the widget: 333 units at zoom 0.5
    // make 166.5, hence 167 pixels.
    resize(int(std::ceil(m_canvasSize.width * m_magnification)), int(std::ceil(m_canvasSize.height * m_magnification)));
}

// Brings size, picture, inline editor and cursor in line with the state after it has changed. The
// result tells the caller whether the canvas size before zoom is different.
bool CanvasView::refresh()
{
    const bool resized = syncFrameSize();
    update();
    syncTextView();
    updateCursor();
    return resized;
}

// Undoes the zoom first, then lets the layout turn canvas coordinates into image coordinates;
// viewPoint takes the same two steps backwards. The layout comes from displayedDocument, so in
// crop mode the mapping follows the uncropped picture.
Point CanvasView::imagePoint(QPointF widgetPoint) const
{
    return layout().imagePoint(Point{widgetPoint.x() / m_magnification, widgetPoint.y() / m_magnification});
}

QPointF CanvasView::viewPoint(Point imagePoint) const
{
    const Point p = layout().canvasPoint(imagePoint);
    return {p.x * m_magnification, p.y * m_magnification};
}

// Only the origin passes through the layout; the size is just multiplied by the zoom. That holds
// as long as the layout shifts image coordinates without scaling them.
QRectF CanvasView::viewRect(const Rect& imageRect) const
{
    const Rect r = imageRect.standardized();
    return QRectF(viewPoint(r.origin), QSizeF(r.width() * m_magnification, r.height() * m_magnification));
}

std::optional<ResizeHandle> CanvasView::handle(Point at, const std::vector<std::pair<ResizeHandle, Point>>& handles) const
{
    // Turns the pixel radius into image units: at zoom 2 a handle is caught within 4 units. Where
    // circles overlap, the first handle in the list wins.
    const double r = handleHitRadius / m_magnification;
    for (const auto& [handle, point] : handles) {
        if (distance(at, point) <= r)
            return handle;
    }
    return std::nullopt;
}

// Names the mark being dragged, so the frame drawing can tell it from the marks at rest. The
// requires test selects the drag kinds that carry an id; a marquee or crop drag gives nullopt.
std::optional<QUuid> CanvasView::liveMark() const
{
    if (!m_drag)
        return std::nullopt;
    return std::visit(
        [](const auto& drag) -> std::optional<QUuid> {
            if constexpr (requires { drag.id; })
                return drag.id;
            return std::nullopt;
        },
        *m_drag);
}

// ---- drawing

void CanvasView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.scale(m_magnification, m_magnification);
    m_frames.draw(displayedDocument(), liveMark(), painter, m_cache);
    // From here on drawing is in widget pixels, which keeps outlines and handles at a constant
    // size whatever the zoom.
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing);

    drawTextHints(painter);
    if (m_drag) {
        if (const auto* marquee = std::get_if<Marquee>(&*m_drag))
            drawMarquee(painter, *marquee);
    }
    if (const auto& draft = m_state->cropDraft()) {
        drawCropOverlay(painter, viewRect(*draft));
        // Crop mode ends here, so a selected mark shows no outline or handles under the crop
        // frame.
        return;
    }
    const Annotation* selected = m_state->selectedItem();
    // The mark being typed into has the inline editor on top, so its selection frame is left out.
    if (selected && selected->id != m_state->editingTextID())
        drawSelection(painter, *selected);
}

void CanvasView::drawTextHints(QPainter& painter)
{
    const auto& boxes = m_state->textBoxes();
    // Boxes are an optional value: until there is one, nothing is hinted. The hints show which
    // text areas a redaction drag can refer to, so they appear only with that tool and outside
    // crop mode.
    if (m_state->tool() != EditorTool::redact || m_state->cropDraft() || !boxes)
        return;
    painter.save();
    painter.setPen(QPen(withAlpha(accent(), 0.8), 1));
    painter.setBrush(withAlpha(accent(), 0.12));
    for (const Rect& box : *boxes)
        painter.drawRect(viewRect(box));
    painter.restore();
}

void CanvasView::drawMarquee(QPainter& painter, const Marquee& marquee)
{
    // The drag may run in any direction, so the corner is the smaller coordinate and the size is
    // the absolute difference.
    const Rect r(std::min(marquee.from.x, marquee.to.x), std::min(marquee.from.y, marquee.to.y),
                 std::abs(marquee.to.x - marquee.from.x), std::abs(marquee.to.y - marquee.from.y));
    painter.save();
    QPen pen(Qt::white, 1);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f));
    painter.drawRect(viewRect(r));
    painter.restore();
}

// Expects widget coordinates and leaves the painter's pen and brush changed; callers wrap it in
// save and restore.
void CanvasView::drawHandle(QPainter& painter, QPointF at)
{
    const QRectF circle(at.x() - handleDiameter / 2, at.y() - handleDiameter / 2, handleDiameter, handleDiameter);
    // A soft ring under the handle keeps it visible on light pictures.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f));
    painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(circle);
    painter.setPen(QPen(accent(), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the 1.5 pen width keeps the coloured ring inside the white disc.
    painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
}

void CanvasView::drawSelection(QPainter& painter, const Annotation& item)
{
    const double s = m_state->document().pointScale;
    painter.save();
    // Linear marks get handles only, since a box around a slanted line would say little about its
    // shape.
    if (!item.isLinear()) {
        QRectF outline = viewRect(item.bounds(s));
        // Added in widget pixels after the mapping, so the gap around letters and counters stays 3
        // pixels at any zoom.
        if (item.kind == Kind::text || item.kind == Kind::counter)
            outline.adjust(-3, -3, 3, 3);
        QPen pen(accent(), 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(outline);
    }
    for (const auto& [handle, point] : item.handles(s))
        drawHandle(painter, viewPoint(point));
    painter.restore();
}

void CanvasView::drawCropOverlay(QPainter& painter, const QRectF& draft)
{
    painter.save();
    QPainterPath dim;
    // With the odd-even rule the draft, lying inside the widget's rectangle, is covered twice and
    // stays clear, while the area around it is dimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    dim.addRect(draft);
    painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.55f));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 1));
    // Two lines each way cut the draft into thirds: with left 30 and width 90 the vertical ones
    // stand at 60 and 90.
    for (int k = 1; k <= 2; ++k) {
        const double x = draft.left() + draft.width() * k / 3;
        const double y = draft.top() + draft.height() * k / 3;
        painter.drawLine(QPointF(x, draft.top()), QPointF(x, draft.bottom()));
        painter.drawLine(QPointF(draft.left(), y), QPointF(draft.right(), y));
    }
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(draft);
    // The box is already in widget coordinates, so the handle positions computed from it are drawn
    // without viewPoint.
    const Rect box(draft.x(), draft.y(), draft.width(), draft.height());
    for (ResizeHandle h : boxHandles) {
        const Point p = Geometry::handlePosition(box, h);
        drawHandle(painter, QPointF(p.x, p.y));
    }
    painter.restore();
}

void CanvasView::updateCursor()
{
    if (m_state->cropDraft())
        setCursor(Qt::CrossCursor);
    else if (m_state->tool() == EditorTool::select)
        setCursor(Qt::ArrowCursor);
    else if (m_state->tool() == EditorTool::text)
        setCursor(Qt::IBeamCursor);
    else
        setCursor(Qt::CrossCursor);
}

// ---- pointer

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        press(event, 1);
}

// Qt reports the second press of a double click through this event; the count of 2 is what lets
// press open a text mark for editing under any tool.
void CanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        press(event, 2);
}

// Tries targets in a fixed order: the crop frame, the selected mark's handles, a mark under the
// pointer, then the current tool on empty ground. Handles come before the hit test so that a
// handle lying over another mark still resizes the selected one.
void CanvasView::press(QMouseEvent* event, int clickCount)
{
    setFocus(Qt::MouseFocusReason);
    // Must come before anything else reads the document: ending the edit can remove an empty mark,
    // and it closes the interactive change before a new one is opened.
    if (m_textView)
        endTextEditing();
    const Point p = imagePoint(event->position());
    if (const auto& draft = m_state->cropDraft()) {
        pressInCrop(p, *draft);
        return;
    }
    const AnnotationDocument& document = m_state->document();
    const double s = document.pointScale;
    if (const Annotation* selected = m_state->selectedItem()) {
        if (const auto h = handle(p, selected->handles(s))) {
            m_state->beginInteractiveChange();
            // Keeps a copy of the mark as it was at the press; dragTo works each new shape out
            // from that copy.
            m_drag = Resize{selected->id, *selected, *h};
            return;
        }
    }
    if (const auto hit = document.hitTest(p)) {
        const Annotation* item = document.item(*hit);
        const EditorTool tool = m_state->tool();
        // A mark of another kind is grabbed only if it is already selected. With a rectangle tool,
        // pressing on an unselected arrow therefore falls through and starts a rectangle on top of
        // it.
        const bool taken = tool == EditorTool::select || EditorTools::kind(tool) == item->kind ||
                           m_state->selection() == *hit;
        if (taken) {
            m_state->setSelection(*hit);
            if (item->kind == Kind::text && (tool == EditorTool::text || clickCount == 2)) {
                beginTextEditing(*hit, false);
                return;
            }
            m_state->beginInteractiveChange();
            m_drag = Move{*hit, *item, p};
            return;
        }
    }
    m_state->setSelection(std::nullopt);
    pressWithTool(p);
}

void CanvasView::pressInCrop(Point p, const Rect& draft)
{
    // A throwaway rectangle mark, never added to the document, lends its handle positions to the
    // hit test.
    const Annotation box = Annotation::make(Kind::rectangle, draft, AnnotationStyle{});
    if (const auto h = handle(p, box.handles(1)))
        m_drag = Crop{draft, *h, p};
    else if (draft.contains(p))
        m_drag = Crop{draft, std::nullopt, p};
    else
        m_drag = Crop{Rect(p.x, p.y, 0, 0), ResizeHandle::bottomRight, p};
}

// Call it only after beginInteractiveChange, so that adding the mark and shaping it belong to one
// change.
void CanvasView::appendLive(Annotation mark)
{
    m_state->editLive([&](AnnotationDocument& document) { document.items.push_back(std::move(mark)); });
}

void CanvasView::pressWithTool(Point p)
{
    const EditorTool tool = m_state->tool();
    const std::optional<Kind> kind = EditorTools::kind(tool);
    if (!kind)
        return;
    const AnnotationStyle style = m_state->style();
    const double s = m_state->document().pointScale;
    if (*kind == Kind::redact) {
        // Returns before an interactive change is opened: the marquee touches nothing in the
        // document until release, when redact makes one ordinary edit.
        m_drag = Marquee{p, p};
        return;
    }
    m_state->beginInteractiveChange();
    if (*kind == Kind::text) {
        const double f = style.fontSize * s;
        const Point k = textOffset(style.textStyle);
        const Point start{p.x - k.x * f, p.y - k.y * f - 0.6 * f};
        const Annotation mark = Annotation::make(Kind::text, Rect(start.x, start.y, p.x - start.x, p.y - start.y), style);
        appendLive(mark);
        m_state->setSelection(mark.id);
        // Passing true tells beginTextEditing that the change is already open, so inserting the
        // mark and typing its text stay one change.
        beginTextEditing(mark.id, true);
        return;
    }
    Annotation mark = Annotation::make(*kind, Rect(p.x, p.y, 0, 0), style);
    if (*kind == Kind::counter) {
        // The override serves one counter: it is read here and cleared on the next line, so later
        // counters don't repeat it.
        mark.counterValue = m_state->nextCounterOverride();
        m_state->setNextCounterOverride(std::nullopt);
        appendLive(mark);
        m_state->setSelection(mark.id);
        m_drag = Counter{mark.id};
        return;
    }
    // Freehand marks collect points; a highlighter of another shape is drawn as a box through
    // Create and may snap to text on release.
    const bool freehand =
        *kind == Kind::pencil || (*kind == Kind::highlighter && style.highlighterShape == HighlighterShape::freehand);
    if (freehand) {
        mark.points = {p};
        appendLive(mark);
        m_drag = Pencil{mark.id};
        return;
    }
    appendLive(mark);
    m_drag = Create{mark.id, p};
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    // A press that opened the inline editor or had no tool to use leaves m_drag empty, and dragTo
    // dereferences it without checking.
    if (m_drag && (event->buttons() & Qt::LeftButton))
        dragTo(imagePoint(event->position()), event->modifiers() & Qt::ShiftModifier);
}

// Applies the pointer's current position to the drag in progress. Shift is read again on each
// move, so it can be pressed or let go halfway.
void CanvasView::dragTo(Point p, bool shift)
{
    const double s = m_state->document().pointScale;
    // Looks the mark up first and skips the edit if it has gone, because the lambda dereferences
    // the result of item().
    const auto change = [&](const QUuid& id, const std::function<void(Annotation&)>& edit) {
        if (!m_state->document().item(id))
            return;
        m_state->editLive([&](AnnotationDocument& document) { edit(*document.item(id)); });
    };
    std::visit(
        [&](auto& drag) {
            using T = std::decay_t<decltype(drag)>;
            if constexpr (std::is_same_v<T, Create>) {
                const Annotation* mark = m_state->document().item(drag.id);
                if (!mark)
                    return;
                Point e = p;
                if (shift)
                    e = mark->isLinear() ? Geometry::snapped(p, drag.origin) : squared(p, drag.origin);
                change(drag.id, [&](Annotation& m) { m.end = e; });
            } else if constexpr (std::is_same_v<T, Pencil>) {
                const Annotation* mark = m_state->document().item(drag.id);
                if (!mark || mark->points.empty())
                    return;
                // Shift throws away the stroke so far and leaves a straight line from its first
                // point. Once Shift is up again, new points continue from the end of that line.
                if (shift && mark->kind == Kind::highlighter) {
                    const Point first = mark->points.front();
                    change(drag.id, [&](Annotation& m) { m.points = {first, Geometry::snapped(p, first)}; });
                } else if (distance(mark->points.back(), p) >= s) {
                    change(drag.id, [&](Annotation& m) { m.points.push_back(p); });
                }
            } else if constexpr (std::is_same_v<T, Counter>) {
                const Annotation* mark = m_state->document().item(drag.id);
                if (!mark)
                    return;
                const Point e = shift ? Geometry::snapped(p, mark->start) : p;
                // The pointer appears only beyond 1.5 radii, so a slightly shaky click leaves a
                // plain counter: for radius 20 it takes more than 30 units. Coming back inside
                // removes it again.
                const bool far = distance(mark->start, e) > 1.5 * mark->counterRadius(s);
                if (far && mark->pointer != e)
                    change(drag.id, [&](Annotation& m) { m.pointer = e; });
                else if (!far && mark->pointer)
                    change(drag.id, [&](Annotation& m) { m.pointer.reset(); });
            } else if constexpr (std::is_same_v<T, Move>) {
                // The offset is measured from the press and applied to the original copy, so
                // rounding can't add up and Shift can change the axis mid-drag. On an exact
                // diagonal Shift picks the vertical.
                Vector d{p.x - drag.from.x, p.y - drag.from.y};
                if (shift)
                    d = std::abs(d.dx) > std::abs(d.dy) ? Vector{d.dx, 0} : Vector{0, d.dy};
                Annotation moved = drag.original;
                moved.move(d);
                change(drag.id, [&](Annotation& m) { m = moved; });
            } else if constexpr (std::is_same_v<T, Resize>) {
                const Annotation resized = drag.original.resized(drag.handle, p, shift, s);
                change(drag.id, [&](Annotation& m) { m = resized; });
            } else if constexpr (std::is_same_v<T, Marquee>) {
                drag.to = p;
                // The marquee lives in m_drag and not in the document, so no edit takes place and
                // the repaint is asked for here.
                update();
            } else if constexpr (std::is_same_v<T, Crop>) {
                const Rect image = m_state->document().imageBounds();
                Rect r;
                if (!drag.handle) {
                    const Rect& o = drag.original;
                    // Limits the shift so the whole draft stays in the image at its full size. For
                    // an image from 0 to 100 and a draft from 20 to 60, dx is held between -20 and
                    // 40, and a drag of 70 moves it by 40.
                    const double dx =
                        std::min(std::max(p.x - drag.from.x, image.minX() - o.minX()), image.maxX() - o.maxX());
                    const double dy =
                        std::min(std::max(p.y - drag.from.y, image.minY() - o.minY()), image.maxY() - o.maxY());
                    r = o.offsetBy(dx, dy);
                } else {
                    r = Geometry::resize(drag.original, *drag.handle, p);
                    // A draft just started outside the old one has no size and so no ratio to
                    // keep; Shift does nothing there.
                    if (shift && drag.original.width() > 0 && drag.original.height() > 0)
                        r = Geometry::keepAspect(r, drag.original, *drag.handle);
                }
                // Dragging a handle past the opposite side can turn the box inside out, so it is
                // put upright before being cut to the image.
                m_state->updateCropDraft(r.standardized().intersection(image));
            }
        },
        *m_drag);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        release(event->modifiers() & Qt::AltModifier);
}

void CanvasView::release(bool option)
{
    if (!m_drag)
        return;
    // The drag is taken out and cleared before the edits below, so whatever they set off already
    // finds no live mark.
    const Drag drag = std::move(*m_drag);
    m_drag.reset();
    const double s = m_state->document().pointScale;
    std::visit(
        [&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, Create>) {
                finishCreate(d.id, option);
            } else if constexpr (std::is_same_v<T, Pencil>) {
                const Annotation* mark = m_state->document().item(d.id);
                if (!mark)
                    return;
                const Rect span = boundingRect(mark->points);
                // A highlighter stroke under 2 points in both directions is treated as a stray
                // click and removed. A pencil dot of that size stays.
                if (mark->kind == Kind::highlighter && span.width() < 2 * s && span.height() < 2 * s) {
                    m_state->editLive([&](AnnotationDocument& document) { document.remove(d.id); });
                } else {
                    m_state->setSelection(d.id);
                }
                m_state->endInteractiveChange();
            } else if constexpr (std::is_same_v<T, Marquee>) {
                redact(Rect(std::min(d.from.x, d.to.x), std::min(d.from.y, d.to.y), std::abs(d.to.x - d.from.x),
                            std::abs(d.to.y - d.from.y)));
            } else if constexpr (std::is_same_v<T, Crop>) {
                const auto& draft = m_state->cropDraft();
                // A draft under 2 units on either side is too small to use, so it goes back to the
                // document's current crop, cut to the image.
                if (draft && (draft->width() < 2 || draft->height() < 2)) {
                    const AnnotationDocument& document = m_state->document();
                    m_state->updateCropDraft(document.effectiveCrop().standardized().intersection(document.imageBounds()));
                }
            } else {
                // Counter, Move and Resize did their work during the drag; only the change has to
                // be closed.
                m_state->endInteractiveChange();
            }
        },
        drag);
    update();
}

void CanvasView::finishCreate(const QUuid& id, bool option)
{
    const Annotation* mark = m_state->document().item(id);
    if (!mark)
        return;
    const double s = m_state->document().pointScale;
    // Boxes are dropped only when both sides are short: at point scale 1 a 200 by 1 box stays and
    // a 2 by 2 box goes. Lines are judged by length.
    const bool tooSmall = mark->isLinear() ? distance(mark->start, mark->end) < 3 * s
                                           : mark->rect().width() < 3 * s && mark->rect().height() < 3 * s;
    if (tooSmall) {
        // Removal comes before the change is closed, so the mark's arrival and departure fall in
        // the same change.
        m_state->editLive([&](AnnotationDocument& document) { document.remove(id); });
        m_state->endInteractiveChange();
        return;
    }
    // Alt reverses whatever the setting says: the ends are swapped when exactly one of the two is
    // on, and left alone when both or neither are.
    if (mark->kind == Kind::arrow && AnnotateOptions::inverseArrowDirection() != option) {
        m_state->editLive([&](AnnotationDocument& document) {
            Annotation& arrow = *document.item(id);
            std::swap(arrow.start, arrow.end);
        });
    }
    if (mark->kind == Kind::highlighter && !option) {
        const std::vector<Rect> boxes = m_state->textBoxes().value_or(std::vector<Rect>{});
        // No value from the detector keeps the box as drawn, as does holding Alt. A value replaces
        // it with one mark per rectangle, and an empty list therefore removes it.
        if (const auto rects = m_detectors.highlightRects(mark->rect(), boxes, s)) {
            std::vector<Annotation> marks;
            for (const Rect& r : *rects)
                marks.push_back(Annotation::make(Kind::highlighter, r, mark->style));
            m_state->editLive([&](AnnotationDocument& document) {
                const auto index = document.index(id);
                if (!index)
                    return;
                // The new marks go in where the old one was, which keeps the stacking order. The
                // index stays valid after the erase, even if the mark was last, since it then
                // equals the end.
                document.items.erase(document.items.begin() + std::ptrdiff_t(*index));
                document.items.insert(document.items.begin() + std::ptrdiff_t(*index), marks.begin(), marks.end());
            });
            // Only one id can be selected, so a highlight split over several rectangles leaves
            // nothing selected.
            m_state->setSelection(marks.size() == 1 ? std::optional(marks.front().id) : std::nullopt);
            m_state->endInteractiveChange();
            return;
        }
    }
    m_state->setSelection(id);
    m_state->endInteractiveChange();
}

// The detectors choose what to cover from the marquee and the known text boxes. They are asked
// even for a plain click, whose rectangle has no size; the minimum size applies only to the
// fallback.
void CanvasView::redact(const Rect& rect)
{
    const double s = m_state->document().pointScale;
    const std::vector<Rect> boxes = m_state->textBoxes().value_or(std::vector<Rect>{});
    std::vector<Annotation> marks;
    for (const Rect& r : m_detectors.redactions(rect, boxes, s))
        marks.push_back(Annotation::make(Kind::redact, r, redactionStyle()));
    if (marks.empty()) {
        // With nothing detected, the marquee itself is covered, provided both sides reach 4
        // points: 8 image units at point scale 2.
        if (rect.width() < 4 * s || rect.height() < 4 * s)
            return;
        marks.push_back(Annotation::make(Kind::redact, rect, redactionStyle()));
    }
    // No interactive change is open here, so this is edit and not editLive, with the marks added
    // in one call.
    m_state->edit([&](AnnotationDocument& document) {
        document.items.insert(document.items.end(), marks.begin(), marks.end());
    });
}

// ---- keys

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    const AnnotationDocument& document = m_state->document();
    const bool cropMode = m_state->cropDraft().has_value();
    // One point per press, ten with Shift: at point scale 2 that is 2 or 20 image units.
    const double step = (event->modifiers() & Qt::ShiftModifier ? 10 : 1) * document.pointScale;
    const bool selected = m_state->selection().has_value();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cropMode)
            m_state->applyCrop();
        else if (m_delegate)
            m_delegate->canvasDone();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        m_state->deleteSelection();
        return;
    case Qt::Key_Escape:
        if (cropMode)
            m_state->updateCropDraft(std::nullopt);
        else
            m_state->setSelection(std::nullopt);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (selected) {
            const int key = event->key();
            m_state->nudgeSelection(Vector{key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0,
                                           key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0});
            return;
        }
        break;
    default:
        break;
    }

    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) || event->text().isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Tool letters are Latin whatever layout types.
    const int key = platform::latinKey(*event);
    // Keys outside Latin-1 fall back to the typed text, whose first character exists because empty
    // text was turned away above.
    const QChar c = key < 0x100 ? QChar(key).toLower() : event->text().front().toLower();
    // While cropping, c is the only letter let through; others are dropped so the tool can't
    // change under the draft.
    if (cropMode && c != u'c')
        return;
    // Tools are matched before c, b and i, so a tool given one of those letters would hide the
    // command.
    for (EditorTool tool : EditorTools::allCases) {
        if (EditorTools::shortcut(tool) == c) {
            m_state->setTool(tool);
            return;
        }
    }
    if (c == u'c' || c == u'b' || c == u'i') {
        if (m_delegate) {
            if (c == u'c')
                m_delegate->canvasToggleCrop();
            else if (c == u'b')
                m_delegate->canvasShowBackground();
            else
                m_delegate->canvasAddImage();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- inline text

void CanvasView::beginTextEditing(const QUuid& id, bool isNew)
{
    const Annotation* item = m_state->document().item(id);
    if (!item)
        return;
    if (!isNew)
        m_state->beginInteractiveChange();
    m_state->setEditingTextID(id);
    auto* view = new InlineTextView(this);
    // Filled before textChanged is connected, so loading the text doesn't write it straight back
    // to the document.
    view->setPlainText(item->text);
    view->installEventFilter(this);
    connect(view, &InlineTextView::textChanged, this, &CanvasView::textChanged);
    m_textView = view;
    // Runs after the id and m_textView are set, since it returns early without them, and before
    // show, so the editor appears in its final place.
    syncTextView();
    view->show();
    view->setFocus(Qt::OtherFocusReason);
    view->selectAll();
    update();
}

void CanvasView::syncTextView()
{
    if (!m_textView || !m_state->editingTextID())
        return;
    const Annotation* item = m_state->document().item(*m_state->editingTextID());
    if (!item)
        return;
    const double s = m_state->document().pointScale;
    // Font size in image units; the zoom is applied separately wherever a widget size is needed.
    const double f = item->style.fontSize * s;
    const QFont font = TextLayout::font(f * m_magnification, *m_textView);
    if (m_textView->font() != font) {
        m_textView->setFont(font);
        m_textView->document()->setDefaultFont(font);
    }

    m_textView->setCaretColor(caretColor(item->style));

    const Point k = textOffset(item->style.textStyle);
    const QPointF origin = viewPoint(Point{item->start.x + f * k.x, item->start.y + f * k.y});
    const Size text = TextLayout::textSize(item->text, item->style, s);
    // One extra font size of width leaves room for the caret and the next letter, and the minimum
    // height keeps a line for empty text: f = 20 at zoom 2 gives at least 48 pixels. The text
    // measured is the document's, not the widget's.
    const QSizeF size((text.width + f) * m_magnification, std::max(text.height, 1.2 * f) * m_magnification);
    // A widget stands on whole points: the nearest one keeps the caret within half a point of the
    // rendered letters.
    m_textView->setGeometry(QRect(origin.toPoint(), QSize(int(std::ceil(size.width())), int(std::ceil(size.height())))));
}

void CanvasView::textChanged()
{
    if (!m_textView || !m_state->editingTextID())
        return;
    const QUuid id = *m_state->editingTextID();
    if (!m_state->document().item(id))
        return;
    // The document receives the full text on each change, as a live edit within the change opened
    // when editing began.
    const QString text = m_textView->toPlainText();
    m_state->editLive([&](AnnotationDocument& document) { document.item(id)->text = text; });
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the key before the editor sees it; false lets the editor type it as
    // usual.
    if (watched == m_textView && event->type() == QEvent::KeyPress)
        return textKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool CanvasView::textKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        endTextEditing();
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
            // Inserted by hand so that Shift and Alt both give the same plain line break.
            m_textView->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        // Command-Return finishes the whole editor; the window's key handling sees it first.
        if (event->modifiers() & Qt::ControlModifier)
            return false;
        endTextEditing();
        return true;
    }
    return false;
}

// Closes the inline editor, drops a mark left blank and ends the interactive change. It can be
// called from the editor's own key handling, from a press or from outside, and does nothing when
// no editor is open.
void CanvasView::endTextEditing()
{
    if (!m_textView)
        return;
    InlineTextView* view = m_textView;
    // Cleared before the widget is hidden, so a nested call caused by the focus moving returns at
    // once.
    m_textView = nullptr;
    const std::optional<QUuid> id = m_state->editingTextID();
    m_state->setEditingTextID(std::nullopt);
    view->removeEventFilter(this);
    view->disconnect(this);
    view->hide();
    // Deletion has to wait: on Escape or Return this runs inside the delivery of the editor's own
    // key event.
    view->deleteLater();
    if (id) {
        // Spaces and line breaks alone count as blank. An older mark whose text was wiped is
        // removed as well, still within the open change.
        if (const Annotation* item = m_state->document().item(*id); item && item->text.trimmed().isEmpty()) {
            m_state->editLive([&](AnnotationDocument& document) { document.remove(*id); });
            m_state->setSelection(std::nullopt);
        }
    }
    m_state->endInteractiveChange();
    setFocus(Qt::OtherFocusReason);
    update();
}

} // namespace pelmot
