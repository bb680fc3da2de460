#pragma once

#include "Platform/Geometry.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pelmot {

// The command line as Pelmot reads it. Flags are whole arguments compared exactly; the first
// occurrence counts; a flag that needs a value and stands last is ignored; unknown arguments are
// ignored, except URLs of the "pelmot" scheme, which are requests for the running instance.
struct LaunchOptions {
    static constexpr auto statusMenuTestFlag = "--show-status-menu";

    std::optional<QString> exportIconFolder;
    bool openSettings = false;
    std::optional<QString> settingsTab;
    bool onboarding = false;
    bool installUpdateWhenReady = false;
    std::optional<QString> showCardPath;
    std::optional<QString> scrollingTestRect;
    bool showStatusMenu = false;
    QStringList urls;

    // `arguments` includes the program path first, as the process receives it.
    static LaunchOptions parse(const QStringList& arguments);
    // The rectangle x,y,width,height of "--scrolling-test": empty pieces and pieces that are not
    // finite numbers are dropped; anything but exactly four numbers gives nothing.
    static std::optional<Rect> scrollingTestArea(const QString& value);

    bool operator==(const LaunchOptions&) const = default;
};

} // namespace pelmot
