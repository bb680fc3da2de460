#pragma once

#include "CaptureKit/AreaPreset.h"
#include "CaptureKit/SavedArea.h"
#include "CaptureKit/SavedAreaList.h"
#include "Platform/Geometry.h"
#include "Quillmark/Selection/SelectionOutcome.h"

#include <QObject>

#include <functional>
#include <optional>

namespace pelmot {

class SettingsStore;

// What the presets and saved-areas menus ask the owner of a selection to do.
struct AreaMenuActions {
    std::function<Rect()> rect = [] { return Rect::zero(); };
    // A rectangle as a saved area keeps it: grown to whole device pixels of its screen, and those
    // to whole points.
    std::function<Rect(const Rect&)> asSaved = &SavedAreaList::kept;
    std::function<void(const AreaPreset&)> apply = [](const AreaPreset&) {};
    std::function<void(const SavedArea&)> select = [](const SavedArea&) {};
    std::function<void()> save = [] {};
    std::function<bool(const SavedArea&)> canSelect = [](const SavedArea&) { return false; };
    // Absent where the menu offers no Cancel.
    std::function<void()> cancel;
};

// The link between the selection controller and the toolbars and menus beside the selection:
// the current rectangle, observed, and the controller's operations as callbacks.
class AllInOneModel final : public QObject {
    Q_OBJECT
public:
    explicit AllInOneModel(QObject* parent = nullptr);

    // The selection, or the zero rectangle when there is none.
    Rect rect() const { return m_rect; }
    // Tells observers only when the rectangle really changes.
    void setRect(const Rect& rect);

    SettingsStore* settings = nullptr;
    std::function<void(AllInOneAction)> perform = [](AllInOneAction) {};
    std::function<void(Size)> resize = [](Size) {};
    std::function<void(bool gif)> record = [](bool) {};
    std::function<void()> fullscreen = [] {};
    std::function<void(std::optional<double> ratio)> setAspect = [](std::optional<double>) {};
    AreaMenuActions areaMenu;

signals:
    void rectChanged();

private:
    Rect m_rect;
};

} // namespace pelmot
