#pragma once

#include "Platform/DesktopBackground.h"

#include <QString>

#include <optional>
#include <vector>

namespace pelmot {
class DesktopSettings;
}

namespace pelmot::platform {

class XfceDesktopChannel;

// The background that each desktop's own settings describe. What they hold is outside input: a
// picture is only ever taken as the path of a local file.
class DesktopBackgroundReader {
public:
    enum class Desktop { gnome, cinnamon, mate, xfce };

    DesktopBackgroundReader(const DesktopSettings& settings, const XfceDesktopChannel& xfce);

    // The desktops that an XDG_CURRENT_DESKTOP value ("ubuntu:GNOME") names, in its order.
    static std::vector<Desktop> named(const QString& currentDesktop);

    // What `desktop`'s settings show on the monitor with the output name `monitor`; nothing when
    // that desktop keeps no settings here.
    std::optional<DesktopBackground> read(Desktop desktop, const QString& monitor) const;

private:
    std::optional<DesktopBackground> readSchema(Desktop desktop) const;
    std::optional<DesktopBackground> readXfce(const QString& monitor) const;
    bool prefersDark() const;

    const DesktopSettings& m_settings;
    const XfceDesktopChannel& m_xfce;
};

} // namespace pelmot::platform
