#pragma once

#include <QString>

namespace pelmot::Relauncher {

// Quits and starts the program again once this process has ended.
void relaunch();

// Starts the shell that waits for process `pid` to end and then starts `program` in the
// background; false when the shell could not be started.
bool startAfterExit(qint64 pid, const QString& program);

} // namespace pelmot::Relauncher
