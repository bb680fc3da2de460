/*
 * Finds one screen's background by asking the settings of the named desktops in order and then the
 * root window, with one shared instance built on the first call of system().
 */
#include "Platform/DesktopPicture.h"

#include "Platform/DesktopSettings.h"
#include "Platform/ScreenGrabber.h"
#include "Platform/XfceDesktopChannel.h"

namespace pelmot::platform {

DesktopPicture::DesktopPicture(const DesktopBackgroundReader& reader, QString currentDesktop, RootPicture root)
    : m_reader(reader)
    , m_named(DesktopBackgroundReader::named(currentDesktop))
    , m_root(std::move(root))
{
}

const DesktopPicture& DesktopPicture::system()
{
    static const GSettingsTool settings;
    static const DesktopBackgroundReader reader(settings, XfceDesktopChannel::system());
    // picture keeps a reference to reader, so reader must be built before it and, as a static, is
    // then destroyed after it.
    static const DesktopPicture picture(reader, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                        [](const QRect& area) { return ScreenGrabber::system().wallpaper(area); });
    return picture;
}

std::optional<QImage> DesktopPicture::picture(const QRect& screen, const QString& monitor) const
{
    // The first desktop with a background decides, and m_root is asked only when none has one.
    for (const auto desktop : m_named)
        if (const auto background = m_reader.read(desktop, monitor))
            return background->paint(screen.size());
    return m_root(screen);
}

} // namespace pelmot::platform
