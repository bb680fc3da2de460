// ctest-labels: unit
#include "AnnotateEditor/AnnotateOptions.h"

#include "Platform/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

TEST(AnnotateOptionsTest, UnsetSwitchesReadAsTheirDefaults)
{
    // The fresh folder holds no defaults.json, so nothing is stored under any key and every getter
    // has to supply its own default.
    QTemporaryDir dir;
    platform::Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_FALSE(AnnotateOptions::inverseArrowDirection(&defaults));
    EXPECT_TRUE(AnnotateOptions::smoothDrawing(&defaults));
    EXPECT_FALSE(AnnotateOptions::drawShadow(&defaults));
    EXPECT_FALSE(AnnotateOptions::alwaysOnTop(&defaults));
}

TEST(AnnotateOptionsTest, SmoothingTurnsOffOnlyForAStoredFalse)
{
    QTemporaryDir dir;
    platform::Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    const QString key = QString::fromLatin1(AnnotateOptions::smoothDrawingKey);
    // Smoothing is on unless the stored value reads as false. The text "no" does not, so it stays
    // on, while a real false and the number 0 both turn it off.
    defaults.set(key, QStringLiteral("no"));
    EXPECT_TRUE(AnnotateOptions::smoothDrawing(&defaults));
    defaults.set(key, false);
    EXPECT_FALSE(AnnotateOptions::smoothDrawing(&defaults));
    defaults.set(key, 0);
    EXPECT_FALSE(AnnotateOptions::smoothDrawing(&defaults));

    // The shadow is the opposite case: off unless the stored value reads as true, which the text
    // YES does and an arbitrary word does not.
    const QString shadow = QString::fromLatin1(AnnotateOptions::objectShadowKey);
    defaults.set(shadow, true);
    EXPECT_TRUE(AnnotateOptions::drawShadow(&defaults));
    defaults.set(shadow, QStringLiteral("YES"));
    EXPECT_TRUE(AnnotateOptions::drawShadow(&defaults));
    defaults.set(shadow, QStringLiteral("later"));
    EXPECT_FALSE(AnnotateOptions::drawShadow(&defaults));
}

} // namespace
