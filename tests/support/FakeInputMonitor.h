#pragma once

#include "Platform/InputMonitor.h"

#include <map>

namespace pelmot::test {

// Global input events made up by a test: `press` and `type` reach every installed monitor, the
// way the desktop's events would.
class FakeInputMonitor final : public platform::InputMonitor {
public:
    std::optional<Token> addMouseDownMonitor(MouseDownHandler handler) override
    {
        m_mouse.emplace(m_next, std::move(handler));
        return m_next++;
    }
    std::optional<Token> addKeyDownMonitor(KeyDownHandler handler) override
    {
        m_keys.emplace(m_next, std::move(handler));
        return m_next++;
    }
    void removeMonitor(Token token) override
    {
        m_mouse.erase(token);
        m_keys.erase(token);
    }

    void press(const MouseDown& press) const
    {
        for (const auto& [token, handler] : m_mouse)
            handler(press);
    }
    void type(const KeyDown& key) const
    {
        for (const auto& [token, handler] : m_keys)
            handler(key);
    }
    int monitorCount() const { return int(m_mouse.size() + m_keys.size()); }

private:
    Token m_next = 1;
    std::map<Token, MouseDownHandler> m_mouse;
    std::map<Token, KeyDownHandler> m_keys;
};

} // namespace pelmot::test
