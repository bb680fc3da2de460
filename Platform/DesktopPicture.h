#pragma once

#include "Platform/DesktopBackgroundReader.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace pelmot::platform {

// What the desktop shows behind its windows on one screen, asked wherever this desktop keeps it:
// first the settings of the desktops the session names, then the picture a wallpaper setter
// published on the root window. A desktop's settings count once it has any, so its colour stands
// where its picture is off or unreadable. The settings of a desktop the session does not name are
// not asked: another desktop installed beside this one keeps its defaults there, not what this
// one shows.
class DesktopPicture {
public:
    // The root window's published picture of an area in native pixels, if any.
    using RootPicture = std::function<std::optional<QImage>(const QRect&)>;

    // `currentDesktop`: the session's XDG_CURRENT_DESKTOP.
    DesktopPicture(const DesktopBackgroundReader& reader, QString currentDesktop, RootPicture root);
    // The one this session uses. Main thread.
    static const DesktopPicture& system();

    // The picture of the screen at `screen` (native pixels), output name `monitor`, at the screen's
    // size; nothing when no source knows of any background.
    std::optional<QImage> picture(const QRect& screen, const QString& monitor) const;

private:
    const DesktopBackgroundReader& m_reader;
    std::vector<DesktopBackgroundReader::Desktop> m_named;
    RootPicture m_root;
};

} // namespace pelmot::platform
