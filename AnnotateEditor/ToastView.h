#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QTimer;

namespace pelmot {

// A one-line message bubble over the editor's canvas that fades in, stays and fades out. It never
// takes a click, so the canvas under it keeps working, and each message is announced to assistive
// technologies. The host places it.
class ToastView : public QWidget {
    Q_OBJECT
public:
    // Tells assistive technology about a message; the default posts an alert on the toast, whose
    // accessible name is the message by then.
    using Announcer = std::function<void(ToastView* toast, const QString& message)>;

    explicit ToastView(QWidget* parent = nullptr, Announcer announce = {});

    // Replaces the message; with a duration in seconds it hides that long after this call, which
    // cancels any earlier timed hide.
    void show(const QString& message, std::optional<double> duration = std::nullopt);
    void hide();

    QString message() const { return m_message; }
    // 0 when faded out, 1 when fully shown.
    double alphaValue() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fadeTo(double alpha, int milliseconds);
    void elide();

    Announcer m_announce;
    QLabel* m_label;
    QString m_message;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fade;
    QTimer* m_hideWork;
};

} // namespace pelmot
