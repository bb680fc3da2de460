/*
 * Builds the menu for one click. The selection is read once and the check marks are worked out
 * from it, while every item that does something carries its own copy of the actions and of its
 * preset or area, so the arguments of make need not outlive the call. The menu is returned without
 * being shown; with no parent it belongs to the caller.
 */
#include "Quillmark/Selection/AreaContextMenu.h"

#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Quillmark/Selection/SavedAreasStore.h"

#include <QMenu>

#include <span>

namespace pelmot {

namespace {

void addPresets(QMenu* menu, std::span<const AreaPreset> presets, const AreaMenuActions& actions, const Rect& current)
{
    for (const AreaPreset& preset : presets) {
        QAction* item = menu->addAction(preset.title(), menu, [actions, preset] { actions.apply(preset); });
        item->setCheckable(true);
        item->setChecked(preset.matches(current));
    }
}

} // namespace

QString AreaContextMenu::savedAreaTitle(const SavedArea& area)
{
    return LiteralText::title(area.name) + QStringLiteral("  —  ") + area.sizeText();
}

QMenu* AreaContextMenu::make(const AreaMenuActions& actions, const SavedAreasStore& store, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // One reading: every check mark compares with the selection as it was at the click.
    const Rect current = actions.rect();
    // Saved areas are compared in the rounded form asSaved gives, as a selection with fractions
    // could otherwise miss the area that was saved from it.
    const Rect saved = actions.asSaved(current);

    menu->addSection(L("Size"));
    addPresets(menu, AreaPreset::sizes, actions, current);
    menu->addSection(L("Aspect Ratio"));
    addPresets(menu, AreaPreset::aspects, actions, current);
    menu->addSeparator();
    menu->addSection(L("Saved Areas"));
    const auto& areas = store.list().areas();
    if (areas.empty())
        menu->addAction(L("No saved areas"))->setEnabled(false);
    for (const SavedArea& area : areas) {
        QAction* item = menu->addAction(savedAreaTitle(area), menu, [actions, area] { actions.select(area); });
        item->setCheckable(true);
        item->setChecked(area.rect == saved);
        item->setEnabled(actions.canSelect(area));
    }
    menu->addAction(L("Save Area…"), menu, [actions] { actions.save(); });
    // An empty std::function counts as false here; calling it would throw.
    if (actions.cancel) {
        menu->addSeparator();
        menu->addAction(L("Cancel"), menu, [actions] { actions.cancel(); });
    }
    return menu;
}

} // namespace pelmot
