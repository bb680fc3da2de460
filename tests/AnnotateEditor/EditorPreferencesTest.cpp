// ctest-labels: unit
#include "AnnotateEditor/EditorPreferences.h"

#include "Platform/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace pelmot;

namespace {

// Members are built in the order they are declared, each from the one before: the directory gives
// the path, the store opens on it, the preferences take the store. Destruction runs the other way,
// so the directory is removed last.
class EditorPreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    EditorPreferences prefs{defaults};

    // Writes to the store directly instead of through the preferences, which lets a test plant
    // values of the wrong type or out of range.
    void store(const char* key, const QVariant& value) { defaults.set(QString::fromLatin1(key), value); }
};

TEST_F(EditorPreferencesTest, AnEmptyStoreGivesTheArrowAndTheDefaultStyle)
{
    EXPECT_EQ(prefs.tool(), EditorTool::arrow);
    // Red, 5 pt lines, 16 pt text, the first case of every style but pixelate for obscuring.
    const AnnotationStyle style = prefs.style();
    EXPECT_EQ(style.color.hex(), QStringLiteral("#FF3B30"));
    EXPECT_EQ(std::pair(style.lineWidth, style.fontSize), std::pair(5.0, 16.0));
    // Later tests use a default-constructed style as the expected fallback, so the two have to
    // agree in every field that equality compares.
    EXPECT_EQ(style, AnnotationStyle());
    EXPECT_EQ(style.obscureStyle, ObscureStyle::pixelate);
}

TEST_F(EditorPreferencesTest, StoredToolsOutsideTheSetReadAsTheArrow)
{
    // 12 is the last number taken and 13 the first refused. A double counts when it is whole, so
    // 9.0 passes and 2.5 does not, and a string of digits is not converted.
    const std::pair<QVariant, EditorTool> cases[] = {
        {0, EditorTool::select},        {12, EditorTool::highlighter}, {9.0, EditorTool::counter},
        {13, EditorTool::arrow},        {-1, EditorTool::arrow},       {QStringLiteral("3"), EditorTool::arrow},
        {2.5, EditorTool::arrow},
    };
    for (const auto& [stored, expected] : cases) {
        store(EditorPreferences::toolKey, stored);
        EXPECT_EQ(prefs.tool(), expected) << stored.toString().toStdString();
    }
}

TEST_F(EditorPreferencesTest, SizesAreUsedOnlyWhenFiniteAndPositive)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<QVariant, double> cases[] = {
        {0, 5},     {-3, 5},  {0.5, 0.5}, {250, 250}, {std::numeric_limits<double>::quiet_NaN(), 5},
        {inf, 5},   {-inf, 5}, {QStringLiteral("12"), 5},
    };
    // The same preferences object is read after each store, so a value cached at construction
    // would fail from the second case on.
    for (const auto& [stored, expected] : cases) {
        store(EditorPreferences::widthKey, stored);
        store(EditorPreferences::textSizeKey, stored);
        const AnnotationStyle style = prefs.style();
        EXPECT_EQ(style.lineWidth, expected) << stored.toString().toStdString();
        // The table holds the expected width, where 5 marks the fallback; the matching text size
        // is 16. This works because no case stores 5 itself: -3 gives 5 and 16, while 250 gives
        // 250 for both.
        EXPECT_EQ(style.fontSize, expected == 5 ? 16 : expected) << stored.toString().toStdString();
    }
}

TEST_F(EditorPreferencesTest, UnusableStyleValuesFallBackFieldByField)
{
    // All the unusable values are stored at once, so a single comparison shows that none of them
    // leaks into the style.
    store(EditorPreferences::colorKey, QStringLiteral("crimson"));
    store(EditorPreferences::arrowStyleKey, 7);
    store(EditorPreferences::textStyleKey, -1);
    store(EditorPreferences::counterStyleKey, 4);
    store(EditorPreferences::spotlightShapeKey, 2);
    store(EditorPreferences::highlighterShapeKey, QStringLiteral("1"));
    store(EditorPreferences::obscureStyleKey, 7);
    EXPECT_EQ(prefs.style(), AnnotationStyle());

    // Only the obscure style tells a stored 0 from nothing stored.
    store(EditorPreferences::obscureStyleKey, 0);
    EXPECT_EQ(prefs.style().obscureStyle, ObscureStyle::blur);
    // The string is not taken as the number 0, so it reads like a missing value and gives
    // pixelate, not blur.
    store(EditorPreferences::obscureStyleKey, QStringLiteral("0"));
    EXPECT_EQ(prefs.style().obscureStyle, ObscureStyle::pixelate);

    store(EditorPreferences::colorKey, QStringLiteral("#007AFF80"));
    EXPECT_EQ(prefs.style().color.hex(), QStringLiteral("#007AFF80"));
}

TEST_F(EditorPreferencesTest, AWrittenStyleReadsBackTheSame)
{
    AnnotationStyle style;
    style.color = *AnnotationColor::fromHex(QStringLiteral("#30B0C7CC"));
    style.lineWidth = 0.5;
    style.fontSize = 56;
    style.arrowStyle = ArrowStyle::doubleHeaded;
    style.textStyle = TextStyle::plain;
    style.spotlightShape = SpotlightShape::ellipse;
    style.counterStyle = CounterStyle::roman;
    style.highlighterShape = HighlighterShape::freehand;
    style.obscureStyle = ObscureStyle::blur;
    prefs.setStyle(style);

    // The second store opens the same path while the first is still alive, so setStyle must have
    // put the values in the file by the time it returns.
    platform::Defaults reopened(defaults.filePath());
    EXPECT_EQ(EditorPreferences(reopened).style(), style);
}

} // namespace
