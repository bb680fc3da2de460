#pragma once

#include "Platform/PointerGrab.h"

#include <QAbstractNativeEventFilter>
#include <QPointF>

namespace pelmot::platform::x11 {

// An active pointer grab on the root window of Qt's connection. Events of the grab arrive on
// that connection and are taken out of Qt's stream here, so no window of ours sees them either.
class PointerGrabber final : public PointerGrab, public QAbstractNativeEventFilter {
public:
    // Only where Qt runs on X11.
    PointerGrabber();
    ~PointerGrabber() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isHeld() const override { return m_held; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    qint64 clickCount(QPointF location, quint32 time);

    Handler m_handler;
    bool m_held = false;
    bool m_leftDown = false;
    QPointF m_lastPress;
    quint32 m_lastPressTime = 0;
    qint64 m_clicks = 0;
};

} // namespace pelmot::platform::x11
