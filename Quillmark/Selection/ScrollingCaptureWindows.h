#pragma once

#include "Quillmark/Selection/ScrollingCaptureDisplay.h"
#include "Quillmark/Selection/ScrollingModel.h"

#include <memory>

namespace pelmot {

class ScrollingPanels;

// The scrolling capture's own windows around its area: the model its views read and call, and
// the panels that host them.
class ScrollingCaptureWindows final : public ScrollingCaptureDisplay {
public:
    // Creates the panels hidden, on the platform's screens.
    ScrollingCaptureWindows(Rect area, Actions actions);
    ~ScrollingCaptureWindows() override;

    void present(const std::vector<Backdrop>& frozen) override;
    void setWarning(std::optional<QString> warning) override;
    void showPreview(const QImage& image) override;
    void setAutoScrolling(bool horizontal) override;
    void hidePills() override;
    bool isPausedHintVisible() const override;
    void setPausedHintVisible(bool visible) override;
    void close() override;

private:
    ScrollingModel m_model;
    std::unique_ptr<ScrollingPanels> m_panels;
};

} // namespace pelmot
