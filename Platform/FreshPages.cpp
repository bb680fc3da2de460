#include "Platform/FreshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace pelmot::platform {

namespace {
void populate(const void* data, std::size_t bytes, int advice)
{
    static const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The kernel takes whole pages only; the parts at either end come at their first touch.
    const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (begin + bytes) & ~(pageSize - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, advice);
}
} // namespace

void prepareForWriting(void* data, std::size_t bytes) { populate(data, bytes, MADV_POPULATE_WRITE); }

void prepareForReading(const void* data, std::size_t bytes) { populate(data, bytes, MADV_POPULATE_READ); }

} // namespace pelmot::platform
