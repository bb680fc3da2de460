#pragma once

#include <vector>

#include <sys/types.h>

namespace pelmot::test {

// The processes this test program started that have not ended.
std::vector<pid_t> childProcesses();

} // namespace pelmot::test
