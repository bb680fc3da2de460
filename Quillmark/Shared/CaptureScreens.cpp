/*
 * Answers questions about the screens from the list the platform gives at each call; nothing is
 * cached, so a changed layout shows in the next answer. Lookups by touch take the first match in
 * list order, while the scale for an area capture comes from the best match. The folder test at
 * the end is separate and works on path text alone.
 */
#include "Quillmark/Shared/CaptureScreens.h"

#include "CaptureKit/ScreenGeometry.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/DesktopPicture.h"
#include "Platform/NativePixels.h"

#include <QCursor>
#include <QDir>

#include <algorithm>

namespace pelmot::CaptureScreens {

namespace {
std::vector<Rect> framesOf(const std::vector<platform::Screen>& screens)
{
    std::vector<Rect> frames;
    for (const platform::Screen& screen : screens)
        frames.push_back(screen.frame);
    return frames;
}
} // namespace

std::vector<Rect> frames() { return framesOf(platform::Screens::all()); }

Rect activeScreenFrame(Point mouse, const std::vector<platform::Screen>& screens)
{
    for (const platform::Screen& screen : screens)
        if (screen.frame.contains(mouse))
            return screen.frame;
    // The pointer can be on no frame, such as beside a shorter neighbouring screen.
    return screens.empty() ? Rect::zero() : screens.front().frame;
}

Rect activeScreenFrame()
{
    // Qt's pointer position has to be flipped into the space of the screen frames before the two
    // can be compared.
    return activeScreenFrame(fromQtPoint(QCursor::pos(), primaryHeight()), platform::Screens::all());
}

double primaryHeight() { return platform::Screens::primaryHeight(); }

Rect screenFrameTouching(const Rect& rect)
{
    for (const platform::Screen& screen : platform::Screens::all())
        if (screen.frame.intersects(rect))
            return screen.frame;
    return activeScreenFrame();
}

double scaleOfScreenTouching(const Rect& rect)
{
    for (const platform::Screen& screen : platform::Screens::all())
        if (screen.frame.intersects(rect))
            return screen.backingScaleFactor;
    return 2.0;
}

double scaleOfScreenHolding(const Rect& rect)
{
    const auto screens = platform::Screens::all();
    if (screens.empty())
        return 1.0;
    // The frames keep the order of the screens, so the index found in one list holds for the
    // other.
    return screens[ScreenGeometry::bestMatch(rect, framesOf(screens)).value_or(0)].backingScaleFactor;
}

std::optional<QImage> wallpaper(const Rect& rect)
{
    const auto screens = platform::Screens::all();
    if (screens.empty())
        return std::nullopt;
    const auto native = [](const Rect& frame) { return platform::toNative(toQtRect(frame, primaryHeight())); };
    const auto under = std::find_if(screens.begin(), screens.end(),
                                    [&rect](const platform::Screen& screen) { return screen.frame.intersects(rect); });
    // Points into `screens`, which must therefore outlive the picture call.
    const platform::Screen* chosen = under == screens.end() ? &screens.front() : &*under;
    return platform::DesktopPicture::system().picture(native(chosen->frame), chosen->identifier);
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path);
    QString f = QDir::cleanPath(folder);
    if (p == f)
        return true;
    // The root folder already ends in a slash after cleaning; a second one would give "//", which
    // no path such as "/tmp/a.png" starts with.
    if (!f.endsWith(u'/'))
        f += u'/';
    return p.startsWith(f);
}

} // namespace pelmot::CaptureScreens
