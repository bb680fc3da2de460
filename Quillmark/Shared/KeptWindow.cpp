#include "Quillmark/Shared/KeptWindow.h"

#include <QTimer>

namespace pelmot {

KeptWindow::KeptWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void KeptWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Not from inside the hiding, which goes on using the native window; and not when the window
    // was only minimized or is shown again at once. A window closed by its title bar has lost its
    // native window already but still holds its pixel buffer.
    QTimer::singleShot(0, this, [this] {
        if (isHidden() && windowHandle())
            destroy();
    });
}

} // namespace pelmot
