#pragma once

#include <QWidget>

namespace pelmot {

// The video editor's timeline: the length of the video with the kept part lit, the playhead, and,
// while the user trims, a handle at each end of the kept part. Clicking or dragging on it asks for
// a seek; dragging a handle asks for a new trim. It holds no state of its own beyond what it shows.
class VideoTimeline : public QWidget {
    Q_OBJECT
public:
    explicit VideoTimeline(QWidget* parent = nullptr);

    void setDuration(double seconds);
    void setPosition(double seconds);
    void setTrim(double start, double end);
    // Handles show and can be dragged only while trimming.
    void setTrimming(bool trimming);

    double position() const { return m_position; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void seekRequested(double seconds);
    void trimRequested(double start, double end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { none, playhead, start, end };

    QRectF track() const;
    double xOf(double seconds) const;
    double secondsAt(double x) const;
    Drag handleAt(QPointF point) const;
    void dragTo(double x);

    double m_duration = 0;
    double m_position = 0;
    double m_trimStart = 0;
    double m_trimEnd = 0;
    bool m_trimming = false;
    Drag m_drag = Drag::none;
};

} // namespace pelmot
