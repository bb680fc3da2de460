#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"
#include "Quillmark/Selection/WindowInfo.h"

#include <memory>
#include <optional>
#include <vector>

namespace pelmot {

class MouseTap;
class SettingsStore;

// What a selection is for; it decides the overlay's tools and the form of its answer.
enum class SelectionPurpose { screenshot, recording, text, scrolling, allInOne };

// The buttons of the all-in-one toolbar.
enum class AllInOneAction { area, fullscreen, window, scrolling, timer, text, recording };

// What the overlay answers when the user confirms. Rectangles are global points, y up.
struct SelectionOutcome {
    enum class Kind { area, window, screen, record, allInOne };

    Kind kind = Kind::area;
    // The selected rectangle; for a window the window's frame.
    Rect rect;
    WindowInfo window;
    // For `record`: convert the recording to GIF.
    bool gif = false;
    AllInOneAction action = AllInOneAction::area;

    static SelectionOutcome area(Rect rect) { return {Kind::area, rect, {}, false, AllInOneAction::area}; }
    static SelectionOutcome screen(Rect rect) { return {Kind::screen, rect, {}, false, AllInOneAction::area}; }
    static SelectionOutcome picked(WindowInfo window)
    {
        return {Kind::window, window.frame, window, false, AllInOneAction::area};
    }
    static SelectionOutcome record(Rect rect, bool gif) { return {Kind::record, rect, {}, gif, AllInOneAction::area}; }
    static SelectionOutcome allInOne(AllInOneAction action, Rect rect)
    {
        return {Kind::allInOne, rect, {}, false, action};
    }

    // Whether the overlay sounded the shutter as it closed with this outcome.
    bool isStill(SelectionPurpose purpose) const;

    bool operator==(const SelectionOutcome&) const = default;
};

struct OverlayOptions {
    bool crosshairLines = false;
    bool magnifier = false;
    // The frozen pictures of the screens taken before the overlay opened.
    std::vector<Backdrop> backdrops;
    // Show the backdrops in place of the live screen.
    bool freeze = false;
    std::optional<Rect> initialArea;
    SettingsStore* settings = nullptr;
    // The pointer, held by whoever asked for the selection since before the pictures were taken:
    // a press made meanwhile waits there, and the selection takes it over as it opens.
    std::weak_ptr<MouseTap> pointer;
};

} // namespace pelmot
