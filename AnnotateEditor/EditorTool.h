#pragma once

#include "AnnotateEditor/Annotation.h"

#include <QChar>
#include <QString>

#include <array>
#include <optional>

namespace pelmot {

// The editor's drawing tools. Raw values are the case positions and are what the remembered last
// tool stores, so the order is fixed; the toolbar shows them in `EditorTools::toolbarOrder`.
enum class EditorTool {
    select,
    rectangle,
    filledRectangle,
    ellipse,
    line,
    arrow,
    text,
    pixelate,
    spotlight,
    counter,
    pencil,
    redact,
    highlighter,
};

namespace EditorTools {
inline constexpr std::array allCases{
    EditorTool::select, EditorTool::rectangle, EditorTool::filledRectangle, EditorTool::ellipse,
    EditorTool::line,   EditorTool::arrow,     EditorTool::text,            EditorTool::pixelate,
    EditorTool::spotlight, EditorTool::counter, EditorTool::pencil,        EditorTool::redact,
    EditorTool::highlighter,
};
// The obscuring tools close the row, after the ones that draw.
inline constexpr std::array toolbarOrder{
    EditorTool::select, EditorTool::rectangle, EditorTool::filledRectangle, EditorTool::ellipse,
    EditorTool::line,   EditorTool::arrow,     EditorTool::text,            EditorTool::counter,
    EditorTool::pencil, EditorTool::highlighter, EditorTool::pixelate,      EditorTool::spotlight,
    EditorTool::redact,
};

std::optional<EditorTool> fromRawValue(long long raw);
// The kind of mark a drag with the tool makes; nothing for `select`.
std::optional<Annotation::Kind> kind(EditorTool tool);
// The lower-case key that picks the tool.
QChar shortcut(EditorTool tool);
QString title(EditorTool tool);
// The symbol image name of the tool's segment.
QString symbol(EditorTool tool);
// "Rectangle (R)": the title and the key in upper case.
QString toolTip(EditorTool tool);
int toolbarPosition(EditorTool tool);
} // namespace EditorTools

} // namespace pelmot
