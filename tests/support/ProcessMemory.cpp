/*
 * Reads and resets memory figures of a process through the kernel's text files in /proc.
 */
#include "support/ProcessMemory.h"

#include <QFile>

namespace pelmot::test {

qint64 memoryFigureKB(const char* name, pid_t pid)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon keeps a name from matching a longer one that begins with it.
    const QByteArray label = QByteArray(name) + ':';
    // "VmRSS:   1234 kB" loses label and padding and gives 1234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed().split(' ').first().toLongLong();
    return 0;
}

bool resetPeakResidentMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace pelmot::test
