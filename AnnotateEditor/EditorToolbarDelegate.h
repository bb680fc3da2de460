#pragma once

#include <QRectF>

class QWidget;

namespace pelmot {

enum class AutoBlurTarget { faces, sensitiveText };

// What the editor's toolbar hands to its window: everything that needs the window, a panel or a
// background job. Implemented by the window controller, which outlives its toolbar.
class EditorToolbarDelegate {
public:
    virtual ~EditorToolbarDelegate() = default;

    virtual void toolbarToggleCrop() = 0;
    virtual void toolbarAddImage() = 0;
    // `rect` is in `from`'s coordinates; the popover is anchored to it.
    virtual void toolbarShowBackground(QWidget* from, const QRectF& rect) = 0;
    virtual void toolbarSaveAs() = 0;
    virtual void toolbarDone() = 0;
    virtual void toolbarPromptCounterNumber() = 0;
    // Finds faces or sensitive text in the picture and blurs them.
    virtual void toolbarAutoBlur(AutoBlurTarget target) = 0;
};

} // namespace pelmot
