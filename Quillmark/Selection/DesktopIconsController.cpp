#include "Quillmark/Selection/DesktopIconsController.h"

namespace pelmot {

DesktopIconsController::DesktopIconsController(QObject* parent)
    : QObject(parent)
    , wallpaper([] { return Wallpaper::desktop(); })
{
}

void DesktopIconsController::hide() { m_hidden = true; }

void DesktopIconsController::show() { m_hidden = false; }

} // namespace pelmot
