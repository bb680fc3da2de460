#include "Quillmark/Selection/AreaPresetsMenu.h"

#include "Localization/L10n.h"
#include "Quillmark/Selection/AreaContextMenu.h"
#include "Quillmark/Selection/SavedAreasStore.h"

namespace pelmot {

AreaPresetsMenu::AreaPresetsMenu(AreaMenuActions actions, SavedAreasStore& store, QWidget* parent)
    : QMenu(parent)
    , m_actions(std::move(actions))
    , m_store(store)
{
    connect(&m_store, &SavedAreasStore::listChanged, this, &AreaPresetsMenu::rebuild);
    rebuild();
}

void AreaPresetsMenu::rebuild()
{
    clear();
    addSection(L("Size"));
    for (const AreaPreset& preset : AreaPreset::sizes)
        addAction(preset.title(), this, [this, preset] { m_actions.apply(preset); });
    addSection(L("Aspect Ratio"));
    for (const AreaPreset& preset : AreaPreset::aspects)
        addAction(preset.title(), this, [this, preset] { m_actions.apply(preset); });
    addSection(L("Saved Areas"));
    for (const SavedArea& area : m_store.list().areas()) {
        QAction* item = addAction(AreaContextMenu::savedAreaTitle(area), this, [this, area] { m_actions.select(area); });
        item->setEnabled(m_actions.canSelect(area));
    }
    addAction(L("Save Area…"), this, [this] { m_actions.save(); });
}

} // namespace pelmot
