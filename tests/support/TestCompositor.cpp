#include "support/TestCompositor.h"

#include "Platform/DesktopCompositing.h"
#include "support/TestEnvironment.h"

namespace pelmot::test {

bool TestCompositor::start(bool shadows)
{
    m_process.start(QStringLiteral("xcompmgr"), shadows ? QStringList{QStringLiteral("-c")} : QStringList{});
    return m_process.waitForStarted() && waitUntil([] { return platform::DesktopCompositing::isActive(); });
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
