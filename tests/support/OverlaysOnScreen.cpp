/*
 * Walks the application's top-level widgets and counts those that are overlay windows and report
 * themselves as being on the screen.
 */
#include "support/OverlaysOnScreen.h"

#include "Quillmark/Selection/OverlayWindow.h"

#include <QApplication>

namespace pelmot::test {

int overlaysOnScreen()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* overlay = qobject_cast<OverlayWindow*>(widget); overlay && overlay->isOnScreen())
            ++count;
    return count;
}

} // namespace pelmot::test
