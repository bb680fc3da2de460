/*
 * Finds the installed application that a process and its window belong to, and loads the icon a
 * desktop entry names. application takes the program's name from /proc, and matchEntry holds it
 * and the window's identity against the entries that desktopEntries collects from GIO on every
 * call. A match supplies id, path and name; without a name from there, the window's class or the
 * program's name serves instead. frontmostApplication runs the same lookup for the active window.
 */
#include "Platform/DesktopInfo.h"

#include "Platform/WindowList.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

// GLib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")

namespace pelmot::platform::DesktopInfo {

namespace {

struct DesktopEntry {
    QString id;
    QString path;
    QString name;
    QString startupWMClass;
    QString program;
};

QString fromUtf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// The installed applications' entries as the desktop's own lookup reads them: the first folder
// that holds an id wins, escapes and localized names are resolved, and hidden entries are left
// out. GIO keeps them up to date as entries are installed or removed while we run.
std::vector<DesktopEntry> desktopEntries()
{
    std::vector<DesktopEntry> entries;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        if (!G_IS_DESKTOP_APP_INFO(item->data))
            continue;
        auto* desktop = G_DESKTOP_APP_INFO(item->data);
        auto* info = G_APP_INFO(item->data);
        // GIO drops entries marked Hidden itself but still lists those marked NoDisplay.
        if (g_desktop_app_info_get_nodisplay(desktop))
            continue;
        QString id = fromUtf8(g_app_info_get_id(info));
        // Cut so that matchEntry can compare the bare id: org.gnome.Nautilus.desktop becomes
        // org.gnome.Nautilus.
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(int(qstrlen(".desktop")));
        entries.push_back(DesktopEntry{
            .id = id,
            .path = fromUtf8(g_desktop_app_info_get_filename(desktop)),
            .name = fromUtf8(g_app_info_get_name(info)),
            .startupWMClass = fromUtf8(g_desktop_app_info_get_startup_wm_class(desktop)),
            .program = QFileInfo(fromUtf8(g_app_info_get_executable(info))).fileName(),
        });
    }
    // The list and a reference to each element are the caller's to release. The texts were copied
    // into QStrings above, so the entries do not depend on these objects.
    g_list_free_full(all, g_object_unref);
    return entries;
}

// Goes through all entries once per criterion, the most specific first, so a weak match early in
// the list cannot win over a strong one further down.
std::optional<DesktopEntry> matchEntry(const WindowIdentity& window, const QString& program)
{
    const std::vector<DesktopEntry> entries = desktopEntries();
    const auto find = [&](auto&& predicate) -> std::optional<DesktopEntry> {
        for (const DesktopEntry& entry : entries)
            if (predicate(entry))
                return entry;
        return std::nullopt;
    };
    // An empty text matches nothing; otherwise an entry without a startup class would pair with a
    // window that has no class.
    const auto same = [](const QString& a, const QString& b) {
        return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
    };
    const QString& wmClass = window.wmClass;
    const QString& wmInstance = window.wmInstance;
    // A program often has several entries (a settings entry runs it with an argument), so the
    // program is the last resort.
    if (auto e = find([&](const DesktopEntry& e) { return same(e.id, window.applicationID); }))
        return e;
    if (auto e = find([&](const DesktopEntry& e) {
            return same(e.startupWMClass, wmClass) || same(e.startupWMClass, wmInstance);
        }))
        return e;
    if (auto e = find([&](const DesktopEntry& e) {
            // The part after the last dot, so org.gnome.Nautilus also matches the class
            // "nautilus"; an id without dots is returned whole.
            const QString last = e.id.section(u'.', -1);
            return same(e.id, wmClass) || same(e.id, wmInstance) || same(last, wmClass) || same(last, wmInstance);
        }))
        return e;
    return find([&](const DesktopEntry& e) { return same(e.program, program); });
}

} // namespace

RunningApplication application(int32_t pid, const WindowIdentity& window)
{
    RunningApplication app;
    app.pid = pid;
    QString program;
    // Without a usable pid the program stays empty, and the entry can still be found by the
    // window's identity.
    if (pid > 0) {
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!executable.isEmpty()) {
            app.executablePath = executable;
            program = QFileInfo(executable).fileName();
        } else {
            // The exe link of another user's process is usually unreadable, while comm can be
            // read. The kernel cuts comm to 15 characters and ends it with a newline, which
            // trimmed removes.
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                program = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
    }
    if (const auto entry = matchEntry(window, program)) {
        app.desktopEntryID = entry->id;
        app.desktopFilePath = entry->path;
        app.localizedName = entry->name;
    }
    if (app.localizedName.isEmpty())
        app.localizedName = !window.wmClass.isEmpty() ? window.wmClass : program;
    return app;
}

QIcon entryIcon(const QString& desktopFilePath)
{
    GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(QFile::encodeName(desktopFilePath).constData());
    if (!entry)
        return {};
    QIcon icon;
    // Borrowed from entry, not owned, so entry may be released only after the icon has been made.
    GIcon* named = g_app_info_get_icon(G_APP_INFO(entry));
    if (named && G_IS_THEMED_ICON(named)) {
        // The names come in order of preference, and the loop stops at the first one the current
        // theme has.
        for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(named)); *name && icon.isNull(); ++name)
            if (QIcon::hasThemeIcon(QString::fromUtf8(*name)))
                icon = QIcon::fromTheme(QString::fromUtf8(*name));
    } else if (named && G_IS_FILE_ICON(named)) {
        // Null when the file has no local path. The text is ours to free, hence the copy into file
        // first.
        if (char* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(named)))) {
            const QString file = QFile::decodeName(path);
            g_free(path);
            if (QFileInfo(file).isFile())
                icon = QIcon(file);
        }
    }
    g_object_unref(entry);
    return icon;
}

std::optional<RunningApplication> frontmostApplication()
{
    WindowList& windows = WindowList::system();
    const auto active = windows.activeWindow();
    if (!active)
        return std::nullopt;
    const auto window = windows.describe(*active);
    // A window that states no pid gives no application, even if its class could match an entry.
    if (!window || !window->pid)
        return std::nullopt;
    return application(*window->pid, window->identity);
}

} // namespace pelmot::platform::DesktopInfo
