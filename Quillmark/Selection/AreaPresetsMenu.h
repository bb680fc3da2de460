#pragma once

#include "Quillmark/Selection/AllInOneModel.h"

#include <QMenu>

namespace pelmot {

class SavedAreasStore;

// The sizes and saved-areas menu behind a toolbar button: the same choices as the right-click
// menu without check marks or Cancel. Follows the store while it exists.
class AreaPresetsMenu final : public QMenu {
    Q_OBJECT
public:
    AreaPresetsMenu(AreaMenuActions actions, SavedAreasStore& store, QWidget* parent = nullptr);

private:
    void rebuild();

    AreaMenuActions m_actions;
    SavedAreasStore& m_store;
};

} // namespace pelmot
