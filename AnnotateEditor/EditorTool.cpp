/*
 * Answers questions about an editor tool from one constant table. The tool's raw value is the row
 * number, so the order of the rows must match the enum, and fromRawValue turns stored numbers into
 * tools only within the table's range. The toolbar order is a separate list.
 */
#include "AnnotateEditor/EditorTool.h"

#include "Localization/L10n.h"

#include <algorithm>

namespace pelmot::EditorTools {

namespace {
// The kind is empty for the select tool, which draws no mark. The title is looked up for
// translation when asked for.
struct ToolFacts {
    std::optional<Annotation::Kind> kind;
    char shortcut;
    const char* title;
    const char* symbol;
};

using Kind = Annotation::Kind;

// Indexed by raw value.
constexpr ToolFacts facts[] = {
    {std::nullopt, 'v', "Select", "cursorarrow"},
    {Kind::rectangle, 'r', "Rectangle", "rectangle"},
    {Kind::filledRectangle, 'f', "Filled Rectangle", "rectangle.fill"},
    {Kind::ellipse, 'o', "Ellipse", "circle"},
    {Kind::line, 'l', "Line", "line.diagonal"},
    {Kind::arrow, 'a', "Arrow", "arrow.down.left"},
    {Kind::text, 't', "Text", "textformat"},
    {Kind::pixelate, 'p', "Blur", "checkerboard.rectangle"},
    {Kind::spotlight, 's', "Spotlight", "rectangle.inset.filled"},
    {Kind::counter, 'n', "Counter", "1.circle"},
    {Kind::pencil, 'd', "Pencil", "pencil"},
    {Kind::redact, 'x', "Redact Text", "eye.slash"},
    {Kind::highlighter, 'h', "Highlighter", "highlighter"},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(facts) == allCases.size());

// The index is not checked, so a tool made from a number has to come through fromRawValue.
const ToolFacts& factsOf(EditorTool tool) { return facts[static_cast<int>(tool)]; }
} // namespace

std::optional<EditorTool> fromRawValue(long long raw)
{
    // With 13 rows, 0 to 12 are accepted, while -1 and 13 give nothing.
    if (raw < 0 || raw >= static_cast<long long>(allCases.size()))
        return std::nullopt;
    return static_cast<EditorTool>(raw);
}

std::optional<Annotation::Kind> kind(EditorTool tool) { return factsOf(tool).kind; }

QChar shortcut(EditorTool tool) { return QChar::fromLatin1(factsOf(tool).shortcut); }

QString title(EditorTool tool) { return L(factsOf(tool).title); }

QString symbol(EditorTool tool) { return QString::fromLatin1(factsOf(tool).symbol); }

QString toolTip(EditorTool tool)
{
    // For the arrow this gives "Arrow (A)" when the title is not translated.
    return title(tool) + QStringLiteral(" (") + shortcut(tool).toUpper() + QLatin1Char(')');
}

int toolbarPosition(EditorTool tool)
{
    // A tool absent from toolbarOrder gets the list's length, one past the last position.
    return int(std::find(toolbarOrder.begin(), toolbarOrder.end(), tool) - toolbarOrder.begin());
}

} // namespace pelmot::EditorTools
