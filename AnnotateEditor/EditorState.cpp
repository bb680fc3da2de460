/*
 * Holds the document being edited and builds its undo history by comparing snapshots. A single
 * edit takes a snapshot, mutates, records and then notifies; a drag or typing runs as
 * beginInteractiveChange, a series of editLive calls and endInteractiveChange, which records them
 * as one step. Undo and redo share one routine that passes snapshots between two stacks.
 * Selection, tool, style and crop draft lie outside the snapshots, so changing them alone makes no
 * undo step.
 */
#include "AnnotateEditor/EditorState.h"

#include <utility>

namespace pelmot {

namespace {
double area(const Rect& rect) { return rect.width() * rect.height(); }

// Whether most of `region` is already obscured by one of `obscured`.
bool isCovered(const Rect& region, const std::vector<Rect>& obscured)
{
    // Overlaps are not added up: for a region of 100 × 20 a single rectangle must overlap at least
    // 1800 of the 2000, and two that cover half each do not count.
    for (const Rect& other : obscured) {
        if (region.intersects(other) && area(region.intersection(other)) >= 0.9 * area(region))
            return true;
    }
    return false;
}
} // namespace

// Members are initialized in the order of their declaration, so m_document must stay declared
// before m_saved, whose snapshot() reads it. A new state therefore has no unsaved changes.
EditorState::EditorState(AnnotationDocument document, EditorPreferences prefs)
    : m_document(std::move(document)), m_tool(prefs.tool()), m_style(prefs.style()), m_prefs(prefs),
      m_saved(snapshot())
{
}

void EditorState::addObserver(Observer observer) { m_observers.push_back(std::move(observer)); }

void EditorState::notify(Change change)
{
    // A copy, because an observer may add another one while it is being called.
    const std::vector<Observer> observers = m_observers;
    for (const Observer& observer : observers)
        observer(change);
}

void EditorState::setSelection(std::optional<QUuid> selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    notify(Change::selection);
}

const Annotation* EditorState::selectedItem() const
{
    return m_selection ? m_document.item(*m_selection) : nullptr;
}

void EditorState::setTool(EditorTool tool)
{
    if (tool == m_tool)
        return;
    // Set before the selection is dropped, so that observers told of the selection already read
    // the new tool.
    m_tool = tool;
    m_prefs.setTool(tool);
    // Only the select tool works on the selection; drawing tools start from a clean slate.
    if (tool != EditorTool::select)
        setSelection(std::nullopt);
    notify(Change::tool);
}

void EditorState::updateCropDraft(std::optional<Rect> draft)
{
    m_cropDraft = draft;
    notify(Change::mode);
}

void EditorState::setTextBoxes(std::optional<std::vector<Rect>> boxes)
{
    m_textBoxes = std::move(boxes);
    notify(Change::mode);
}

EditorState::Snapshot EditorState::snapshot() const
{
    return {m_document.items, m_document.cropRect, m_document.background};
}

void EditorState::record(Snapshot before)
{
    // An edit that changed nothing leaves both stacks alone: it costs no undo step and keeps what
    // can be redone.
    if (before == snapshot())
        return;
    m_undoStack.push_back(std::move(before));
    // The redo snapshots followed from the state that was just changed, so they no longer apply.
    m_redoStack.clear();
}

void EditorState::edit(const Mutation& mutation)
{
    Snapshot before = snapshot();
    mutation(m_document);
    record(std::move(before));
    notify(Change::document);
}

void EditorState::editLive(const Mutation& mutation)
{
    mutation(m_document);
    notify(Change::document);
}

void EditorState::beginInteractiveChange()
{
    if (!m_pending)
        m_pending = snapshot();
}

void EditorState::endInteractiveChange()
{
    // Begins are not counted: the first end closes the change and further ends do nothing.
    if (!m_pending)
        return;
    // Moving the value out does not empty the optional; the reset does, and without it the next
    // begin would keep the moved-from snapshot.
    Snapshot before = std::move(*m_pending);
    m_pending.reset();
    record(std::move(before));
}

void EditorState::undo()
{
    // An undo pressed mid-drag first records the drag, so that it is the drag that is undone.
    endInteractiveChange();
    travel(m_undoStack, m_redoStack);
}

void EditorState::redo() { travel(m_redoStack, m_undoStack); }

void EditorState::travel(std::vector<Snapshot>& from, std::vector<Snapshot>& to)
{
    if (from.empty())
        return;
    Snapshot target = std::move(from.back());
    from.pop_back();
    // With A and B stacked and C on screen, undo puts C on the redo stack and shows B, leaving A.
    // This bypasses record(), which would clear the redo stack.
    to.push_back(snapshot());
    restore(std::move(target));
}

void EditorState::restore(Snapshot snapshot)
{
    m_document.items = std::move(snapshot.items);
    m_document.cropRect = snapshot.cropRect;
    m_document.background = std::move(snapshot.background);
    // Checked against the restored marks, and before the document change is reported, so its
    // observers do not meet a selection that the step has removed.
    if (m_selection && !m_document.item(*m_selection))
        setSelection(std::nullopt);
    notify(Change::document);
}

void EditorState::add(Annotation item, bool select)
{
    // Read before the mark is moved into the document. The mark goes in first and is selected
    // afterwards, so that selectedItem() finds it when the selection is reported.
    const QUuid id = item.id;
    edit([&](AnnotationDocument& document) { document.items.push_back(std::move(item)); });
    if (select)
        setSelection(id);
}

void EditorState::deleteSelection()
{
    if (!m_selection)
        return;
    const QUuid id = *m_selection;
    edit([&](AnnotationDocument& document) { document.remove(id); });
    setSelection(std::nullopt);
}

void EditorState::nudgeSelection(Vector by)
{
    if (!m_selection)
        return;
    const QUuid id = *m_selection;
    edit([&](AnnotationDocument& document) {
        // Looked up by id in the document being changed; if the mark is gone nothing changes and
        // no undo step is made.
        if (Annotation* item = document.item(id))
            item->move(by);
    });
}

void EditorState::beginCrop()
{
    // A drag still open becomes its own undo step before crop mode starts.
    endInteractiveChange();
    setSelection(std::nullopt);
    m_cropDraft = m_document.effectiveCrop();
    notify(Change::mode);
}

void EditorState::applyCrop()
{
    if (!m_cropDraft)
        return;
    const Rect draft = *m_cropDraft;
    // Cleared before the edit, so that observers of the document change already find crop mode
    // over.
    m_cropDraft.reset();
    const Rect image = m_document.imageBounds();
    const Rect crop = draft.integral().intersection(image);
    // In an 800 × 600 image a draft reaching 5 pixels beyond every edge is clipped to the whole
    // image, and is stored as no crop rather than as one that removes nothing.
    const bool meansNoCrop = crop.isNull() || crop.width() < 2 || crop.height() < 2 || crop == image;
    edit([&](AnnotationDocument& document) {
        document.cropRect = meansNoCrop ? std::nullopt : std::optional<Rect>(crop);
    });
    notify(Change::mode);
}

int EditorState::addBlurRegions(const std::vector<Rect>& rects, double padding)
{
    std::vector<Rect> obscured;
    for (const Annotation& item : m_document.items) {
        // Only pixelate marks count as obscuring here; a redact mark does not keep a region from
        // being added.
        if (item.kind == Annotation::Kind::pixelate)
            obscured.push_back(item.rect());
    }
    const Rect image = m_document.imageBounds();
    std::vector<Annotation> made;
    for (const Rect& rect : rects) {
        // A 20 × 10 rectangle with padding 3 grows to 26 × 16 and is then clipped to the image, so
        // one lying wholly outside is skipped below.
        const Rect region = rect.standardized().insetBy(-padding, -padding).intersection(image);
        if (region.isNull() || region.width() < 1 || region.height() < 1 || isCovered(region, obscured))
            continue;
        made.push_back(Annotation::make(Annotation::Kind::pixelate, region, m_style));
        // Regions made in this call count too, so a rectangle given twice yields one mark.
        obscured.push_back(region);
    }
    if (made.empty())
        return 0;
    edit([&](AnnotationDocument& document) {
        document.items.insert(document.items.end(), made.begin(), made.end());
    });
    return int(made.size());
}

void EditorState::setCounterNumber(long long number)
{
    const long long wanted = std::max(number, 1LL);
    const Annotation* selected = selectedItem();
    if (selected && selected->kind == Annotation::Kind::counter) {
        const QUuid id = selected->id;
        edit([&](AnnotationDocument& document) {
            // Cleared first, so that counterNumber() gives the running number and not the old
            // explicit one. Where the running number is 3, asking for 3 stores nothing and asking
            // for 7 stores 7.
            document.item(id)->counterValue.reset();
            // Stored only where the running numbering would not give the number anyway, since an
            // explicit value also pins the numbers of the counters after it.
            if (document.counterNumber(id) != wanted)
                document.item(id)->counterValue = wanted;
        });
        return;
    }
    // Likewise no override is kept when the next counter would get the wanted number anyway. The
    // override is not part of a snapshot, so undo does not touch it.
    m_nextCounterOverride = wanted == m_document.nextCounterNumber() ? std::nullopt : std::optional<long long>(wanted);
    notify(Change::style);
}

void EditorState::updateStyle(const StyleMutation& mutation)
{
    const AnnotationStyle old = m_style;
    mutation(m_style);
    // Only the saving and the report depend on a real change; the selected mark is still updated
    // below, since its style may differ from the current one.
    if (m_style != old) {
        m_prefs.setStyle(m_style);
        notify(Change::style);
    }
    const Annotation* selected = selectedItem();
    // A redaction keeps its own look: style picks never reach it.
    if (!selected || selected->kind == Annotation::Kind::redact)
        return;
    const QUuid id = selected->id;
    // The mutation is applied to the mark's own style instead of copying m_style over it, so the
    // fields it leaves alone keep the mark's values.
    edit([&](AnnotationDocument& document) { mutation(document.item(id)->style); });
}

} // namespace pelmot
