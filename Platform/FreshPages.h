#pragma once

#include <cstddef>

namespace pelmot::platform {

// The kernel puts memory in place a page at a time, with a trap at the first touch of each; on a
// virtual machine every trap costs far more than the page it brings. These put the whole pages
// inside [data, data + bytes) in place in one call instead. Where the kernel cannot (before
// Linux 5.14), the pages come as before.

// Memory just handed out, before it is written.
void prepareForWriting(void* data, std::size_t bytes);
// Shared memory another process has written, before it is read here. Only what was written: a
// page nobody wrote would be allocated and cleared for the read.
void prepareForReading(const void* data, std::size_t bytes);

} // namespace pelmot::platform
