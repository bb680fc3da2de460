#pragma once

#include "AnnotateEditor/AnnotationGeometry.h"
#include "AnnotateEditor/CanvasFrameCache.h"
#include "AnnotateEditor/EditorDetectors.h"
#include "AnnotateEditor/EditorState.h"
#include "AnnotateEditor/InlineTextView.h"
#include "AnnotateEditor/RenderCache.h"
#include "AnnotateEditor/RenderLayout.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

namespace pelmot {

// The canvas's requests that need the window around it.
class CanvasViewDelegate {
public:
    virtual ~CanvasViewDelegate() = default;
    virtual void canvasDone() = 0;
    virtual void canvasAddImage() = 0;
    virtual void canvasToggleCrop() = 0;
    virtual void canvasShowBackground() = 0;
};

// The editor's drawing surface. It works in canvas units of one image pixel and is shown at the
// window's magnification: the document is drawn at the view's own resolution, while the editing
// chrome (selection, crop overlay, marquee, text-line hints) keeps its size in screen points. A
// press, drag and release is one undo step; a text mark is typed in place in a text field laid over
// its rendered glyphs, so the user sees exactly what will be saved.
class CanvasView : public QWidget {
    Q_OBJECT
public:
    CanvasView(std::shared_ptr<EditorState> state, EditorDetectors detectors, QWidget* parent = nullptr);
    ~CanvasView() override;

    void setDelegate(CanvasViewDelegate* delegate) { m_delegate = delegate; }

    // Screen points per canvas unit.
    double magnification() const { return m_magnification; }
    void setMagnification(double magnification);
    // The size of the displayed document in canvas units.
    Size canvasSize() const { return m_canvasSize; }

    // Fits the widget to the displayed document; true when its size changed.
    bool syncFrameSize();
    // After every change of the state: size, redraw, the text field and the cursor; true when the
    // widget's size changed.
    bool refresh();

    void beginTextEditing(const QUuid& id, bool isNew);
    void endTextEditing();
    InlineTextView* textView() const { return m_textView; }

    // The crop draft's copy without crop or card while crop mode is on, else the document.
    const AnnotationDocument& displayedDocument() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Create { QUuid id; Point origin; };
    struct Pencil { QUuid id; };
    struct Counter { QUuid id; };
    struct Move { QUuid id; Annotation original; Point from; };
    struct Resize { QUuid id; Annotation original; ResizeHandle handle; };
    struct Marquee { Point from; Point to; };
    struct Crop { Rect original; std::optional<ResizeHandle> handle; Point from; };
    using Drag = std::variant<Create, Pencil, Counter, Move, Resize, Marquee, Crop>;

    RenderLayout layout() const;
    // The widget's size: the canvas at the current magnification.
    void resizeToCanvas();
    Point imagePoint(QPointF widgetPoint) const;
    QPointF viewPoint(Point imagePoint) const;
    QRectF viewRect(const Rect& imageRect) const;
    std::optional<ResizeHandle> handle(Point at, const std::vector<std::pair<ResizeHandle, Point>>& handles) const;
    std::optional<QUuid> liveMark() const;

    void press(QMouseEvent* event, int clickCount);
    void pressInCrop(Point p, const Rect& draft);
    void pressWithTool(Point p);
    void dragTo(Point p, bool shift);
    void release(bool option);
    void finishCreate(const QUuid& id, bool option);
    void redact(const Rect& rect);
    void appendLive(Annotation mark);

    void drawTextHints(QPainter& painter);
    void drawMarquee(QPainter& painter, const Marquee& marquee);
    void drawSelection(QPainter& painter, const Annotation& item);
    void drawCropOverlay(QPainter& painter, const QRectF& draft);
    void drawHandle(QPainter& painter, QPointF at);

    void syncTextView();
    void textChanged();
    bool textKey(QKeyEvent* event);
    void updateCursor();

    std::shared_ptr<EditorState> m_state;
    EditorDetectors m_detectors;
    CanvasViewDelegate* m_delegate = nullptr;
    RenderCache m_cache;
    CanvasFrameCache m_frames;
    std::optional<Drag> m_drag;
    QPointer<InlineTextView> m_textView;
    double m_magnification = 1;
    Size m_canvasSize;
    // The crop-mode copy that displayedDocument() hands out.
    mutable std::optional<AnnotationDocument> m_cropView;
};

} // namespace pelmot
