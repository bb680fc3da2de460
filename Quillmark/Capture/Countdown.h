#pragma once

#include "Platform/Geometry.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QFontMetricsF;
class QPainterPath;
class QVariantAnimation;

namespace pelmot {

// The panel of a running countdown: the current number, large, on a dark rounded square. Esc or
// a click anywhere on it cancels; other keys are swallowed. A new number rolls in from above while
// the old one drops away, digit by digit, on a spring.
class CountdownPanel final : public QWidget {
    Q_OBJECT
public:
    explicit CountdownPanel(int value);
    ~CountdownPanel() override;

    int value() const { return m_value; }
    void setValue(int value);
    bool isCancelled() const { return m_cancelled; }

    // How far the change to the current number has gone: 0 at the change, 1 once it has settled
    // (it may pass 1 a little on the way, as a spring does).
    static double transitionProgress(double seconds);
    static constexpr int transitionMilliseconds = 700;
    // When the change has come closer to its end than a level of opacity, for good.
    static int settledMilliseconds();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath background() const;
    QImage filledBackground(double ratio) const;
    QRect changingColumn() const;
    static double glyphMargin(const QFontMetricsF& metrics);
    const QImage& glyph(QChar c, const QFont& font);

    int m_value;
    QString m_text;
    QString m_previousText;
    bool m_cancelled = false;
    double m_paintedProgress = 0;
    QHash<QChar, QImage> m_glyphs;
    // The dark rounded square, filled once: filled anew in every frame of a change, its path went
    // through Qt's parallel span filling and woke the GUI thread pool each time.
    QImage m_background;
    std::unique_ptr<QVariantAnimation> m_transition;
};

namespace Countdown {

inline constexpr int panelSide = 150;

// Counts `seconds` down on a panel centred on `on` (global points, y up), calling `tick` at once
// and at each lower number. True when it ran to its end (at once, with nothing shown, for 0 or
// fewer seconds); false when the user cancelled or `abandoned` turned true. The panel is gone when
// the answer comes.
QCoro::Task<bool> run(int seconds, Rect on, std::function<void()> tick = {}, std::function<bool()> abandoned = {});

} // namespace Countdown

} // namespace pelmot
