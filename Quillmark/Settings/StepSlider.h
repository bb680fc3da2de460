#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QSlider;

namespace pelmot {

// A slider over a few named steps, the names spread evenly under it.
class StepSlider : public QWidget {
    Q_OBJECT
public:
    // The range is at least 0 to 1, even with fewer than two labels.
    StepSlider(const QStringList& labels, int width, QWidget* parent = nullptr);

    int index() const;
    // Shows `index` without reporting it as the user's choice.
    void setIndex(int index);

signals:
    // Only for positions the user picked.
    void indexPicked(int index);

private:
    QSlider* m_slider;
};

} // namespace pelmot
