#pragma once

#include <QtGlobal>

namespace pelmot::VirtualKey {

// Key codes in the stored shortcut format, shared by everything that registers in-app hot keys so
// one code cannot drift between the places that bind the same key.
constexpr quint32 returnKey = 36;
constexpr quint32 space = 49;
constexpr quint32 escape = 53;
constexpr quint32 keypadEnter = 76;
constexpr quint32 left = 123;
constexpr quint32 right = 124;
constexpr quint32 down = 125;
constexpr quint32 up = 126;

} // namespace pelmot::VirtualKey
