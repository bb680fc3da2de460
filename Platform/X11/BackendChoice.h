#pragma once

#include "Platform/X11/X11Connection.h"

namespace pelmot::platform::x11 {

// The X11 backend of a platform interface when Qt runs on X11, else its null backend. Chosen once,
// at the first call, which comes after the application object exists.
template <typename Interface, typename X11Backend, typename NullBackend>
Interface& chosenBackend()
{
    static Interface& chosen = []() -> Interface& {
        if (isAvailable()) {
            static X11Backend backend;
            return backend;
        }
        static NullBackend backend;
        return backend;
    }();
    return chosen;
}

} // namespace pelmot::platform::x11
