/*
 * Reads and changes desktop settings by running the `gsettings` tool, one process for each call,
 * and waiting for it.
 */
#include "Quillmark/Onboarding/DesktopSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace pelmot {

namespace {
std::optional<QString> run(const QStringList& arguments)
{
    // Looked up once, so a tool installed later is noticed only after a restart.
    static const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(tool, arguments);
    // Blocks the caller for up to three seconds; a tool that fails to start, takes longer, crashes
    // or returns an error code gives nothing.
    if (!process.waitForFinished(3000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

std::optional<QStringList> GSettingsTool::keys(const QString& schema) const
{
    const auto listed = run({QStringLiteral("list-keys"), schema});
    if (!listed)
        return std::nullopt;
    return listed->split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QString> GSettingsTool::value(const QString& schema, const QString& key) const
{
    return run({QStringLiteral("get"), schema, key});
}

// The outcome is dropped, so a caller that must know whether the value took has to read it back.
void GSettingsTool::setValue(const QString& schema, const QString& key, const QString& value)
{
    run({QStringLiteral("set"), schema, key, value});
}

void GSettingsTool::reset(const QString& schema, const QString& key) { run({QStringLiteral("reset"), schema, key}); }

} // namespace pelmot
