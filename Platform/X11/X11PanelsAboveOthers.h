#pragma once

#include "Platform/PanelsAboveOthers.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <set>

class QTimer;

namespace pelmot::platform::x11 {

// Follows what happens among the root's children while a kept panel shows, and once the stack has
// settled, puts the panels that a window they go above covers back above it, in their order.
class X11PanelsAboveOthers final : public PanelsAboveOthers, public QAbstractNativeEventFilter {
public:
    X11PanelsAboveOthers();
    ~X11PanelsAboveOthers() override;

    void keep(QWidget& panel, Above above) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void follow(bool following);
    void checkSoon();
    void bringPanelsBack();

    static constexpr int settleMilliseconds = 30;
    static constexpr int coveredMilliseconds = 250;

    struct Kept {
        QPointer<QWidget> panel;
        Above above;
    };
    QList<Kept> m_panels;
    // The children of the root mapped, stacked or moved, and whether a panel was shown, since the
    // stack was last looked at.
    std::set<uint32_t> m_moved;
    bool m_panelShown = false;
    // The windows of other programs that covered a panel at the last look without having moved.
    std::set<uint32_t> m_covering;
    bool m_following = false;
    QPointer<QTimer> m_check;
};

} // namespace pelmot::platform::x11
