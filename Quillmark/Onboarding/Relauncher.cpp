#include "Quillmark/Onboarding/Relauncher.h"

#include "Quillmark/Onboarding/ProcessExit.h"

#include <QCoreApplication>
#include <QProcess>

namespace pelmot::Relauncher {

namespace {
// "$3" is the program, started only once this process has ended, so two copies never run at once.
constexpr auto startScript = "\"$3\" >/dev/null 2>&1 &\n";
} // namespace

bool startAfterExit(qint64 pid, const QString& program)
{
    const QString script = ProcessExit::waitScript() + QLatin1String(startScript);
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")}
                                       + ProcessExit::arguments(pid) + QStringList{program});
}

void relaunch()
{
    // A shell that cannot start is not worth keeping the application for: it quits either way.
    startAfterExit(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath());
    QCoreApplication::quit();
}

} // namespace pelmot::Relauncher
