#pragma once

#include <QWidget>

namespace pelmot {

class LightPill;
class ScrollingModel;

// The pill that starts automatic scrolling: downwards, or with `horizontal` to the right.
class AutoScrollPill final : public QWidget {
    Q_OBJECT
public:
    AutoScrollPill(ScrollingModel& model, bool horizontal, QWidget* parent = nullptr);

    bool horizontal() const { return m_horizontal; }
    LightPill* pill() const { return m_pill; }

private:
    ScrollingModel& m_model;
    bool m_horizontal;
    LightPill* m_pill;
};

} // namespace pelmot
