#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QToolButton;

namespace pelmot {

class DragPill;

// What the bottom bar asks of its window: zoom, and the ways the flattened image leaves it.
class BottomBarDelegate {
public:
    virtual ~BottomBarDelegate() = default;
    // `percent` is none for "Fit".
    virtual void bottomBarZoom(std::optional<double> percent) = 0;
    virtual void bottomBarShare(QWidget* from) = 0;
    virtual void bottomBarPin() = 0;
    virtual void bottomBarCopy() = 0;
    // The preview under the pointer while the image is dragged out, null when there is none.
    virtual QImage bottomBarDragImage() = 0;
    // A new temporary file of the flattened image, or none when it cannot be written.
    virtual std::optional<QUrl> bottomBarExportTempFile() = 0;
};

// The strip along the bottom of the editor window: the zoom menu, the drag pill and the Share,
// Pin and Copy buttons. It holds no document state; everything goes to its delegate.
class BottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 40;

    explicit BottomBar(QWidget* parent = nullptr);

    void setDelegate(BottomBarDelegate* delegate);
    DragPill* dragPill() const { return m_dragPill; }
    QToolButton* zoomButton() const { return m_zoomButton; }

    // Shows the zoom as a whole percentage, halves away from zero.
    void setZoomPercent(double percent);
    QString zoomTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* button(const QString& symbol, const QString& title, void (BottomBar::*action)());
    void shareClicked();
    void pinClicked();
    void copyClicked();

    BottomBarDelegate* m_delegate = nullptr;
    QToolButton* m_zoomButton;
    QToolButton* m_shareButton = nullptr;
    DragPill* m_dragPill;
};

} // namespace pelmot
