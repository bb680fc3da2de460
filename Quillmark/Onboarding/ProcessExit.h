#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// Waiting in a child shell for this process to end. A process id alone can be handed to a new
// process once ours is gone, so the wait also compares the start time the kernel recorded.
namespace pelmot::ProcessExit {

// Often enough that the next step follows the exit closely, rarely enough to cost nothing.
inline constexpr std::chrono::milliseconds pollInterval{200};

// Shell text that waits, checking every `interval`, for as long as the process with id "$1" and
// start time "$2" runs, however long that is. Without a start time it waits while the id names a
// live process. An ended process that its parent has not yet collected counts as gone.
QString waitScript(std::chrono::milliseconds interval = pollInterval);

// The two positional parameters `waitScript` reads, for process `pid`.
QStringList arguments(qint64 pid);

} // namespace pelmot::ProcessExit
