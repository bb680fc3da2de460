#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Quillmark/Shared/AppCommand.h"
#include "Quillmark/Shared/HotKey.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace pelmot {

// What choosing a status-menu item asks the delegate to do.
enum class StatusMenuAction {
    none,
    menuCommand,
    installUpdate,
    checkForUpdates,
    openAbout,
    openUploads,
    copyUploadLink,
    openUploadLink,
    restoreRecent,
    openRecent,
    copyRecent,
    revealRecent,
    annotateRecent,
    quit,
};

// One row of the status menu as plain data, so that the menu's content can be checked without a
// tray. The represented object carries the item's payload: a command's raw value, a share link,
// or a capture's file URL.
struct StatusMenuEntry {
    bool isSeparator = false;
    QString title;
    // Interface symbol name drawn as a 22 × 20 menu image; empty for none.
    QString symbol;
    // A capture item's thumbnail, looked up by its file URL when the menu is shown.
    std::optional<QUrl> thumbnailURL;
    QString keyEquivalent;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // The key as the menu shows it ("Alt+Shift+5", "Print"), also for keys Qt cannot name; empty
    // for none.
    QString shortcutText;
    bool enabled = true;
    StatusMenuAction action = StatusMenuAction::none;
    QVariant representedObject;
    QString toolTip;
    QString badge;
    std::vector<StatusMenuEntry> submenu;

    static StatusMenuEntry separator();
};

// A stored hot key as the menu mirrors it: the key's label (its Latin letter under any layout) and
// the stored modifier mask (⌘ 256, ⇧ 512, ⌥ 2048, ⌃ 4096).
struct MenuKeyEquivalent {
    QString keyName;
    quint32 carbonModifiers = 0;

    static MenuKeyEquivalent of(const HotKey& hotKey);
};

struct CloudUploadSummary {
    QString name;
    QString kind;
    QString shareUrl;
};

// Everything the menu shows, read from the stores at the moment it opens.
struct StatusMenuState {
    std::optional<QString> readyUpdateVersion;
    bool checkingForUpdates = false;
    bool desktopIconsHidden = false;
    bool cloudSignedIn = false;
    bool showRecentUploads = false;
    std::vector<CloudUploadSummary> recentUploads;
    // Newest first.
    QList<CaptureMedia> history;
    std::function<std::optional<MenuKeyEquivalent>(AppCommand)> shortcutFor;
};

namespace StatusMenuModel {
inline constexpr int recentCount = 5;

std::vector<StatusMenuEntry> build(const StatusMenuState& state);
// Titles of 31 or more characters become the first 14, "…" and the last 14.
QString shortenedTitle(const QString& title);
Qt::KeyboardModifiers modifiersFromCarbon(quint32 carbonModifiers);
// The captures the menu lists: the newest five.
QList<CaptureMedia> recentCaptures(const QList<CaptureMedia>& history);
} // namespace StatusMenuModel

} // namespace pelmot
