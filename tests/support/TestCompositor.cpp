#include "support/TestCompositor.h"

#include "Platform/DesktopCompositing.h"
#include "support/TestEnvironment.h"

namespace pelmot::test {

bool TestCompositor::start(bool shadows)
{
    m_process.start(QStringLiteral("xcompmgr"), shadows ? QStringList{QStringLiteral("-c")} : QStringList{});
    if (!m_process.waitForStarted() || !waitUntil([] { return platform::DesktopCompositing::isActive(); }))
        return false;
    // It owns its selection a moment before it has taken over the windows and read their visuals;
    // on a busy machine a window made in between would be taken for one without an alpha channel.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    return true;
}

bool TestCompositor::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished();
    }
    return waitUntil([] { return !platform::DesktopCompositing::isActive(); });
}

} // namespace pelmot::test
