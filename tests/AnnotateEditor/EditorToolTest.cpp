// ctest-labels: unit
#include "AnnotateEditor/EditorTool.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Position and order must be inverses: looking up toolbarOrder at a tool's own position has to
// return that same tool, for each entry of allCases.
TEST(EditorToolTest, TheToolbarOrderPutsTheObscuringToolsLast)
{
    EXPECT_EQ(EditorTools::toolbarPosition(EditorTool::counter), 7);
    EXPECT_EQ(EditorTools::toolbarPosition(EditorTool::pixelate), 10);
    for (const EditorTool tool : EditorTools::allCases) {
        EXPECT_EQ(EditorTools::toolbarOrder[size_t(EditorTools::toolbarPosition(tool))], tool);
        EXPECT_TRUE(platform::Symbols::isKnown(EditorTools::symbol(tool))) << EditorTools::symbol(tool).toStdString();
        EXPECT_EQ(EditorTools::fromRawValue(rawValue(tool)), tool);
    }
    // A number that belongs to no tool comes back empty instead of being cast to an enumerator.
    EXPECT_FALSE(EditorTools::fromRawValue(13));
    EXPECT_FALSE(EditorTools::fromRawValue(-1));
}

TEST(EditorToolTest, ToolTipsNameTheKeyInCapitals)
{
    // The tips are localised, so the language is fixed before any text is compared.
    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(EditorTools::toolTip(EditorTool::rectangle), QStringLiteral("Rectangle (R)"));
    EXPECT_EQ(EditorTools::toolTip(EditorTool::counter), QStringLiteral("Counter (N)"));
    EXPECT_EQ(EditorTools::toolTip(EditorTool::pencil), QStringLiteral("Pencil (D)"));
    // The tool named pixelate is shown as Blur but keeps the key P.
    EXPECT_EQ(EditorTools::toolTip(EditorTool::pixelate), QStringLiteral("Blur (P)"));
    EXPECT_FALSE(EditorTools::kind(EditorTool::select));
    EXPECT_EQ(EditorTools::kind(EditorTool::highlighter), Annotation::Kind::highlighter);
}

} // namespace
