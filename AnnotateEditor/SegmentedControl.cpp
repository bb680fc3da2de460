/*
 * Builds a horizontal strip of checkable icon buttons on a QButtonGroup whose ids are the segment
 * positions, so one group signal serves the whole strip. The buttons' own check states say which
 * segments are on, while m_selectedSegment separately remembers a single position. A click updates
 * both and then emits clicked(). The constructor creates the segments bare, so icons, widths and
 * menus are filled in afterwards.
 */
#include "AnnotateEditor/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace pelmot {

SegmentedControl::SegmentedControl(int segmentCount, SelectionMode mode, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(mode == SelectionMode::selectOne);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int index = 0; index < segmentCount; ++index) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(18, 18));
        m_group->addButton(button, index);
        layout->addWidget(button);
        m_segments.push_back(button);
    }
    // idClicked comes from clicks and not from setChecked, so selecting a segment in code does not
    // emit clicked(). The position is stored first so that handlers read the new value.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        m_selectedSegment = index;
        emit clicked();
    });
    applyLook();
}

void SegmentedControl::setSegment(int index, const QIcon& icon, const QString& toolTip, int width)
{
    QToolButton* button = segment(index);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setFixedWidth(width);
}

void SegmentedControl::setMenu(int index, QMenu* menu)
{
    QToolButton* button = segment(index);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::DelayedPopup);
}

void SegmentedControl::setSelectedSegment(int index)
{
    // An index outside the row is ignored here; the other methods taking an index reach at()
    // through segment(), which throws.
    if (index < 0 || index >= segmentCount())
        return;
    m_selectedSegment = index;
    segment(index)->setChecked(true);
}

bool SegmentedControl::isSelected(int index) const { return segment(index)->isChecked(); }

// Leaves m_selectedSegment as it was; only the button's check state changes.
void SegmentedControl::setSelected(int index, bool on)
{
    // An exclusive group refuses to turn its checked button off directly.
    const bool exclusive = m_group->exclusive();
    m_group->setExclusive(false);
    segment(index)->setChecked(on);
    m_group->setExclusive(exclusive);
}

// Segments that are on take a light wash of the accent colour, so that the dark symbols on them
// stay readable.
void SegmentedControl::applyLook()
{
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.35);
    const QColor border = palette().color(QPalette::Mid);
    // Each arg() fills the lowest marker left, so the calls must keep the order of %1 to %6.
    setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; padding: 3px; background: transparent; }"
                                 "QToolButton:checked { background: rgba(%2, %3, %4, %5); }"
                                 "QToolButton:disabled { border-color: %6; }")
                      .arg(border.name())
                      .arg(accent.red())
                      .arg(accent.green())
                      .arg(accent.blue())
                      .arg(accent.alphaF())
                      .arg(palette().color(QPalette::Midlight).name()));
}

} // namespace pelmot
