#include "Quillmark/Onboarding/LoginItem.h"

#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "Quillmark/Shared/FileFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace pelmot::LoginItem {

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/ua.pelmot.app.desktop");
}

State state() { return QFileInfo::exists(entryPath()) ? State::on : State::off; }

std::expected<QString, QString> execValue(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    QString quoted;
    for (QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::unexpected(L("The program path holds a control character: %@", program));
        needsQuotes = needsQuotes || reserved.contains(c);
        // Inside quotes these four keep their meaning unless escaped; '%' starts a field code.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    if (needsQuotes)
        quoted = u'"' + quoted + u'"';
    // GLib refuses an entry whose program it cannot find, and it looks before it turns "%%" back
    // into "%". Such a path is therefore handed to the shell as an argument, where no one looks.
    if (program.contains(u'%'))
        quoted = QStringLiteral(R"(sh -c "exec \"\$0\"" )") + quoted;
    // The key's value is itself a string in which a backslash escapes the next character.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return quoted;
}

namespace {
// `sentence` with why the entry's folder refused.
QString failure(const QString& sentence, const QString& path, const QString& systemSays)
{
    return withDetail(sentence, fileFailureReason(systemSays, QFileInfo(path).absolutePath()));
}
} // namespace

std::expected<void, QString> set(bool enabled, const QString& program)
{
    const QString path = entryPath();
    if (!enabled) {
        QFile file(path);
        if (file.exists() && !file.remove())
            return std::unexpected(failure(L("Could not remove %@", path), path, file.errorString()));
        return {};
    }
    const auto exec = execValue(program);
    if (!exec)
        return std::unexpected(exec.error());
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(L("Could not create the folder of %@", path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(failure(L("Could not write %@", path), path, file.errorString()));
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Pelmot\nExec=%1\nTerminal=false\n").arg(*exec);
    file.write(entry.toUtf8());
    if (!file.commit())
        return std::unexpected(failure(L("Could not write %@", path), path, file.errorString()));
    return {};
}

} // namespace pelmot::LoginItem
