#pragma once

#include "Localization/L10n.h"

#include <QString>
#include <QWidget>

#include <initializer_list>

class QComboBox;

class QVBoxLayout;

namespace pelmot {

// The grid every settings pane shares: a fixed pane width, a right-aligned label column, controls
// stacked to its right, sections parted by dividers and small grey notes.
namespace PrefLayout {
// 680 in English, 740 in Ukrainian; fixed at first use so that a language switch in the same run
// cannot make panes of two widths.
int width();
// The width the panes have in `language`.
int widthFor(AppLanguage language);
// A labelled row: `label` (already looked up) gets a colon unless empty, and the column keeps its
// width either way so that controls line up across rows.
QWidget* row(const QString& label, std::initializer_list<QWidget*> controls);
// Rows one under the other, 14 points apart, without padding.
QWidget* section(std::initializer_list<QWidget*> rows);
// Controls side by side, for rows that put a few controls on one line.
QWidget* line(std::initializer_list<QWidget*> controls, int spacing = 14);
// A plain horizontal rule across the available width.
QWidget* divider();
// The width within which a footnote wraps.
inline constexpr int noteWidth = 300;
// A footnote that wraps within `noteWidth` points and is never cut short.
QWidget* note(const QString& text);
// Gives the drop-down box `width` points, or what its longest entry needs where that is more: a
// box of fixed width would cut a longer entry short, and Ukrainian entries often are longer.
QComboBox* fixedWidth(QComboBox* menu, int width);
// Asks the settings window, on a later turn of the event loop, to take the height of the selected
// pane again; does nothing when no settings window exists. `changed`, a widget just shown or
// hidden, counts as it is now: Qt tells the layouts around it of the change one posted event per
// level of nesting, later than the refit measures.
void refit(QWidget* changed = nullptr);
} // namespace PrefLayout

// The outer container of one pane: sections top to bottom with a divider between each two.
class Pane : public QWidget {
public:
    explicit Pane(QWidget* parent = nullptr);
    // A group of rows, padded like every other section.
    void addSection(std::initializer_list<QWidget*> rows);
    // A block that brings its own padding (tables, headers, footers).
    void addBlock(QWidget* block, bool divided = true);

private:
    QVBoxLayout* m_layout;
};

} // namespace pelmot
