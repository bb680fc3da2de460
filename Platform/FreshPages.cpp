#include "Platform/FreshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace pelmot::platform {

void prepareForWriting(void* data, std::size_t bytes)
{
    static const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The kernel takes whole pages only; the parts at either end come at their first write.
    const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (begin + bytes) & ~(pageSize - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

} // namespace pelmot::platform
