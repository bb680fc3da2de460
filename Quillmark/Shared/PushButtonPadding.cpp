#include "Quillmark/Shared/PushButtonPadding.h"

#include <QWidget>

namespace pelmot::PushButtonPadding {

void apply(QWidget& container)
{
    // A style sheet that names only the padding and the minimum width leaves the frame, the fill
    // and the default button's mark to the style. Fusion's short buttons are 80 pixels wide: the
    // contents' minimum makes up the rest with the padding and the one-pixel frame.
    const int shortButtonContents = 80 - 2 * horizontal - 2;
    container.setStyleSheet(container.styleSheet()
                            + QStringLiteral("QPushButton { padding: 3px %1px; min-width: %2px; }")
                                  .arg(horizontal)
                                  .arg(shortButtonContents));
}

} // namespace pelmot::PushButtonPadding
