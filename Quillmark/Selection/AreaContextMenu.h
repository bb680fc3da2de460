#pragma once

#include "Quillmark/Selection/AllInOneModel.h"

class QMenu;
class QWidget;

namespace pelmot {

class SavedAreasStore;

// The menu of a right click on the selection: sizes, aspect ratios, saved areas, saving the
// selection and, when the owner offers it, cancelling. A snapshot taken at the click.
namespace AreaContextMenu {

QMenu* make(const AreaMenuActions& actions, const SavedAreasStore& store, QWidget* parent = nullptr);

// "name  —  W × H" as a menu shows it: the user's text, with "&" kept from becoming a mnemonic.
QString savedAreaTitle(const SavedArea& area);

} // namespace AreaContextMenu

} // namespace pelmot
