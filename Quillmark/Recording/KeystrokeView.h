#pragma once

#include <QPainterPath>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace pelmot {

class KeystrokeModel;

namespace platform {
class WindowOutline;
}

// The keystroke panel: the model's text in white on a dark rounded label, centred, fading in and
// out. The panel shows nothing else, and nothing at all while the text is empty.
class KeystrokeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeMilliseconds = 150;

    explicit KeystrokeView(KeystrokeModel& model);

    // The text being drawn: the model's, or while fading out the one that was there.
    QString shownText() const { return m_shownText; }
    // The label's rectangle for the shown text, in window coordinates.
    QRectF labelRect() const;

signals:
    // The label has just been painted.
    void drawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void modelChanged(const QString& text);
    void reshape();
    QFont labelFont() const;
    // The label's rounded rectangle; empty while there is no text.
    QPainterPath labelOutline() const;

    QString m_shownText;
    double m_opacity = 0;
    QVariantAnimation m_fade;
    platform::WindowOutline* m_outline;
};

} // namespace pelmot
