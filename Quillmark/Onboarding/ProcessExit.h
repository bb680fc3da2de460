#pragma once

#include <QString>
#include <QStringList>

// Waiting in a child shell for this process to end. A process id alone can be handed to a new
// process once ours is gone, so the wait also compares the start time the kernel recorded.
namespace pelmot::ProcessExit {

// Shell text that waits, checking every 0.2 seconds and for at most two minutes, while the
// process with id "$1" and start time "$2" runs; afterwards "gone" is 1 when it ended and 0 when
// the wait gave up. Without a start time it waits while the id names a live process. An ended
// process that its parent has not yet collected counts as gone.
extern const char* const waitScript;

// The two positional parameters `waitScript` reads, for process `pid`.
QStringList arguments(qint64 pid);

} // namespace pelmot::ProcessExit
