#pragma once

#include <QAbstractButton>

namespace pelmot {

// A clickable preview of one window-screenshot style: a small window on a gradient wallpaper or
// on a checkerboard that stands for transparency, with a caption under it.
class WindowStyleCard : public QAbstractButton {
public:
    WindowStyleCard(const QString& title, bool wallpaper, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

    // Squares of 8 points from the top-left corner, the top-left one filled.
    static void drawCheckerboard(QPainter& painter, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Red, yellow and green dots at the top-left corner, as the window buttons of the pictured style.
    static void drawWindowDots(QPainter& painter, const QRectF& window);

    bool m_wallpaper;
    bool m_selected = false;
};

} // namespace pelmot
