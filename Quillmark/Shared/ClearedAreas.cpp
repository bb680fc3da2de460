/*
 * Keeps a table of held screen areas and calls the owner's callback whenever an area is added or
 * released. Each hold refers to the table weakly, so it may outlive the owner and then releases
 * nothing.
 */
#include "Quillmark/Shared/ClearedAreas.h"

#include <algorithm>
#include <utility>

namespace pelmot {

struct ClearedAreas::Hold::State {
    std::function<bool()> keepOut;
    std::map<int, Rect> areas;
    int lastId = 0;
};

ClearedAreas::ClearedAreas(std::function<bool()> keepOut)
    : m_state(std::make_shared<Hold::State>())
{
    m_state->keepOut = std::move(keepOut);
}

ClearedAreas::Hold ClearedAreas::hold(const Rect& area)
{
    // Numbers start at 1, which leaves 0 to mark a hold that has nothing to release.
    const int id = ++m_state->lastId;
    // Entered before the callback runs, so that the callback finds the new area when it asks
    // `meets`.
    m_state->areas.emplace(id, area);
    return Hold(m_state, id, m_state->keepOut());
}

bool ClearedAreas::meets(const Rect& frame) const
{
    return std::ranges::any_of(m_state->areas, [&](const auto& held) { return held.second.intersects(frame); });
}

ClearedAreas::Hold::Hold(std::weak_ptr<State> state, int id, bool hidAny)
    : m_state(std::move(state))
    , m_id(id)
    , m_hidAny(hidAny)
{
}

ClearedAreas::Hold::Hold(Hold&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
    , m_hidAny(other.m_hidAny)
{
}

ClearedAreas::Hold& ClearedAreas::Hold::operator=(Hold&& other) noexcept
{
    // Releasing first would drop the hold's own area on self-assignment.
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
        m_hidAny = other.m_hidAny;
    }
    return *this;
}

ClearedAreas::Hold::~Hold() { release(); }

void ClearedAreas::Hold::release()
{
    // The owner may have gone first, its windows with it.
    const auto state = m_state.lock();
    const int id = std::exchange(m_id, 0);
    m_state.reset();
    if (!state || id == 0)
        return;
    // Removed before the callback, or the windows would still be kept out of this area.
    state->areas.erase(id);
    state->keepOut();
}

} // namespace pelmot
