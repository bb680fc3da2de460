#pragma once

#include <QString>

class QMessageBox;

// Text that comes from outside the program (a file name, a search, a window title, what a server or
// the system said) shown exactly as it came, through the widgets that would otherwise read markup
// or shortcut letters into it. Labels take `Qt::PlainText` themselves.
namespace pelmot::LiteralText {

// A tooltip of `text`: a tooltip takes text that looks like markup for markup, so the text goes in
// escaped, wrapped in markup that keeps its spaces and line breaks. Empty stays empty (no tooltip).
QString toolTip(const QString& text);

// `text` as the title of a menu item or a button: "&" would mark the next letter as its key and,
// in a menu, a tab would start the shortcut column.
QString title(const QString& text);

// `text` as part of a window title, where "[*]" would stand for the unsaved-changes mark.
QString windowTitle(const QString& text);

// Shows the alert's text and informative text as written. Call it once both are set: the
// informative text gets a label of its own when it is first set, which does not follow the alert's
// text format.
void showAsWritten(QMessageBox& alert);

} // namespace pelmot::LiteralText
