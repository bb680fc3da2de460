#pragma once

#include <cstdlib>
#include <memory>

namespace pelmot::platform::x11 {

// XCB hands out replies, errors and events allocated with malloc, for the caller to free.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

template <typename T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply);
}

} // namespace pelmot::platform::x11
