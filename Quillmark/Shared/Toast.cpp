/*
 * Shows a message as a dark translucent capsule that fades and closes by itself. The panel takes
 * its size from its layout, is placed in y-up coordinates on the active screen and is then
 * converted to Qt's. A timer starts the fade, and the end of the fade closes the panel, which
 * deletes it. The panel is the timer's context and the animation's parent, so neither can act on a
 * panel that went earlier.
 */
#include "Quillmark/Shared/Toast.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/FloatingWindows.h"
#include "Platform/Symbols.h"
#include "Platform/WindowOutline.h"
#include "Quillmark/Shared/CaptureScreens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

namespace pelmot::Toast {

namespace {

class ToastPanel final : public QWidget {
public:
    ToastPanel(const QString& message, const QString& symbol)
    {
        setObjectName(QStringLiteral("Toast"));
        platform::FloatingWindows::setUp(*this, Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose);

        QFont font = this->font();
        font.setPointSizeF(14);
        font.setWeight(QFont::DemiBold);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(18, 12, 18, 12);
        layout->setSpacing(8);
        auto* icon = new QLabel(this);
        icon->setPixmap(platform::Symbols::pixmap(symbol, 16, Qt::white, devicePixelRatioF()));
        auto* text = new QLabel(message, this);
        text->setObjectName(QStringLiteral("ToastMessage"));
        // Messages may carry what the system or a server said, or a file's name.
        text->setTextFormat(Qt::PlainText);
        text->setFont(font);
        text->setStyleSheet(QStringLiteral("color: white"));
        layout->addWidget(icon);
        layout->addWidget(text);
        new platform::WindowOutline(*this, [this] { return capsule(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(capsule(), QColor(0, 0, 0, int(0.75 * 255)));
    }

private:
    QPainterPath capsule() const
    {
        QPainterPath path;
        const QRectF r = QRectF(rect());
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return path;
    }
};

} // namespace

Rect placement(Size size, const Rect& frame)
{
    // On a 1920 by 1080 frame at the origin, a 200 by 40 toast gets x = 960 - 100 = 860 and y =
    // 0.18 * 1080 = 194.4, measured upwards.
    return Rect(frame.midX() - size.width / 2, frame.minY() + 0.18 * frame.height(), size.width, size.height);
}

QWidget* show(const QString& message, const QString& symbol)
{
    auto* panel = new ToastPanel(message, symbol);
    panel->adjustSize();
    const QSize size = panel->sizeHint();
    const Rect frame = CaptureScreens::activeScreenFrame();
    const Rect place = placement(Size{double(size.width()), double(size.height())}, frame);
    const QRectF qt = toQtRect(place, CaptureScreens::primaryHeight());
    panel->setGeometry(QRect(qt.topLeft().toPoint(), size));
    panel->setWindowOpacity(1.0);
    panel->show();

    QTimer::singleShot(visibleMilliseconds, panel, [panel] {
        auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
        fade->setDuration(fadeMilliseconds);
        fade->setEndValue(0.0);
        // Closing deletes the panel through WA_DeleteOnClose, and the animation with it as its
        // child. A caller that keeps the pointer returned by show() past this moment needs a
        // QPointer.
        QObject::connect(fade, &QPropertyAnimation::finished, panel, &QWidget::close);
        fade->start();
    });
    return panel;
}

} // namespace pelmot::Toast
