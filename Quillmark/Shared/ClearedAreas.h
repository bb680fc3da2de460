#pragma once

#include "Platform/Geometry.h"

#include <functional>
#include <map>
#include <memory>

namespace pelmot {

// The areas of the screen that a capture or a recording takes now, which some floating windows of
// the application keep out of: their owner hides those that stand there or come there, and shows
// them again once no area holds them. An area is held while the object `hold` gave for it lives;
// holds may overlap, as a screenshot taken during a recording does. Main thread.
class ClearedAreas {
public:
    // `keepOut` hides and shows the owner's windows for the areas held now; it returns whether
    // it hid any that showed.
    explicit ClearedAreas(std::function<bool()> keepOut);

    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();

        // Whether taking the area hid a window that showed, so that the screen must repaint there
        // before it is taken.
        bool hidAny() const { return m_hidAny; }

    private:
        friend class ClearedAreas;
        struct State;
        Hold(std::weak_ptr<State> state, int id, bool hidAny);
        void release();

        std::weak_ptr<State> m_state;
        int m_id = 0;
        bool m_hidAny = false;
    };

    // `area` in global points.
    [[nodiscard]] Hold hold(const Rect& area);
    // Whether `frame` (global points) shares some of its area with an area held now.
    bool meets(const Rect& frame) const;

private:
    std::shared_ptr<Hold::State> m_state;
};

} // namespace pelmot
