#pragma once

#include <functional>

namespace pelmot::test {

// Runs `work` in a forked child of the test and kills the child with SIGKILL as it enters its
// `nth` rename, before the kernel carries it out: the first is the moment a writer has put
// everything in its temporary file and not yet in place. True when the child died there; false
// when it made fewer renames. The child has only the calling thread, so `work` must not wait for
// others.
bool killedAtRename(const std::function<void()>& work, int nth = 1);

} // namespace pelmot::test
