#pragma once

#include "Quillmark/Selection/AllInOneModel.h"

#include <QMenu>

class QToolButton;

namespace pelmot {

class SavedAreasStore;

// The sizes and saved-areas menu behind a toolbar button: the same choices as the right-click
// menu without check marks or Cancel. Follows the store while it exists.
class AreaPresetsMenu final : public QMenu {
    Q_OBJECT
public:
    AreaPresetsMenu(AreaMenuActions actions, SavedAreasStore& store, QWidget* parent = nullptr);

    // A toolbar button that opens the menu over the shared store at a press; `style` dresses the
    // button itself.
    static QToolButton* button(const AreaMenuActions& actions, const QPixmap& icon, QSize size, const QString& style,
                               QWidget* parent);

private:
    void rebuild();

    AreaMenuActions m_actions;
    SavedAreasStore& m_store;
};

} // namespace pelmot
