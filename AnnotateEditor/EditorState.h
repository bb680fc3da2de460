#pragma once

#include "AnnotateEditor/AnnotationDocument.h"
#include "AnnotateEditor/EditorPreferences.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace pelmot {

// The one mutable model of an editor window: the document and everything the window's views share
// while it is edited. Undo works on whole snapshots of the undoable part of the document, so every
// edit, however made, is undone the same way. Main thread only; observers are called synchronously
// from inside the operation that changed the state, after the change is complete.
class EditorState {
public:
    struct Snapshot {
        std::vector<Annotation> items;
        std::optional<Rect> cropRect;
        BackgroundSettings background;
        bool operator==(const Snapshot&) const = default;
    };

    enum class Change { document, selection, tool, style, mode };

    using Observer = std::function<void(Change)>;
    using Mutation = std::function<void(AnnotationDocument&)>;
    using StyleMutation = std::function<void(AnnotationStyle&)>;

    // Starts with the remembered tool and style, without writing anything back.
    EditorState(AnnotationDocument document, EditorPreferences prefs);

    // Observers live as long as the state; one added while a change is being reported hears from
    // the next change on.
    void addObserver(Observer observer);

    const AnnotationDocument& document() const { return m_document; }

    const std::optional<QUuid>& selection() const { return m_selection; }
    void setSelection(std::optional<QUuid> selection);
    // The selected mark, or nothing when none is selected or it is gone.
    const Annotation* selectedItem() const;

    EditorTool tool() const { return m_tool; }
    // Remembers a different tool and drops the selection unless the new tool is `select`.
    void setTool(EditorTool tool);

    // The style new marks get; changed only through updateStyle.
    const AnnotationStyle& style() const { return m_style; }

    // Present exactly while the editor is in crop mode.
    const std::optional<Rect>& cropDraft() const { return m_cropDraft; }
    void updateCropDraft(std::optional<Rect> draft);

    const std::optional<QUuid>& editingTextID() const { return m_editingTextID; }
    void setEditingTextID(std::optional<QUuid> id) { m_editingTextID = id; }

    // Lines of text found in the base image; nothing until recognition has finished.
    const std::optional<std::vector<Rect>>& textBoxes() const { return m_textBoxes; }
    void setTextBoxes(std::optional<std::vector<Rect>> boxes);

    const std::optional<long long>& nextCounterOverride() const { return m_nextCounterOverride; }
    void setNextCounterOverride(std::optional<long long> number) { m_nextCounterOverride = number; }

    // One undo step when the mutation changed the snapshot; reports `document` either way.
    void edit(const Mutation& mutation);
    // Applies and reports a change of a drag or typing in progress, leaving undo to the
    // surrounding interactive change.
    void editLive(const Mutation& mutation);
    // Brackets a change made of many events; nested begins keep the first before-state.
    void beginInteractiveChange();
    void endInteractiveChange();

    void undo();
    void redo();

    Snapshot snapshot() const;
    bool hasUnsavedChanges() const { return snapshot() != m_saved; }
    void markSaved() { m_saved = snapshot(); }
    // What was written is saved; edits made while it was being written are not.
    void markSaved(Snapshot written) { m_saved = std::move(written); }

    void add(Annotation item, bool select);
    void deleteSelection();
    void nudgeSelection(Vector by);
    void beginCrop();
    // Rounds the draft outwards to whole pixels; a draft that leaves less than 2 × 2 pixels of the
    // image, or all of it, means no crop.
    void applyCrop();
    // Adds one obscuring mark per rectangle not already covered on 90 % of its area; returns how
    // many were added, all as one undo step.
    int addBlurRegions(const std::vector<Rect>& rects, double padding);
    // Numbers the selected counter, or else the next counter placed; numbers below 1 count as 1.
    void setCounterNumber(long long number);
    // Changes the current style and the selected mark's, and remembers the style.
    void updateStyle(const StyleMutation& mutation);

private:
    void notify(Change change);
    void record(Snapshot before);
    // Puts back the newest snapshot of `from`, keeping the present one on `to`.
    void travel(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void restore(Snapshot snapshot);

    AnnotationDocument m_document;
    std::optional<QUuid> m_selection;
    EditorTool m_tool;
    AnnotationStyle m_style;
    std::optional<Rect> m_cropDraft;
    std::optional<QUuid> m_editingTextID;
    std::optional<std::vector<Rect>> m_textBoxes;
    std::optional<long long> m_nextCounterOverride;
    std::vector<Observer> m_observers;
    EditorPreferences m_prefs;
    std::vector<Snapshot> m_undoStack;
    std::vector<Snapshot> m_redoStack;
    std::optional<Snapshot> m_pending;
    Snapshot m_saved;
};

} // namespace pelmot
