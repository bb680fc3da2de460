#include "Platform/DesktopPicture.h"

#include "Platform/DesktopSettings.h"
#include "Platform/ScreenGrabber.h"
#include "Platform/XfceDesktopChannel.h"

#include <algorithm>

namespace pelmot::platform {

DesktopPicture::DesktopPicture(const DesktopBackgroundReader& reader, QString currentDesktop, RootPicture root)
    : m_reader(reader)
    , m_named(DesktopBackgroundReader::named(currentDesktop))
    , m_root(std::move(root))
{
    for (const auto desktop : DesktopBackgroundReader::all())
        if (std::find(m_named.begin(), m_named.end(), desktop) == m_named.end())
            m_others.push_back(desktop);
}

const DesktopPicture& DesktopPicture::system()
{
    static const GSettingsTool settings;
    static const DesktopBackgroundReader reader(settings, XfceDesktopChannel::system());
    static const DesktopPicture picture(reader, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                        [](const QRect& area) { return ScreenGrabber::system().wallpaper(area); });
    return picture;
}

std::optional<QImage> DesktopPicture::picture(const QRect& screen, const QString& monitor) const
{
    const auto painted = [&](const std::vector<DesktopBackgroundReader::Desktop>& desktops) -> std::optional<QImage> {
        for (const auto candidate : desktops)
            if (const auto background = m_reader.read(candidate, monitor))
                return background->paint(screen.size());
        return std::nullopt;
    };
    if (auto named = painted(m_named))
        return named;
    if (auto root = m_root(screen))
        return root;
    return painted(m_others);
}

} // namespace pelmot::platform
