#pragma once

#include <QWidget>

#include <vector>

class QButtonGroup;
class QMenu;
class QToolButton;

namespace pelmot {

// A row of joined icon buttons. In `selectOne` mode exactly the clicked segment is on; in
// `selectAny` mode each click flips its own segment. A segment may carry a menu that opens when it
// is pressed and held, while a short click still counts as a click.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class SelectionMode { selectOne, selectAny };

    SegmentedControl(int segmentCount, SelectionMode mode, QWidget* parent = nullptr);

    int segmentCount() const { return int(m_segments.size()); }
    void setSegment(int index, const QIcon& icon, const QString& toolTip, int width);
    // The menu is not owned.
    void setMenu(int index, QMenu* menu);

    // The segment clicked last, or set last through setSelectedSegment; -1 before either.
    int selectedSegment() const { return m_selectedSegment; }
    void setSelectedSegment(int index);
    bool isSelected(int index) const;
    void setSelected(int index, bool on);

    QToolButton* segment(int index) const { return m_segments.at(size_t(index)); }

signals:
    void clicked();

private:
    void applyLook();

    std::vector<QToolButton*> m_segments;
    QButtonGroup* m_group;
    int m_selectedSegment = -1;
};

} // namespace pelmot
