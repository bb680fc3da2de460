#pragma once

#include <cstddef>

namespace pelmot::platform {

// Memory just handed out is put in place by the kernel a page at a time, with a trap at the first
// write to each; on a virtual machine every trap costs far more than the page it brings. Puts the
// whole pages inside [data, data + bytes) in place in one call, before they are written. Where
// the kernel cannot (before Linux 5.14), the pages come as before.
void prepareForWriting(void* data, std::size_t bytes);

} // namespace pelmot::platform
