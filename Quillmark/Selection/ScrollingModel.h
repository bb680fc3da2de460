#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pelmot {

// What a running scrolling capture shows around its area, shared by the capture, which writes it,
// and the bar, pills and preview, which read and call it. Main thread only.
class ScrollingModel final : public QObject {
    Q_OBJECT
public:
    explicit ScrollingModel(QObject* parent = nullptr);

    // Nothing while the user scrolls by hand; false once the capture scrolls vertically, true
    // horizontally.
    std::optional<bool> autoScrolling() const { return m_autoScrolling; }
    void setAutoScrolling(std::optional<bool> autoScrolling);

    // The stitched image so far. Two images are the same when they share their pixels (one is a
    // copy of the other), so handing over a new image always notifies.
    const std::optional<QImage>& preview() const { return m_preview; }
    void setPreview(std::optional<QImage> preview);

    // The current warning, already localized.
    const std::optional<QString>& warning() const { return m_warning; }
    void setWarning(std::optional<QString> warning);

    // Replaced by the capture right after it creates the model.
    std::function<void()> done = [] {};
    std::function<void()> cancel = [] {};
    std::function<void(bool horizontal)> autoScroll = [](bool) {};

signals:
    // Each only on a real change.
    void autoScrollingChanged();
    void previewChanged();
    void warningChanged();

private:
    std::optional<bool> m_autoScrolling;
    std::optional<QImage> m_preview;
    std::optional<QString> m_warning;
};

} // namespace pelmot
