// ctest-labels: x11
#include "Platform/X11/KeyCodeMap.h"

#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using pelmot::platform::x11::KeyCodeMap;
using namespace pelmot::test;

// The test display runs the usual evdev keyboard with a US layout.
TEST(KeyCodeMap, KeysMapByPositionToTheServersKeyCodesAndBack)
{
    KeyCodeMap& map = KeyCodeMap::instance();
    const struct {
        quint32 virtualKeyCode;
        quint8 xKeyCode;
    } anchors[] = {
        {0, 38},    // A
        {12, 24},   // Q
        {21, 13},   // 4
        {50, 49},   // the key left of 1
        {10, 94},   // the extra key of ISO keyboards
        {36, 36},   // Return
        {49, 65},   // Space
        {122, 67},  // F1
        {105, 107}, // Print Screen sits where a Mac keyboard has F13
        {114, 118}, // Insert sits where a Mac keyboard has Help
        {126, 111}, // Up
    };
    for (const auto& anchor : anchors) {
        EXPECT_EQ(map.xKeyCode(anchor.virtualKeyCode), anchor.xKeyCode) << anchor.virtualKeyCode;
        EXPECT_EQ(map.virtualKeyCode(anchor.xKeyCode), anchor.virtualKeyCode) << anchor.virtualKeyCode;
    }

    // Every mapped position leads to its own key and back, so no two codes share a key.
    for (quint32 code = 0; code < 128; ++code) {
        if (const auto xKeyCode = map.xKeyCode(code)) {
            EXPECT_EQ(map.virtualKeyCode(*xKeyCode), code) << code;
        }
    }

    // Modifier keys and unused or out-of-range codes have no place.
    EXPECT_FALSE(map.virtualKeyCode(50)) << "Shift_L";
    EXPECT_FALSE(map.virtualKeyCode(64)) << "Alt_L";
    EXPECT_FALSE(map.xKeyCode(52));
    EXPECT_FALSE(map.xKeyCode(56));
    EXPECT_FALSE(map.xKeyCode(70000));
}

TEST(KeyCodeMap, CharactersFollowTheLayout)
{
    KeyCodeMap& map = KeyCodeMap::instance();
    EXPECT_EQ(map.character(0), QStringLiteral("a"));
    EXPECT_EQ(map.character(21), QStringLiteral("4"));
    EXPECT_EQ(map.character(50), QStringLiteral("`"));
    EXPECT_EQ(map.character(122), QString()) << "F1 types nothing";

    {
        ScopedKeyboardLayout french({QStringLiteral("fr")});
        ASSERT_TRUE(french.isApplied());
        ASSERT_TRUE(waitUntil([&] { return map.character(12) == QStringLiteral("a"); }))
            << "still " << map.character(12).toStdString();
        EXPECT_EQ(map.character(0), QStringLiteral("q"));
        EXPECT_EQ(map.character(21), QStringLiteral("'"));
        EXPECT_EQ(map.character(33), QStringLiteral("^")) << "a dead key is named by its accent";
        EXPECT_EQ(map.xKeyCode(21), 13) << "positions do not move with the layout";
    }
    EXPECT_TRUE(waitUntil([&] { return map.character(12) == QStringLiteral("q"); })) << "layout restored";
}

TEST(KeyCodeMap, ANonLatinCurrentLayoutNamesKeysFromALatinOne)
{
    KeyCodeMap& map = KeyCodeMap::instance();
    {
        // The first layout is the current one.
        ScopedKeyboardLayout ukrainianAndUS({QStringLiteral("-layout"), QStringLiteral("ua,us")});
        ASSERT_TRUE(ukrainianAndUS.isApplied());
        ASSERT_TRUE(waitUntil([&] { return map.character(39) == QStringLiteral("'"); }))
            << "US names expected, got " << map.character(39).toStdString();
        EXPECT_EQ(map.character(0), QStringLiteral("a"));
        EXPECT_EQ(map.latinKeysym(*map.xKeyCode(6)), quint32('z')) << "from the first layout with Latin letters";
    }
    {
        ScopedKeyboardLayout ukrainianOnly({QStringLiteral("-layout"), QStringLiteral("ua")});
        ASSERT_TRUE(ukrainianOnly.isApplied());
        EXPECT_TRUE(waitUntil([&] { return map.character(16) == QStringLiteral("y"); }))
            << "without a Latin layout the US one names the keys, got " << map.character(16).toStdString();
        EXPECT_EQ(map.character(0), QStringLiteral("a"));
        EXPECT_EQ(map.character(43), QStringLiteral(",")) << "punctuation too";
        EXPECT_EQ(map.character(18), QStringLiteral("1"));
        EXPECT_EQ(map.character(83), QStringLiteral("1")) << "the keypad as with Num Lock";
        // Key equivalents read the key by the same Latin letter.
        EXPECT_EQ(map.latinKeysym(*map.xKeyCode(6)), quint32('z'));
        EXPECT_EQ(map.latinKeysym(*map.xKeyCode(8)), quint32('c'));
    }
    // The Ukrainian layout types an apostrophe there.
    waitUntil([&] { return map.character(50) == QStringLiteral("`"); });
}
