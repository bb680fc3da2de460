#pragma once

#include "Platform/WindowList.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>

// Which application the user works in, as far as the desktop tells: the process behind the active
// window, its program and the desktop entry that launches it.
namespace pelmot::platform {

struct RunningApplication {
    int32_t pid = 0;
    // The desktop entry's Name in the system's language, else the window's class, else the
    // program's file name.
    QString localizedName;
    // The entry's id ("org.example.Editor" for org.example.Editor.desktop) and file, when one
    // launches this program.
    std::optional<QString> desktopEntryID;
    std::optional<QString> desktopFilePath;
    // /proc/<pid>/exe resolved; nothing when the process is not ours to inspect.
    std::optional<QString> executablePath;
    bool operator==(const RunningApplication&) const = default;
};

namespace DesktopInfo {

// The application of the window manager's active window; nothing without an active window, or
// when that window names no process. Main thread.
std::optional<RunningApplication> frontmostApplication();

// What is known of process `pid` and the application its window names. The entry is found as the
// desktop's own task lists find it: by the window's application id, else by its WM_CLASS (an
// entry's StartupWMClass, then its id), else by the program the process runs. Main thread.
RunningApplication application(int32_t pid, const WindowIdentity& window = {});

// The icon the desktop entry at `desktopFilePath` names: the icon theme's icon of that name, or
// the image file it gives by path. Null when the file is no desktop entry, names no icon, or the
// icon cannot be found. Main thread.
QIcon entryIcon(const QString& desktopFilePath);

} // namespace DesktopInfo

} // namespace pelmot::platform
