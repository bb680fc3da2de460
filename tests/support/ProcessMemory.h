#pragma once

#include <QtGlobal>

#include <sys/types.h>

namespace pelmot::test {

// A figure of a process's memory as the kernel reports it in /proc/<pid>/status ("VmRSS",
// "VmHWM", …), in kilobytes; 0 when the process or the figure is not there. `pid` 0 is this
// process.
qint64 memoryFigureKB(const char* name, pid_t pid = 0);

} // namespace pelmot::test
