#pragma once

#include <QtGlobal>

#include <sys/types.h>

namespace pelmot::test {

// A figure of a process's memory as the kernel reports it in /proc/<pid>/status ("VmRSS",
// "VmHWM", …), in kilobytes; 0 when the process or the figure is not there. `pid` 0 is this
// process.
qint64 memoryFigureKB(const char* name, pid_t pid = 0);

// Starts this process's high-water mark of resident memory ("VmHWM") afresh from what is resident
// now; false when the kernel refuses.
bool resetPeakResidentMemory();

// The address sanitizer holds freed memory back for a while to catch late uses, so under it the
// resident figure says nothing about what the code keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentMemoryIsMeaningful = false;
#else
constexpr bool residentMemoryIsMeaningful = true;
#endif

} // namespace pelmot::test
