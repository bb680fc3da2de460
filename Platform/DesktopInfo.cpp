#include "Platform/DesktopInfo.h"

#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTextStream>

#include <vector>

namespace pelmot::platform::DesktopInfo {

namespace {

struct DesktopEntry {
    QString id;
    QString path;
    QString name;
    QString startupWMClass;
    QString program;
};

QString unquotedProgram(const QString& exec)
{
    QString program = exec.trimmed();
    if (program.startsWith(u'"')) {
        program = program.mid(1, program.indexOf(u'"', 1) - 1);
    } else {
        program = program.section(u' ', 0, 0);
    }
    return QFileInfo(program).fileName();
}

std::optional<DesktopEntry> readEntry(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QLocale locale = QLocale::system();
    const QString fullName = QStringLiteral("Name[%1]").arg(locale.name());
    const QString languageName = QStringLiteral("Name[%1]").arg(locale.name().section(u'_', 0, 0));

    DesktopEntry entry{.id = id, .path = path, .name = {}, .startupWMClass = {}, .program = {}};
    QString localized;
    QString fallback;
    bool inMainGroup = false;
    bool application = false;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type"))
            application = value == QLatin1String("Application");
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == fullName)
            localized = value;
        else if (key == languageName)
            fallback = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("Exec"))
            entry.program = unquotedProgram(value);
    }
    if (!application)
        return std::nullopt;
    if (!localized.isEmpty())
        entry.name = localized;
    else if (!fallback.isEmpty())
        entry.name = fallback;
    return entry;
}

QStringList applicationFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    folders.removeDuplicates();
    return folders;
}

// Read again whenever a folder of entries changes, so that a program installed while we run is
// found; the first folder that holds an id wins, as the desktop's own lookup does.
const std::vector<DesktopEntry>& desktopEntries()
{
    static std::vector<DesktopEntry> entries;
    static QList<QDateTime> stamps;
    QList<QDateTime> current;
    const QStringList folders = applicationFolders();
    for (const QString& folder : folders)
        current.push_back(QFileInfo(folder).lastModified());
    if (current == stamps && !stamps.isEmpty())
        return entries;
    stamps = current;
    entries.clear();
    QStringList seen;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.push_back(id);
            if (auto entry = readEntry(path, id))
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

const DesktopEntry* matchEntry(const QString& wmInstance, const QString& wmClass, const QString& program)
{
    const auto& entries = desktopEntries();
    const auto find = [&](auto&& predicate) -> const DesktopEntry* {
        for (const DesktopEntry& entry : entries)
            if (predicate(entry))
                return &entry;
        return nullptr;
    };
    const auto same = [](const QString& a, const QString& b) {
        return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
    };
    if (auto* e = find([&](const DesktopEntry& e) {
            return same(e.startupWMClass, wmClass) || same(e.startupWMClass, wmInstance);
        }))
        return e;
    if (auto* e = find([&](const DesktopEntry& e) {
            const QString last = e.id.section(u'.', -1);
            return same(e.id, wmClass) || same(e.id, wmInstance) || same(last, wmClass) || same(last, wmInstance);
        }))
        return e;
    return find([&](const DesktopEntry& e) { return same(e.program, program); });
}

} // namespace

RunningApplication application(int32_t pid, const QString& wmInstance, const QString& wmClass)
{
    RunningApplication app;
    app.pid = pid;
    QString program;
    if (pid > 0) {
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!executable.isEmpty()) {
            app.executablePath = executable;
            program = QFileInfo(executable).fileName();
        } else {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                program = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
    }
    if (const DesktopEntry* entry = matchEntry(wmInstance, wmClass, program)) {
        app.desktopEntryID = entry->id;
        app.desktopFilePath = entry->path;
        app.localizedName = entry->name;
    }
    if (app.localizedName.isEmpty())
        app.localizedName = !wmClass.isEmpty() ? wmClass : program;
    return app;
}

std::optional<RunningApplication> frontmostApplication()
{
    xcb_connection_t* c = x11::connection();
    const auto active = x11::activeWindow(c);
    if (!active)
        return std::nullopt;
    const auto window = x11::describeWindow(c, *active);
    if (!window || !window->pid)
        return std::nullopt;
    return application(*window->pid, window->wmInstance, window->wmClass);
}

} // namespace pelmot::platform::DesktopInfo
