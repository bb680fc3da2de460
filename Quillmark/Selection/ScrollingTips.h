#pragma once

#include <QWidget>

namespace pelmot {

// How to select and scroll so that a scrolling capture stitches well. Always 340 wide; longer
// texts make it taller.
class ScrollingTips final : public QWidget {
    Q_OBJECT
public:
    explicit ScrollingTips(QWidget* parent = nullptr);

    static constexpr int fixedWidth = 340;
};

} // namespace pelmot
