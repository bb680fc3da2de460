#pragma once

#include <functional>

namespace pelmot::test {

// Runs `work` in a forked child of the test and kills the child with SIGKILL as it enters its
// first rename, before the kernel carries it out: the moment a writer has put everything in its
// temporary file and not yet in place. True when the child died there. The child has only the
// calling thread, so `work` must not wait for others.
bool killedAtFirstRename(const std::function<void()>& work);

} // namespace pelmot::test
