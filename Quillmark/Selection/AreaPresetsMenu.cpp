/*
 * A menu that fills itself when it is made and again whenever the store reports a changed list,
 * each time from nothing. Its items call through the menu's own copy of the actions, and the store
 * is held by reference, so it has to outlive the menu.
 */
#include "Quillmark/Selection/AreaPresetsMenu.h"

#include "Localization/L10n.h"
#include "Quillmark/Selection/AreaContextMenu.h"
#include "Quillmark/Selection/SavedAreasStore.h"

#include <QToolButton>

namespace pelmot {

AreaPresetsMenu::AreaPresetsMenu(AreaMenuActions actions, SavedAreasStore& store, QWidget* parent)
    : QMenu(parent)
    , m_actions(std::move(actions))
    , m_store(store)
{
    connect(&m_store, &SavedAreasStore::listChanged, this, &AreaPresetsMenu::rebuild);
    // The signal covers later changes only, so the first filling is done here.
    rebuild();
}

QToolButton* AreaPresetsMenu::button(const AreaMenuActions& actions, const QPixmap& icon, QSize size,
                                     const QString& style, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("presets"));
    button->setIcon(icon);
    button->setFixedSize(size);
    button->setCursor(Qt::ArrowCursor);
    button->setToolTip(L("Sizes and saved areas"));
    // The indicator rule is appended to the caller's text, so style must consist of whole rules
    // with selectors, not bare declarations.
    button->setStyleSheet(style + QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    button->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership; the menu is deleted with the button because the button is
    // its parent.
    button->setMenu(new AreaPresetsMenu(actions, SavedAreasStore::shared(), button));
    return button;
}

void AreaPresetsMenu::rebuild()
{
    // Deletes the old items, so no pointer to one may be kept across a rebuild.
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
        // Asked when the menu is filled, not when it opens.
        item->setEnabled(m_actions.canSelect(area));
    }
    addAction(L("Save Area…"), this, [this] { m_actions.save(); });
}

} // namespace pelmot
